// Stub until its subsystem is built.
#include "frame/frame.h"

namespace gv {

void set_starting_values(Program&) {}
void startup(Program& p) { setup_and_run(p, true); }
void preset_menu(Program&) {}

}  // namespace gv
