// Stub until its subsystem is built.
#include "console/console.h"

namespace gv {

// Every channel call returns at once and leaves the console as it was: opens and writes do
// nothing, reads give empty text or 0, and no channel counts as open.
SerialSettings parse_serial_settings(const std::string&) { return {}; }
void open_file(Console&, const std::string&, OpenMode, int) {}
void open_serial(Console&, const std::string&, int) {}
void close_channel(Console&, int) {}
void close_all(Console&) {}
bool channel_open(const Console&, int) { return false; }
std::string read_channel_line(Console&, int) { return {}; }
std::string read_chars(Console&, int, int) { return {}; }
std::string read_field_text(Console&, int) { return {}; }
int16_t read_field_number(Console&, int) { return 0; }
int bytes_waiting(Console&, int) { return 0; }
// True from the first call, so a loop that tests for the end before each read stops without
// reading.
bool at_end(Console&, int) { return true; }
void write_to(Console&, int, const std::string&) {}
void write_line_to(Console&, int, const std::string&) {}
void pump_serial(Console&) {}
void serial_fds(const Console&, std::vector<int>&) {}

}  // namespace gv
