// Stub until its subsystem is built.
#include "display/display.h"

namespace gv {

void display_record(Program&) {}
void measure_pause(Program&, float) {}

}  // namespace gv
