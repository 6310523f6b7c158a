// Finding a receiver's speed (autobaud.cpp): a receiver port given without a speed listens at
// its usual speed; with nothing legible for three seconds it tries the speeds receivers use,
// in turn, and says on row 24 which one worked.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "machine/channels.h"

namespace gv {

struct Console;

// The speeds receivers use, in the order the search tries them; how long it listens first at
// the port's own speed and then at each, in seconds of the console's clock.
constexpr int receiver_speeds[] = {4800, 9600, 19200, 38400, 57600, 115200};
constexpr double autobaud_first_wait_s = 3;
constexpr double autobaud_per_speed_s = 2.5;
// A line a receiver sends at the right speed: a record ("SONY") or an NMEA sentence whose
// checksum is right.
bool legible_line(const std::string& line);

// Starts the search on a freshly opened receiver port; now_s on the console's clock.
void start_autobaud(Channel& c, double now_s);
// Every byte the port receives, as it comes (serial.cpp).
void autobaud_bytes(Channel& c, const char* bytes, size_t n);
// Looks at the time: moves on to the next speed, or writes the note once one has worked.
void autobaud_step(Console& con, Channel& c);

}  // namespace gv
