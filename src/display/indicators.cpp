// The three small indicators that follow the record: the heading needle in the dial at the
// top right, the speed bar left of the plot and the height marker right of it. Each keeps
// what it last drew and erases exactly that before drawing anew.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "machine/numbers.h"
#include "display/display.h"
#include "display/status_rows.h"
#include "machine/stamp.h"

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

// The needle's line from the tip (x, y) to the dial centre in colour ink or 0, as draw_line
// draws it. Each line is kept as a stamp, by its tip.
void needle_line(Program& p, int16_t x, int16_t y, bool ink) {
    const IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    std::vector<NeedleLine>& lines = p.cache.needle_lines;
    if (lines.empty()) lines.resize(2048);
    NeedleLine& l = lines[(static_cast<uint16_t>(x) * 32u + static_cast<uint16_t>(y)) & 2047u];
    const int16_t dx = ind.heading_dial_x, dy = ind.heading_dial_y;
    if (!(l.tip_x == x && l.tip_y == y && l.dial_x == dx && l.dial_y == dy && stamp_fits(l.stamp, s))) {
        // A line's pixels lie in the box of its two ends.
        auto cell_of = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -8, screen_w + 8) >> 3); };
        const int64_t ax = s.area_x1, ay = s.area_y1;
        make_stamp(
            p.cache.scratch, s, l.stamp, [&](Screen& scratch, bool) { draw_line(scratch, x, y, dx, dy); },
            cell_of(ay + std::min(y, dy)), cell_of(ax + std::min(x, dx)), cell_of(ay + std::max(y, dy)),
            cell_of(ax + std::max(x, dx)));
        l.tip_x = x, l.tip_y = y, l.dial_x = dx, l.dial_y = dy;
    }
    put_stamp_in(s, l.stamp, ink);
}

// The needle drawn plainly: the old one erased, the tip worked out, the new one drawn.
[[gnu::cold, gnu::noinline]] void plain_heading_needle(Program& p) {
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    const bool drawn = p.setup.plot_mode == 0;
    const bool tip_drawn = !(ind.needle_tip_x == 0 && ind.needle_tip_y == 0);
    if (p.fix.first_display_pass != 1 && drawn && tip_drawn)
        draw_line(s, ind.needle_tip_x, ind.needle_tip_y, ind.heading_dial_x, ind.heading_dial_y, 0);
    const float angle = static_cast<float>(p.fix.heading_deg) * p.fix.degree_factor;
    const float tip_x = static_cast<float>(ind.heading_dial_x) + std::sin(angle) * static_cast<float>(ind.heading_needle_len_x);
    const float tip_y = static_cast<float>(ind.heading_dial_y) - std::cos(angle) * static_cast<float>(ind.heading_needle_len_y);
    ind.needle_tip_x = sat16(tip_x);
    ind.needle_tip_y = sat16(tip_y);
    if (drawn) draw_line(s, ind.needle_tip_x, ind.needle_tip_y, ind.heading_dial_x, ind.heading_dial_y);
}

}  // namespace

void show_heading_needle(Program& p) {
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    place_cursor(s, 1, 76);
    write_text(s, "N");
    end_line(s);
    if (p.setup.plain_drawing) [[unlikely]]
        return plain_heading_needle(p);
    int16_t new_x, new_y;
    needle_tip(p, new_x, new_y);
    // Plot mode 1 keeps the dial empty: the tip is still computed, nothing is drawn. On the
    // first pass there is no needle yet; a first pass that was skipped still counts, and then
    // the tip is still the starting (0, 0): no needle to erase, and no line across the title.
    bool drawn = p.setup.plot_mode == 0;
    const bool tip_drawn = !(ind.needle_tip_x == 0 && ind.needle_tip_y == 0);
    // Erasing a line and drawing the same one again leaves what drawing it alone leaves: a
    // needle that stays is only drawn.
    const bool same = new_x == ind.needle_tip_x && new_y == ind.needle_tip_y;
    // A needle that stays on a dial nothing has drawn on since is there already.
    if (drawn && same && watch_untouched(s, ind.needle_watch)) return;
    if (p.fix.first_display_pass != 1 && drawn && tip_drawn && !same)
        needle_line(p, ind.needle_tip_x, ind.needle_tip_y, false);
    ind.needle_tip_x = new_x;
    ind.needle_tip_y = new_y;
    if (!drawn) return;
    needle_line(p, ind.needle_tip_x, ind.needle_tip_y, true);
    // The box of every tip on this dial, so that the box stays the same.
    const int lx = std::abs(ind.heading_needle_len_x), ly = std::abs(ind.heading_needle_len_y);
    settle_watch(s, own_watch(s, ind.needle_watch), ind.heading_dial_x - lx - 1, ind.heading_dial_y - ly - 1,
                 ind.heading_dial_x + lx + 1, ind.heading_dial_y + ly + 1);
}

namespace {

// The bar drawn plainly: the old one erased down to row 198 (row 199 is also the gauge frame's
// bottom edge), then the new one drawn from its top to row 199.
[[gnu::cold, gnu::noinline]] void plain_speed_bar(Program& p) {
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    const int bar_speed = std::min<int>(p.fix.speed_shown, 200);
    if (ind.speed_bar_top != 199) fill_box(s, 26, ind.speed_bar_top, 49, 198, 0);
    ind.speed_bar_top = static_cast<int16_t>(std::clamp(199 - sat16(floor_int(static_cast<float>(bar_speed) * 0.8f)), 41, 199));
    if (ind.speed_bar_top != 199) fill_box(s, 26, ind.speed_bar_top, 49, 199, 7);
}

}  // namespace

void show_speed_bar(Program& p) {
    if (p.setup.plain_drawing) [[unlikely]]
        return plain_speed_bar(p);
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    int16_t bar_speed = std::min<int16_t>(p.fix.speed_shown, 200);
    // 0.8 pixel per speed unit, the product in single precision before the floor. The bar stays
    // inside the frame: it stops below the top edge (row 40, from 198 up), and a negative
    // speed shows no bar, so that no erase reaches the frame's top or bottom edge.
    // (A speed of -32768 gives a floor of -26215: the difference fits without saturating.)
    const int16_t top = static_cast<int16_t>(std::clamp(199 - floor16(static_cast<float>(bar_speed) * 0.8f), 41, 199));
    // The old bar is erased down to row 198 (row 199 is also the gauge frame's bottom edge),
    // then the new one drawn from its top to row 199.
    const int16_t old_top = ind.speed_bar_top;
    ind.speed_bar_top = top;
    const int watch = own_watch(s, ind.speed_watch);
    if (watch_untouched(s, watch) && ind.speed_drawn_top == old_top) {
        // The gauge is as the last drawing left it, the old bar lit to row 199: only the rows
        // between the two tops change.
        if (top == old_top) return;
        if (old_top == 199)
            fill_box(s, 26, top, 49, 199, 7);
        else if (top < old_top)
            fill_box(s, 26, top, 49, old_top - 1, 7);
        else
            fill_box(s, 26, old_top, 49, top - 1, 0);
    } else {
        // What erasing and drawing leave: the new bar, and cleared the rows of the old one above
        // it, each row written once.
        if (old_top != 199 && old_top < top) fill_box(s, 26, old_top, 49, std::min<int>(top - 1, 198), 0);
        if (top != 199) fill_box(s, 26, top, 49, 199, 7);
    }
    ind.speed_drawn_top = top;
    settle_watch(s, watch, 25, 40, 50, 199);  // the whole gauge, so that the box stays the same
}

namespace {

// The level line from x1 to x2 on row y, as draw_line draws it: on a whole-screen drawing area
// and inside the screen straight on its cells.
void level_line(Screen& s, int x1, int x2, int y, int colour) {
    if (!(s.area_x1 == 0 && s.area_y1 == 0 && s.area_x2 == screen_w - 1 && s.area_y2 == screen_h - 1) || x1 < 0 ||
        x2 >= screen_w || x1 > x2 || y < 0 || y >= screen_h)
        return draw_line(s, x1, y, x2, y, colour);
    std::array<uint16_t, text_cols> cell;
    std::array<uint64_t, text_cols> mask;
    size_t n = 0;
    const int shift = 8 * (y & 7);
    for (int c = x1 >> 3; c <= x2 >> 3; ++c, ++n) {
        const int a = c == x1 >> 3 ? x1 & 7 : 0, b = c == x2 >> 3 ? x2 & 7 : 7;
        cell[n] = static_cast<uint16_t>((y >> 3) * text_cols + c);
        mask[n] = static_cast<uint64_t>((0xFFu >> a) & (0xFFu << (7 - b)) & 0xFFu) << shift;
    }
    put_cell_bits(s, cell.data(), mask.data(), colour != 0 ? mask.data() : nullptr, n);
}

// The marker drawn plainly: the base line, and with a three-dimensional fix the old marker
// erased and the new one drawn. The erase of a marker on the bottom row cuts the base line,
// which is drawn whole again.
[[gnu::cold, gnu::noinline]] void plain_height_marker(Program& p) {
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    draw_line(s, 468, 199, 493, 199, 7);
    if (p.fix.sats_used != 4) return;
    if (ind.height_mark_y != 0) draw_line(s, 469, ind.height_mark_y, 492, ind.height_mark_y, 0);
    draw_line(s, 468, 199, 493, 199, 7);
    const int16_t offset_m = static_cast<int16_t>(std::min(p.fix.height_m + 800, 32767));
    ind.height_mark_y = sat16(199.0f - static_cast<float>(offset_m) * 0.08f);
    draw_line(s, 469, ind.height_mark_y, 492, ind.height_mark_y, 15);
}

}  // namespace

void show_height_marker(Program& p) {
    if (p.setup.plain_drawing) [[unlikely]]
        return plain_height_marker(p);
    IndicatorState& ind = p.ind;
    Screen& s = p.con.screen;
    // Only a three-dimensional fix has a height worth showing; otherwise the marker stays.
    const bool marker = p.fix.sats_used == 4;
    // 12.5 m per pixel with -800 m on the bottom row. The offset height is a 16-bit value;
    // a height near the top of the range saturates there instead of wrapping round.
    int16_t y = 0;
    if (marker) {
        const int16_t offset_m = static_cast<int16_t>(std::min(p.fix.height_m + 800, 32767));
        y = round16(199.0f - static_cast<float>(offset_m) * 0.08f);
    }
    // Every drawing leaves the base line whole and a marker drawn on its row. While nothing
    // else has drawn on the gauge since, drawing the same again would change nothing.
    const int watch = own_watch(s, ind.height_watch);
    const bool intact = watch_untouched(s, watch);
    if (intact && (!marker || (ind.height_lit && y == ind.height_lit_y && y == ind.height_mark_y))) return;
    level_line(s, 468, 493, 199, 7);
    if (!marker) {
        // A marker drawn before stays lit only on a gauge nothing else has drawn on.
        ind.height_lit = ind.height_lit && intact;
        settle_watch(s, watch, 468, 0, 493, 199);
        return;
    }
    // A marker at y 0 cannot be erased: 0 stands for "none drawn". A marker on the bottom row
    // lay on the base line, which its erase cuts. Erased and drawn again on the same row, the
    // marker (and the base line under it) end as drawing it alone leaves them.
    if (ind.height_mark_y != y) {
        if (ind.height_mark_y != 0) level_line(s, 469, 492, ind.height_mark_y, 0);
        if (ind.height_mark_y == 199) level_line(s, 468, 493, 199, 7);
    }
    ind.height_mark_y = y;
    level_line(s, 469, 492, ind.height_mark_y, 15);
    ind.height_lit = true;
    ind.height_lit_y = y;
    settle_watch(s, watch, 468, 0, 493, 199);  // the whole column, so that the box stays the same
}

}  // namespace gv
