// A port path "auto": the receiver found by the program itself (host/find_receiver.cpp).
#pragma once
#include <string>
#include <vector>

namespace gv {

struct Console;

// Looks for a receiver: a gpsd answering at Options::auto_gpsd, else each device that
// Options::auto_devices names and no other program holds, listened to with the speed search
// for records or NMEA sentences, all at once. True with chosen set to the port path to open
// ("gpsd://localhost:2947", "/dev/ttyUSB1,9600"). report: one line for each place looked at,
// why it was passed over or that it was taken. F10 ends the program.
bool find_receiver(Console& con, std::string& chosen, std::vector<std::string>& report);

}  // namespace gv
