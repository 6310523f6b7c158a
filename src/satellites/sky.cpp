// Stub until its subsystem is built.
#include "satellites/satellites.h"

namespace gv {

void toggle_sky_view(Program&) {}
void draw_sky_frame(Program&) {}
void plot_sky_satellite(Program&, int) {}

}  // namespace gv
