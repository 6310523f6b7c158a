// Stub until its subsystem is built.
#include "waypoints/waypoints.h"

namespace gv {

void load_waypoints(Program&) {}

}  // namespace gv
