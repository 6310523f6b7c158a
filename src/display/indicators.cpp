// The three small indicators that follow the record: the heading needle in the dial at the
// top right, the speed bar left of the plot and the height marker right of it. Each keeps
// what it last drew and erases exactly that before drawing anew.
#include <algorithm>
#include <cmath>

#include "console/numbers.h"
#include "display/display.h"

namespace gv {

void show_heading_needle(Program& p) {
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    place_cursor(s, 1, 76);
    write_line(s, "N");
    // Plot mode 1 keeps the dial empty: the tip is still computed, nothing is drawn. On the
    // first pass there is no needle yet; a first pass that was skipped still counts, and the
    // first needle is then preceded by an erase from the starting tip (0, 0).
    bool drawn = p.setup.plot_mode == 0;
    if (p.fix.first_display_pass != 1 && drawn)
        draw_line(s, ind.needle_tip_x, ind.needle_tip_y, ind.heading_dial_x, ind.heading_dial_y, 0);
    // Single precision throughout, with the program's own degree factor (0.0174553, not pi/180).
    float angle = static_cast<float>(p.fix.heading_deg) * p.fix.degree_factor;
    float tip_x = static_cast<float>(ind.heading_dial_x) + std::sin(angle) * static_cast<float>(ind.heading_needle_len_x);
    float tip_y = static_cast<float>(ind.heading_dial_y) - std::cos(angle) * static_cast<float>(ind.heading_needle_len_y);
    ind.needle_tip_x = sat16(round_int(tip_x));
    ind.needle_tip_y = sat16(round_int(tip_y));
    if (drawn) draw_line(s, ind.needle_tip_x, ind.needle_tip_y, ind.heading_dial_x, ind.heading_dial_y);
}

void show_speed_bar(Program& p) {
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    int16_t bar_speed = std::min<int16_t>(p.fix.speed_shown, 200);
    // Row 199 is also the gauge frame's bottom edge: the erase stops above it.
    if (ind.speed_bar_top != 199) fill_box(s, 26, ind.speed_bar_top, 49, 198, 0);
    // 0.8 pixel per speed unit, the product in single precision before the floor.
    ind.speed_bar_top = sat16(199 - floor_int(static_cast<float>(bar_speed) * 0.8f));
    if (ind.speed_bar_top != 199) fill_box(s, 26, ind.speed_bar_top, 49, 199, 7);
}

void show_height_marker(Program& p) {
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    draw_line(s, 468, 199, 493, 199, 7);
    // Only a three-dimensional fix has a height worth showing; otherwise the marker stays.
    if (p.fix.sats_used != 4) return;
    // A marker at y 0 cannot be erased: 0 stands for "none drawn".
    if (ind.height_mark_y != 0) draw_line(s, 469, ind.height_mark_y, 492, ind.height_mark_y, 0);
    // 12.5 m per pixel with -800 m on the bottom row. The offset height is a 16-bit value;
    // a height near the top of the range saturates there instead of wrapping round.
    int16_t offset_m = sat16(static_cast<double>(p.fix.height_m) + 800);
    float y = 199.0f - static_cast<float>(offset_m) * 0.08f;
    ind.height_mark_y = sat16(round_int(y));
    draw_line(s, 469, ind.height_mark_y, 492, ind.height_mark_y, 15);
}

}  // namespace gv
