// Satellites: the status table of the eight receiver channels and the sky view.
#pragma once
#include "frame/program.h"

namespace gv {

void draw_satellite_boxes(Program& p);
void show_satellites(Program& p);
void draw_level_bar(Program& p, int k);
void toggle_sky_view(Program& p);         // F8
void draw_sky_frame(Program& p);
void plot_sky_satellite(Program& p, int k);

}  // namespace gv
