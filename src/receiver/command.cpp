// Stub until its subsystem is built.
#include "receiver/receiver.h"

namespace gv {

void ask_reference_ellipsoid(Program&) {}

}  // namespace gv
