// Stub until its subsystem is built.
#include "waypoints/waypoints.h"

namespace gv {

void toggle_waypoint_view(Program&) {}
void draw_waypoint_frame(Program&) {}
void update_waypoint_view(Program&) {}

}  // namespace gv
