// The position marker and the track: one pixel per record, a small X at the current position,
// and a move of the whole picture by one grid square when the marker nears the edge.
#include <algorithm>
#include <array>

#include "machine/numbers.h"
#include "program/keys.h"
#include "logging/logging.h"
#include "plot/plot.h"

namespace gv {

namespace {

// The box cleared, then the block put at its corner. A block of the box's own size sets every
// pixel the clearing would, so then the clearing is left out.
void put_over_box(Screen& s, int x1, int y1, int x2, int y2, const Block& b) {
    const bool covers = x1 <= x2 && y1 <= y2 && int64_t{x2} - x1 + 1 == b.w && int64_t{y2} - y1 + 1 == b.h &&
                        b.px.size() >= block_row_words(b.w) * static_cast<size_t>(b.h);
    if (!covers) clear_rect(s, x1, y1, x2, y2);
    put_block(s, x1, y1, b);
}

bool whole_screen_area(const Screen& s) {
    return s.area_x1 == 0 && s.area_y1 == 0 && s.area_x2 == screen_w - 1 && s.area_y2 == screen_h - 1;
}

// The marker's 5 x 5 box with its corner at (x1, y1), wholly on the screen, as the cells it
// lies on: of the two columns and two rows of them (16 pixels square, the box at (ox, oy)
// within the top left one) those it reaches, n of them.
using MarkerCells = PlotState::MarkerCells;

constexpr int marker_size = 5;

bool marker_box_on_screen(int x1, int y1) {
    return x1 >= 0 && y1 >= 0 && x1 + marker_size - 1 < screen_w && y1 + marker_size - 1 < screen_h;
}

// A column of five bytes (the box's rows, the first in the lowest byte) at rows oy .. oy + 4 of
// the frame: the top cell's word and the bottom cell's.
uint64_t rows_in_top(uint64_t five, int oy) { return five << (8 * oy); }
uint64_t rows_in_bottom(uint64_t five, int oy) { return (five >> 1) >> (63 - 8 * oy); }
// And back: the box's rows out of the two cells' words.
uint64_t box_rows(uint64_t top, uint64_t bottom, int oy) { return top >> (8 * oy) | (bottom << 1) << (63 - 8 * oy); }

MarkerCells marker_cells(int x1, int y1) {
    MarkerCells m;
    m.ox = x1 & 7;
    m.oy = y1 & 7;
    const uint64_t columns = 0xF800u >> m.ox;  // the box's columns across the two cells
    const uint64_t top = rows_in_top(0x0101010101u, m.oy), bottom = rows_in_bottom(0x0101010101u, m.oy);
    const uint64_t masks[4] = {(columns >> 8) * top, (columns & 0xFFu) * top, (columns >> 8) * bottom,
                               (columns & 0xFFu) * bottom};
    const uint16_t first = static_cast<uint16_t>((y1 >> 3) * text_cols + (x1 >> 3));
    const uint16_t at[4] = {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + text_cols),
                            static_cast<uint16_t>(first + text_cols + 1)};
    for (uint8_t k = 0; k < 4; ++k) {
        if (masks[k] == 0) continue;
        m.cell[m.n] = at[k];
        m.mask[m.n] = masks[k];
        m.corner[m.n] = k;
        ++m.n;
    }
    return m;
}

// A 5 x 5 block (one word a row, the pixels in its top bits) as the bits of the box's cells.
std::array<uint64_t, 4> block_to_cells(const MarkerCells& m, const Block& b) {
    uint64_t left = 0, right = 0;
    for (int r = 0; r < marker_size; ++r) {
        const uint64_t row = ((b.px[static_cast<size_t>(r)] >> 48) & 0xF800u) >> m.ox;
        left |= (row >> 8) << (8 * r);
        right |= (row & 0xFFu) << (8 * r);
    }
    const uint64_t frame[4] = {rows_in_top(left, m.oy), rows_in_top(right, m.oy), rows_in_bottom(left, m.oy),
                               rows_in_bottom(right, m.oy)};
    std::array<uint64_t, 4> bits{};
    for (size_t i = 0; i < m.n; ++i) bits[i] = frame[m.corner[i]];
    return bits;
}

// The box's pixels, as they are in its cells, into a 5 x 5 block as save_block_into leaves it.
void save_marker_box(const MarkerCells& m, const std::array<uint64_t, 4>& bits, Block& b) {
    uint64_t frame[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < m.n; ++i) frame[m.corner[i]] = bits[i];
    const uint64_t left = box_rows(frame[0], frame[2], m.oy), right = box_rows(frame[1], frame[3], m.oy);
    b.w = marker_size;
    b.h = marker_size;
    b.px.resize(marker_size);
    for (int r = 0; r < marker_size; ++r) {
        const uint64_t row = ((left >> (8 * r)) & 0xFFu) << 8 | ((right >> (8 * r)) & 0xFFu);
        b.px[static_cast<size_t>(r)] = ((row << m.ox) & 0xF800u) << 48;
    }
}

bool is_marker_block(const Block& b) {
    return b.w == marker_size && b.h == marker_size && b.px.size() >= marker_size;
}

// A 5 x 5 block put over the marker box with its corner at (x1, y1): the box's pixels become
// the block's, as the box cleared and the block put would leave them.
void put_marker_block(Screen& s, int x1, int y1, const Block& b) {
    if (!whole_screen_area(s) || !is_marker_block(b) || !marker_box_on_screen(x1, y1))
        return put_over_box(s, x1, y1, x1 + marker_size - 1, y1 + marker_size - 1, b);
    const MarkerCells m = marker_cells(x1, y1);
    const std::array<uint64_t, 4> bits = block_to_cells(m, b);
    put_cell_bits(s, m.cell.data(), m.mask.data(), bits.data(), m.n);
}

// The marker image (a 5 x 5 block) in the cells of box m, from a table made once for every
// place of the box in a cell.
const std::array<uint64_t, 4>& marker_image_in_cells(PlotState& g, const MarkerCells& m) {
    const Block& image = g.marker_image;
    // Five words, compared in place (std::equal would call memcmp for them).
    bool same = g.marker_image_made;
    for (size_t r = 0; same && r < marker_size; ++r) same = g.marker_image_rows[r] == image.px[r];
    if (!same) {
        std::copy_n(image.px.begin(), marker_size, g.marker_image_rows.begin());
        for (int oy = 0; oy < 8; ++oy)
            for (int ox = 0; ox < 8; ++ox)
                g.marker_image_cells[static_cast<size_t>(oy * 8 + ox)] = block_to_cells(marker_cells(ox, oy), image);
        g.marker_image_made = true;
    }
    return g.marker_image_cells[static_cast<size_t>(m.oy * 8 + m.ox)];
}

// The track pixel in colour 14, as set_pixel sets it.
void set_track_pixel(Screen& s, int x, int y) {
    if (!whole_screen_area(s) || x < 0 || y < 0 || x >= screen_w || y >= screen_h) return set_pixel(s, x, y, 14);
    const uint16_t cell = static_cast<uint16_t>((y >> 3) * text_cols + (x >> 3));
    const uint64_t bit = uint64_t{1} << (8 * (y & 7) + 7 - (x & 7));
    put_cell_bits(s, &cell, &bit, &bit, 1);
}

// The plot interior, where the view shift moves the picture.
constexpr int interior_x1 = 56, interior_y1 = 25, interior_x2 = 462, interior_y2 = 198;

}  // namespace

void draw_reference_circle(Program& p, int x, int y) {
    draw_circle(p.con.screen, x, y, 3, 15);  // the display's default aspect
}

void mark_position(Program& p) {
    PlotState& g = p.plot;
    Screen& s = p.con.screen;
    const bool under_marker = g.marker_shown != 0 && g.marker_background.w == 5 && g.marker_background.h == 5 &&
                              g.marker_box_x1 == g.marker_x - 2 && g.marker_box_y1 == g.marker_y - 2;
    if (!under_marker) return draw_reference_circle(p, g.marker_x, g.marker_y);
    // The next record puts back what was under the marker: the circle's pixels inside the box
    // go into that saved background too, so the mark stays on the track. They are found by
    // drawing the circle once into the cleared box; the screen then ends as before.
    const Block shown = save_block(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2);
    clear_rect(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2);
    draw_reference_circle(p, g.marker_x, g.marker_y);
    const Block circle = save_block(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2);
    put_block(s, g.marker_box_x1, g.marker_box_y1, shown);
    draw_reference_circle(p, g.marker_x, g.marker_y);
    for (size_t i = 0; i < circle.px.size() && i < g.marker_background.px.size(); ++i)
        g.marker_background.px[i] |= circle.px[i];
    g.marker_kept.valid = false;  // the block has changed
}

void take_first_fix(Program& p) {
    PlotState& g = p.plot;
    switch_log_writing(p);  // "[Waiting]" becomes "[Writing]" in receiver mode
    // A scale change before the first fix computed the factors at whatever latitude was decoded
    // then and left them not ready, so this fix computes them again from its own latitude.
    if (g.factors_ready == 0) {
        compute_plot_factors(p);
        g.factors_ready = 1;
    }
    // Only the reference: the plot origin keeps the start position, so this record lands on it.
    g.track_ref_lat_s = p.fix.current_lat_s;
    g.track_ref_lon_s = p.fix.current_lon_s;
    g.awaiting_first_fix = 0;
    beep(p.con);
    draw_reference_circle(p, g.plot_origin_x, g.plot_origin_y);
}

namespace {

// The marker's band: outside it the 5 x 5 box would touch the frame.
bool in_marker_band(const PlotState& g) {
    return g.marker_x >= 57 && g.marker_x <= 461 && g.marker_y >= 26 && g.marker_y <= 197;
}

// A marker that stays in its box, its cells showing it as it was drawn, with no view shift:
// taking it away, setting the track pixel under it and putting it back would leave every cell
// and the saved background as they are. Then that is all the record's plot does, apart from
// its steps. `placed`: this record's position is converted already (only while the step's
// boundaries are quiet, so that nothing can run between the two).
bool marker_stays(Program& p, bool& placed) {
    PlotState& g = p.plot;
    const Screen& s = p.con.screen;
    PlotState::MarkerKept& k = g.marker_kept;
    if (g.marker_shown == 0 || g.marker_background.w <= 0 || !k.valid || k.x1 != g.marker_box_x1 ||
        k.y1 != g.marker_box_y1 || !whole_screen_area(s) || !is_marker_block(g.marker_image) ||
        p.sat.sky_view_on == 1 || p.wp.waypoint_view_on == 1)
        return false;
    position_to_pixel(p);
    placed = true;
    if (g.marker_x - 2 != k.x1 || g.marker_y - 2 != k.y1 || !in_marker_band(g) || g.marker_x > g.shift_x_max ||
        g.marker_x < g.shift_x_min || g.marker_y < g.shift_y_min || g.marker_y > g.shift_y_max)
        return false;
    const MarkerCells& m = k.cells;
    const std::array<uint64_t, 4>& image = marker_image_in_cells(g, m);
    for (size_t i = 0; i < m.n; ++i)
        if ((s.px[m.cell[i]] & m.mask[i]) != image[i]) return false;
    const uint16_t cell = static_cast<uint16_t>((g.marker_y >> 3) * text_cols + (g.marker_x >> 3));
    const uint64_t bit = uint64_t{1} << (8 * (g.marker_y & 7) + 7 - (g.marker_x & 7));
    // The track pixel is the marker's own, set under it a record ago: the saved background
    // holds it already, unless it was saved otherwise.
    for (size_t i = 0; i < m.n; ++i)
        if (m.cell[i] == cell && (k.background[i] & bit) == 0) return false;
    g.shift_src_x = 0;
    g.shift_src_y = 0;
    g.marker_shown = 1;
    return true;
}

// The record's plot, with the marker's kept cells or plainly (SetupState::plain_drawing): the
// switch is read once, for the whole step.
template <bool plain>
void plot_step(Program& p) {
    PlotState& g = p.plot;
    Screen& s = p.con.screen;
    // While no boundary can do anything and no played key falls due at any of this step's six,
    // they are only counted: nothing between them changes that (keys.h).
    const bool quiet = boundaries_quiet(p) && p.player.steps + 6 < p.player.due_step;
    const auto next_step = [&p, quiet] {
        if (quiet)
            ++p.player.steps;
        else
            boundary(p);
    };
    keep_track_point(p);
    bool placed = false;
    if constexpr (!plain) {
        if (quiet && marker_stays(p, placed)) {
            p.player.steps += 6;
            return;
        }
    }
    // 1. Take the old marker away by putting back what was under it, track pixel included.
    //    Until a marker has been drawn there is no saved background and nothing to put back.
    if (g.marker_shown != 0 && g.marker_background.w > 0) {
        const PlotState::MarkerKept& k = g.marker_kept;
        if constexpr (plain) {
            clear_rect(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2);
            put_block(s, g.marker_box_x1, g.marker_box_y1, g.marker_background);
        } else if (k.valid && k.x1 == g.marker_box_x1 && k.y1 == g.marker_box_y1 && whole_screen_area(s))
            put_cell_bits(s, k.cells.cell.data(), k.cells.mask.data(), k.background.data(), k.cells.n);
        else if (g.marker_box_x2 - g.marker_box_x1 == marker_size - 1 && g.marker_box_y2 - g.marker_box_y1 == marker_size - 1)
            put_marker_block(s, g.marker_box_x1, g.marker_box_y1, g.marker_background);
        else
            put_over_box(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2, g.marker_background);
    }
    next_step();
    // 2. Where this record's position falls.
    if (!placed) position_to_pixel(p);
    next_step();
    // 3. No move unless a test below asks for one.
    g.shift_src_x = 0;
    g.shift_src_y = 0;
    next_step();
    // 4. The shift tests: the block to move and where it goes, per axis.
    if (g.marker_x > g.shift_x_max) {
        g.shift_src_x = 56 + g.grid_px_x;
        g.shift_dst_x = 56;
        g.shift_dx = -g.grid_px_x;
    } else if (g.marker_x < g.shift_x_min) {
        g.shift_src_x = 56;
        g.shift_dst_x = 56 + g.grid_px_x;
        g.shift_dx = g.grid_px_x;
    }
    if (g.marker_y < g.shift_y_min) {
        g.shift_src_y = 25;
        g.shift_dst_y = 25 + g.grid_px_y;
        g.shift_dy = g.grid_px_y;
    } else if (g.marker_y > g.shift_y_max) {
        g.shift_src_y = 25 + g.grid_px_y;
        g.shift_dst_y = 25;
        g.shift_dy = -g.grid_px_y;
    }
    next_step();
    // 5. Another view has the plot area: the position is converted but nothing is drawn or moved.
    if (p.sat.sky_view_on == 1 || p.wp.waypoint_view_on == 1) return;
    // 6. One grid square per record at most, so a far jump takes several records.
    if (g.shift_src_x != 0 || g.shift_src_y != 0) shift_view(p);
    next_step();
    // 7. The track point.
    if constexpr (plain)
        set_pixel(s, g.marker_x, g.marker_y, 14);
    else
        set_track_pixel(s, g.marker_x, g.marker_y);
    next_step();
    // 8. Set even when the marker is outside its band and is not drawn. No boundary between this
    //    and the drawing: a scale change there would clear marker_shown and the marker drawn
    //    after it would never be taken away again.
    g.marker_shown = 1;
    // 9.
    draw_marker(p);
}

// The marker drawn plainly: what is under its box saved, the box cleared, the image put.
[[gnu::cold, gnu::noinline]] void plain_marker(PlotState& g, Screen& s) {
    save_block_into(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2, g.marker_background);
    clear_rect(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2);
    put_block(s, g.marker_box_x1, g.marker_box_y1, g.marker_image);
}

}  // namespace

void plot_record(Program& p) {
    if (p.setup.plain_drawing) [[unlikely]]
        return plot_step<true>(p);
    plot_step<false>(p);
}

void draw_marker(Program& p) {
    PlotState& g = p.plot;
    Screen& s = p.con.screen;
    // Outside this band the 5 x 5 box would touch the frame; the box and the saved background
    // keep the last drawn marker's.
    if (!in_marker_band(g)) {
        // No marker is on the screen: the saved background belongs to a picture the view
        // shift has moved since, and putting it back would leave a piece of that behind.
        g.marker_shown = 0;
        return;
    }
    g.marker_box_x1 = g.marker_x - 2;
    g.marker_box_y1 = g.marker_y - 2;
    g.marker_box_x2 = g.marker_x + 2;
    g.marker_box_y2 = g.marker_y + 2;
    if (p.setup.plain_drawing) [[unlikely]]
        return plain_marker(g, s);
    if (!whole_screen_area(s) || !is_marker_block(g.marker_image)) {
        g.marker_kept.valid = false;
        save_block_into(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2, g.marker_background);
        put_over_box(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2, g.marker_image);
        return;
    }
    // Saved in the cells for the next record to put back, and as the block everyone else reads.
    // A marker that stays finds the same cells, and mostly the same background in them.
    PlotState::MarkerKept& k = g.marker_kept;
    const bool same_box = k.valid && k.x1 == g.marker_box_x1 && k.y1 == g.marker_box_y1;
    if (!same_box) k.cells = marker_cells(g.marker_box_x1, g.marker_box_y1);
    const MarkerCells& m = k.cells;
    bool same_background = same_box;
    for (size_t i = 0; i < m.n; ++i) {
        const uint64_t now = s.px[m.cell[i]] & m.mask[i];
        same_background = same_background && now == k.background[i];
        k.background[i] = now;
    }
    k.valid = true;
    k.x1 = g.marker_box_x1;
    k.y1 = g.marker_box_y1;
    if (!same_background) save_marker_box(m, k.background, g.marker_background);
    put_cell_bits(s, m.cell.data(), m.mask.data(), marker_image_in_cells(g, m).data(), m.n);
}

void shift_view(Program& p) {
    PlotState& g = p.plot;
    Screen& s = p.con.screen;
    // 1. A move on one axis only takes the full extent of the interior on the other.
    if (g.shift_src_x == 0) {
        g.shift_src_x = 56;
        g.shift_dst_x = 56;
        g.shift_dx = 0;
        g.shift_extra_w = g.grid_px_x;
    } else if (g.shift_src_y == 0) {
        g.shift_src_y = 25;
        g.shift_dst_y = 25;
        g.shift_dy = 0;
        g.shift_extra_h = g.grid_px_y;
    }
    // 2. The block is the interior less one square on each moving axis.
    g.shift_y2 = g.shift_extra_h + g.shift_src_y + 138;
    g.shift_x2 = g.shift_extra_w + g.shift_src_x + 355;
    // 3 to 5. Move it; the uncovered strip stays cleared.
    //    When the block is just the part of the interior that stays inside it, that is one move.
    const int dx = g.shift_dst_x - g.shift_src_x, dy = g.shift_dst_y - g.shift_src_y;
    const bool staying_part = g.shift_src_x == std::max(interior_x1, interior_x1 - dx) &&
                              g.shift_x2 == std::min(interior_x2, interior_x2 - dx) &&
                              g.shift_src_y == std::max(interior_y1, interior_y1 - dy) &&
                              g.shift_y2 == std::min(interior_y2, interior_y2 - dy);
    if (staying_part && whole_screen_area(s) && !p.setup.plain_drawing) {
        move_rect(s, interior_x1, interior_y1, interior_x2, interior_y2, dx, dy);
    } else {
        save_block_into(s, g.shift_src_x, g.shift_src_y, g.shift_x2, g.shift_y2, g.shift_block);
        clear_rect(s, interior_x1, interior_y1, interior_x2, interior_y2);
        put_block(s, g.shift_dst_x, g.shift_dst_y, g.shift_block);
    }
    // 6, 7. The marker moved with the picture; the moved picture is the new frame of reference.
    g.marker_x = sat16(g.marker_x + g.shift_dx);
    g.marker_y = sat16(g.marker_y + g.shift_dy);
    g.plot_origin_x = g.marker_x;
    g.plot_origin_y = g.marker_y;
    g.track_ref_lat_s = p.fix.current_lat_s;
    g.track_ref_lon_s = p.fix.current_lon_s;
    // 8.
    g.shift_dx = 0;
    g.shift_extra_w = 0;
    g.shift_dy = 0;
    g.shift_extra_h = 0;
    // 9. A solid pass in the background colour wipes the moved grid lines, which are out of step
    //    with the frame, and any track pixels on them; 10. then the normal dotted grid.
    g.grid_style = 0xFFFF;
    g.grid_colour = 0;
    draw_plot_grid(p);
    g.grid_style = 0xCCCC;
    g.grid_colour = 7;
    draw_plot_grid(p);
}

}  // namespace gv
