// The plot frame with its dotted grid, and the two gauges beside it.
#include "plot/plot.h"

namespace gv {

void draw_plot_grid(Program& p) {
    Screen& s = p.con.screen;
    const PlotState& g = p.plot;
    // The frame is always solid colour 15; only the inner lines take the grid colour and style,
    // their pattern starting at the left or top end.
    draw_box(s, 55, 24, 463, 199, 15);
    for (int i = 1; i <= 4; ++i) draw_line(s, 55, 24 + 35 * i, 463, 24 + 35 * i, g.grid_colour, g.grid_style);
    for (int i = 1; i <= 7; ++i) draw_line(s, 55 + 51 * i, 24, 55 + 51 * i, 199, g.grid_colour, g.grid_style);
}

void draw_gauge_scales(Program& p) {
    Screen& s = p.con.screen;
    draw_box(s, 25, 40, 50, 199, 7);
    draw_box(s, 468, 40, 493, 199, 7);
    // Ten marks 16 pixels apart, the lowest on the bottom row of the screen. Each label sits on
    // the text row whose bottom pixel line is the mark it names.
    for (int i = 1; i <= 10; ++i) draw_line(s, 20, 16 * i + 39, 25, 16 * i + 39, 15);
    place_cursor(s, 15, 1);
    write_line(s, "100");
    place_cursor(s, 25, 3);
    write_text(s, "0");  // no line end on the last row: it would scroll the screen
    for (int i = 1; i <= 10; ++i) draw_line(s, 493, 16 * i + 39, 498, 16 * i + 39, 15);
    place_cursor(s, 17, 63);
    write_line(s, " 0");
    place_cursor(s, 11, 63);
    write_line(s, "+600");
    place_cursor(s, 21, 63);
    write_line(s, "-400");
}

}  // namespace gv
