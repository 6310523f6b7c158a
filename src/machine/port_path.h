// What stands behind a port's path (--com1, --com2): a serial device with an optional speed,
// no device at all, NMEA over TCP, a gpsd, or a KISS TNC over TCP or on a serial device.
// One parser, so that every part of the program reads a path the same way.
#pragma once
#include <string>

namespace gv {

struct PortPath {
    // automatic: "auto", a receiver looked for at start-up (a gpsd, then the serial devices).
    enum Kind { device, none, tcp, gpsd, kiss_tcp, kiss_serial, automatic } kind = device;
    std::string path;   // device and kiss_serial: the device's path
    int baud = 0;       // device and kiss_serial: the speed after the comma; 0 when not given
    std::string host;   // tcp, gpsd and kiss_tcp
    int port = 0;
};

constexpr int gpsd_default_port = 2947;
constexpr int kiss_default_port = 8001;  // Dire Wolf's KISS TCP port

// Reads text into out. False for a text that names nothing usable ("tcp://" without a port, a
// port outside 1..65535, a speed that is no serial speed, an empty path, an IPv6 address not in
// brackets), with why set to the text and its reason: "tcp://: no port (write HOST:PORT)".
bool parse_port_path(const std::string& text, PortPath& out, std::string& why);
// True for the serial speeds a port can be set to (50 .. 4000000 bit/s, as termios knows them).
bool is_serial_speed(long baud);
// The text of a parsed path, as a user would write it (for messages and the window title).
std::string port_path_text(const PortPath& p);

}  // namespace gv
