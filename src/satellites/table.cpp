// Stub until its subsystem is built.
#include "satellites/satellites.h"

namespace gv {

void draw_satellite_boxes(Program&) {}
void show_satellites(Program&) {}
void draw_level_bar(Program&, int) {}

}  // namespace gv
