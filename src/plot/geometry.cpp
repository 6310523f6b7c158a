// Stub until its subsystem is built.
#include "plot/plot.h"

namespace gv {

void compute_plot_factors(Program&) {}
void position_to_pixel(Program&) {}

}  // namespace gv
