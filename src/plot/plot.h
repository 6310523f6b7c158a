// Track plot: geometry, frame and gauges, marker and track, scale change.
#pragma once
#include "frame/program.h"

namespace gv {

void compute_plot_factors(Program& p);
void position_to_pixel(Program& p);
void draw_plot_grid(Program& p);
void draw_gauge_scales(Program& p);
void draw_reference_circle(Program& p, int x, int y);
void take_first_fix(Program& p);
void plot_record(Program& p);
void draw_marker(Program& p);
void shift_view(Program& p);
void change_plot_scale(Program& p);       // F3

}  // namespace gv
