// Stub until its subsystem is built.
#include "frame/frame.h"

namespace gv {

void draw_fixed_screen(Program&) {}
void setup_and_run(Program& p, bool) { end_program(p.con); }
void ask_plot_scale(Program&) {}

}  // namespace gv
