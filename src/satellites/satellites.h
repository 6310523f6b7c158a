// Satellites: the status table of the eight receiver channels and the sky view.
#pragma once
#include <string>

#include "program/program.h"

namespace gv {

// Table (table.cpp).
void draw_satellite_boxes(Program& p);
void show_satellites(Program& p);
void draw_level_bar(Program& p, int k);

// Sky view (sky.cpp).
void toggle_sky_view(Program& p);         // F8
void draw_sky_frame(Program& p);
void plot_sky_satellite(Program& p, int k);
// The mark position of a satellite at azimuth and elevation (degrees) into sky_x, sky_y,
// relative to the plot interior.
void place_sky_mark(Program& p, int azimuth, int elevation);

// Character i (1..5) of a satellite group as an 8-bit code. A record cut short inside a
// group leaves it without its last characters; every missing character counts as "A".
int group_code(const std::string& group, int i);

}  // namespace gv
