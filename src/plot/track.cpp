// Stub until its subsystem is built.
#include "plot/plot.h"

namespace gv {

void draw_reference_circle(Program&, int, int) {}
void take_first_fix(Program&) {}
void plot_record(Program&) {}
void draw_marker(Program&) {}
void shift_view(Program&) {}

}  // namespace gv
