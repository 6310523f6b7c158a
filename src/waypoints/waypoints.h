// Waypoints: the waypoint file and the waypoint information view.
#pragma once
#include "program/program.h"

namespace gv {

void load_waypoints(Program& p);
void toggle_waypoint_view(Program& p);    // F9
void draw_waypoint_frame(Program& p);
void update_waypoint_view(Program& p);

}  // namespace gv
