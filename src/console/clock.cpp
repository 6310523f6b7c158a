// Stub until its subsystem is built.
#include "console/clock.h"

namespace gv {

bool set_virtual_clock(Clock&, const std::string&) { return false; }
void advance_clock(Clock&, double) {}
std::string date_text(const Clock&) { return "01-01-2000"; }
float seconds_since_midnight(const Clock&) { return 0; }

}  // namespace gv
