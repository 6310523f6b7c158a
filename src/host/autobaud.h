// Finding a receiver's speed (autobaud.cpp): a receiver port given without a speed listens at
// its usual speed; with nothing legible for three seconds it tries the speeds receivers use,
// in turn, and says on row 24 which one worked.
#pragma once
#include <cstddef>
#include <memory>

#include "machine/channels.h"

namespace gv {

struct Console;

// Starts the search on a freshly opened receiver port; now_s on the console's clock.
void start_autobaud(Channel& c, double now_s);
// Every byte the port receives, as it comes (serial.cpp).
void autobaud_bytes(Channel& c, const char* bytes, size_t n);
// Looks at the time: moves on to the next speed, or writes the note once one has worked.
void autobaud_step(Console& con, Channel& c);

}  // namespace gv
