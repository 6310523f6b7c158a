// The three small indicators that follow the record: the heading needle in the dial at the
// top right, the speed bar left of the plot and the height marker right of it. Each keeps
// what it last drew and erases exactly that before drawing anew.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/numbers.h"
#include "display/display.h"

namespace gv {

namespace {

// The tip of the needle for the heading. Single precision throughout, with the program's own
// degree factor (0.0174553, not pi/180). A tip depends on the heading and the dial alone, and
// a drive turns through the same few hundred headings again and again: each tip is kept.
void needle_tip(Program& p, int16_t& x, int16_t& y) {
    const IndicatorState& ind = p.ind;
    const int16_t heading = p.fix.heading_deg;
    NeedleTip& k = p.cache.needle_tips[static_cast<uint16_t>(heading) & 511u];
    if (!k.made || k.heading != heading || k.dial_x != ind.heading_dial_x || k.dial_y != ind.heading_dial_y ||
        k.len_x != ind.heading_needle_len_x || k.len_y != ind.heading_needle_len_y ||
        std::memcmp(&k.factor, &p.fix.degree_factor, sizeof k.factor) != 0) {
        float angle = static_cast<float>(heading) * p.fix.degree_factor;
        float tip_x = static_cast<float>(ind.heading_dial_x) + std::sin(angle) * static_cast<float>(ind.heading_needle_len_x);
        float tip_y = static_cast<float>(ind.heading_dial_y) - std::cos(angle) * static_cast<float>(ind.heading_needle_len_y);
        k = {true, heading, ind.heading_dial_x, ind.heading_dial_y, ind.heading_needle_len_x, ind.heading_needle_len_y,
             p.fix.degree_factor, sat16(tip_x), sat16(tip_y)};
    }
    x = k.x;
    y = k.y;
}

}  // namespace

void show_heading_needle(Program& p) {
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    place_cursor(s, 1, 76);
    write_line(s, "N");
    int16_t new_x, new_y;
    needle_tip(p, new_x, new_y);
    // Plot mode 1 keeps the dial empty: the tip is still computed, nothing is drawn. On the
    // first pass there is no needle yet; a first pass that was skipped still counts, and then
    // the tip is still the starting (0, 0): no needle to erase, and no line across the title.
    bool drawn = p.setup.plot_mode == 0;
    const int watch = own_watch(s, ind.needle_watch);
    // The same tip as the needle on the screen: the erase and the new needle are the same line,
    // which is there already. A small turn often gives the same tip.
    const IndicatorState::Needle same{new_x, new_y, ind.heading_dial_x, ind.heading_dial_y};
    if (drawn && p.fix.first_display_pass != 1 && new_x == ind.needle_tip_x && new_y == ind.needle_tip_y &&
        same == ind.needle_drawn && watch_untouched(s, watch))
        return;
    const bool tip_drawn = !(ind.needle_tip_x == 0 && ind.needle_tip_y == 0);
    if (p.fix.first_display_pass != 1 && drawn && tip_drawn)
        draw_line(s, ind.needle_tip_x, ind.needle_tip_y, ind.heading_dial_x, ind.heading_dial_y, 0);
    ind.needle_tip_x = new_x;
    ind.needle_tip_y = new_y;
    if (!drawn) {
        drop_watch(s, watch);
        return;
    }
    draw_line(s, ind.needle_tip_x, ind.needle_tip_y, ind.heading_dial_x, ind.heading_dial_y);
    ind.needle_drawn = same;
    settle_watch(s, watch, ind.needle_tip_x, ind.needle_tip_y, ind.heading_dial_x, ind.heading_dial_y);
}

void show_speed_bar(Program& p) {
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    int16_t bar_speed = std::min<int16_t>(p.fix.speed_shown, 200);
    // 0.8 pixel per speed unit, the product in single precision before the floor. The bar stays
    // inside the frame: it stops below the top edge (row 40, from 198 up), and a negative
    // speed shows no bar, so that no erase reaches the frame's top or bottom edge.
    const int16_t top = std::clamp<int16_t>(sat16(199 - floor_int(static_cast<float>(bar_speed) * 0.8f)), 41, 199);
    // The same top again: the erase and the new bar cover the same rows, already drawn.
    const int watch = own_watch(s, ind.speed_watch);
    const bool as_drawn = ind.speed_bar_top == ind.speed_drawn_top && watch_untouched(s, watch);
    if (top == ind.speed_bar_top && as_drawn) return;
    const int16_t old_top = ind.speed_bar_top;
    if (as_drawn && old_top < 199 && top < 199) {
        // The bar is on the screen as drawn: only the rows between the two tops change. The
        // pixels end as the wipe and the new bar would leave them.
        if (top < old_top)
            fill_box(s, 26, top, 49, old_top - 1, 7);
        else
            fill_box(s, 26, old_top, 49, top - 1, 0);
        ind.speed_bar_top = top;
        ind.speed_drawn_top = top;
        settle_watch(s, watch, 26, top, 49, 199);
        return;
    }
    // Row 199 is also the gauge frame's bottom edge: the erase stops above it.
    if (ind.speed_bar_top != 199) fill_box(s, 26, ind.speed_bar_top, 49, 198, 0);
    ind.speed_bar_top = top;
    if (ind.speed_bar_top != 199) fill_box(s, 26, ind.speed_bar_top, 49, 199, 7);
    ind.speed_drawn_top = top;
    if (top != 199)
        settle_watch(s, watch, 26, top, 49, 199);
    else
        settle_watch(s, watch);
}

void show_height_marker(Program& p) {
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    const int watch = own_watch(s, ind.height_watch);
    // Only a three-dimensional fix has a height worth showing; otherwise the marker stays.
    const bool marker = p.fix.sats_used == 4;
    // 12.5 m per pixel with -800 m on the bottom row. The offset height is a 16-bit value;
    // a height near the top of the range saturates there instead of wrapping round.
    int16_t y = 0;
    if (marker) {
        int16_t offset_m = sat16(static_cast<double>(p.fix.height_m) + 800);
        y = sat16(199.0f - static_cast<float>(offset_m) * 0.08f);
    }
    // The erase of an old marker on row 199 would take part of the bottom line away, so only a
    // drawing that had nothing to move (no marker, or the marker where it was) is one that
    // drawing again would not change.
    if (ind.height_steady && marker == ind.height_drawn_marker && watch_untouched(s, watch) &&
        (!marker || (y == ind.height_drawn_y && y == ind.height_mark_y)))
        return;
    draw_line(s, 468, 199, 493, 199, 7);
    ind.height_drawn_marker = marker;
    if (!marker) {
        ind.height_steady = true;
        settle_watch(s, watch, 468, 199, 493, 199);
        return;
    }
    ind.height_steady = ind.height_mark_y == y;
    // A marker at y 0 cannot be erased: 0 stands for "none drawn".
    if (ind.height_mark_y != 0) draw_line(s, 469, ind.height_mark_y, 492, ind.height_mark_y, 0);
    // A marker on the bottom row lay on the base line, which its erase has just cut.
    if (ind.height_mark_y == 199) draw_line(s, 468, 199, 493, 199, 7);
    ind.height_mark_y = y;
    draw_line(s, 469, ind.height_mark_y, 492, ind.height_mark_y, 15);
    ind.height_drawn_y = y;
    settle_watch(s, watch, 468, std::min<int>(y, 199), 493, std::max<int>(y, 199));
}

}  // namespace gv
