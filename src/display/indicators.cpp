// Stub until its subsystem is built.
#include "display/display.h"

namespace gv {

void show_heading_needle(Program&) {}
void show_speed_bar(Program&) {}
void show_height_marker(Program&) {}

}  // namespace gv
