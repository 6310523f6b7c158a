// Waypoints: the waypoint file and the waypoint information view.
#pragma once
#include "program/program.h"

namespace gv {

void load_waypoints(Program& p);
void toggle_waypoint_view(Program& p);    // F9
void draw_waypoint_frame(Program& p);
void update_waypoint_view(Program& p);

// The distance line (" ###.## km") and the direction line ("Direction= ###") as the formatter
// writes them, for the values that fit their fields; false for the rest.
bool distance_line(float km, char (&out)[14]);
bool direction_line(float degrees, char (&out)[14]);

}  // namespace gv
