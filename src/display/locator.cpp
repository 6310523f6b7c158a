// Stub until its subsystem is built.
#include "display/display.h"

namespace gv {

void show_grid_locator(Program&) {}

}  // namespace gv
