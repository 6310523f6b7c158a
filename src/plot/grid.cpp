// The plot frame with its dotted grid, and the two gauges beside it.
#include "machine/stamp.h"
#include "plot/plot.h"

namespace gv {

namespace {

// The frame is always solid colour 15; only the inner lines take the grid colour and style,
// their pattern starting at the left or top end.
void grid_drawing(Screen& s, int colour, uint16_t style) {
    draw_box(s, 55, 24, 463, 199, 15);
    for (int i = 1; i <= 4; ++i) draw_line(s, 55, 24 + 35 * i, 463, 24 + 35 * i, colour, style);
    for (int i = 1; i <= 7; ++i) draw_line(s, 55 + 51 * i, 24, 55 + 51 * i, 199, colour, style);
}

}  // namespace

// The view shift draws the grid twice with every move, in two colours and styles: each is
// kept as a stamp.
void draw_plot_grid(Program& p) {
    Screen& s = p.con.screen;
    PlotState& g = p.plot;
    const int colour = g.grid_colour;
    const uint16_t style = g.grid_style;
    if (p.setup.plain_drawing) return grid_drawing(s, colour, style);
    GridStamp* kept = nullptr;
    for (GridStamp& k : g.grid_stamps)
        if (k.colour == colour && k.style == style && stamp_fits(k.stamp, s)) kept = &k;
    if (kept == nullptr) {
        kept = &g.grid_stamps[g.next_grid_stamp];
        g.next_grid_stamp = (g.next_grid_stamp + 1) % g.grid_stamps.size();
        kept->colour = colour;
        kept->style = style;
        make_stamp(
            p.cache.scratch, s, kept->stamp,
            [&](Screen& scratch, bool ink) { grid_drawing(scratch, ink ? 15 : colour, style); }, 0, 0, text_rows - 1,
            text_cols - 1);
    }
    put_stamp(s, kept->stamp);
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
