// Stub until its subsystem is built.
#include "display/display.h"

namespace gv {

void show_time_line(Program&) {}

}  // namespace gv
