// Stub until its subsystem is built.
#include "plot/plot.h"

namespace gv {

void change_plot_scale(Program&) {}

}  // namespace gv
