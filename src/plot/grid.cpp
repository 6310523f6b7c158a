// Stub until its subsystem is built.
#include "plot/plot.h"

namespace gv {

void draw_plot_grid(Program&) {}
void draw_gauge_scales(Program&) {}

}  // namespace gv
