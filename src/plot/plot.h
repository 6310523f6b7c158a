// Track plot: geometry, frame and gauges, marker and track, scale change.
#pragma once
#include "program/program.h"

namespace gv {

// Geometry (geometry.cpp).
void compute_plot_factors(Program& p);
void position_to_pixel(Program& p);
// A double into a single-precision variable: beyond the largest single it is clamped to it, so a
// huge factor stays finite (0 times it stays 0) and no conversion leaves the range of a float.
float to_single(double x);

// Frame, grid and gauges (grid.cpp).
void draw_plot_grid(Program& p);
void draw_gauge_scales(Program& p);

// Marker and track (track.cpp).
void draw_reference_circle(Program& p, int x, int y);
// The circle at the marker as a lasting mark of the spot (a comment): it stays when the
// marker moves on.
void mark_position(Program& p);
void take_first_fix(Program& p);
void plot_record(Program& p);
void draw_marker(Program& p);
void shift_view(Program& p);

// The kept track (kept_track.cpp).
void keep_track_point(Program& p);        // every position plot_record takes
void request_track_redraw(Program& p);    // F7
void redraw_track(Program& p);            // the F7 redraw, between two record turns

// Scale change (scale.cpp).
void change_plot_scale(Program& p);       // F3

}  // namespace gv
