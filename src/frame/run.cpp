// Stub until its subsystem is built.
#include "frame/frame.h"

namespace gv {

int run_program(int, char**) { return 0; }

}  // namespace gv
