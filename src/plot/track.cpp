// The position marker and the track: one pixel per record, a small X at the current position,
// and a move of the whole picture by one grid square when the marker nears the edge.
#include "console/numbers.h"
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

// A record whose position falls on the pixel the marker is drawn on, with nothing drawn over
// the marker since and nothing able to run at the boundaries of this step: putting the
// background back, setting the track pixel (which the background holds already), saving the
// same background and drawing the same marker would leave everything as it is.
// Otherwise, when it has converted the position, it leaves the new pixel in the marker
// position and says so in converted: with the boundaries quiet, converting it before the first
// step's boundary instead of after it makes no difference.
bool marker_stays(Program& p, bool& converted) {
    PlotState& g = p.plot;
    converted = false;
    if (!boundaries_quiet(p) || g.marker_shown == 0 || g.marker_background.w <= 0) return false;
    if (p.sat.sky_view_on == 1 || p.wp.waypoint_view_on == 1) return false;
    if (!watch_untouched(p.con.screen, g.marker_watch)) return false;
    const int16_t x = g.marker_x, y = g.marker_y;
    position_to_pixel(p);
    converted = true;
    // A marker is drawn only inside the band where no view shift is due.
    return g.marker_x == x && g.marker_y == y && x >= 57 && x <= 461 && y >= 26 && y <= 197 && x <= g.shift_x_max && x >= g.shift_x_min &&
           y >= g.shift_y_min && y <= g.shift_y_max && g.marker_box_x1 == x - 2 && g.marker_box_y1 == y - 2 &&
           g.marker_box_x2 == x + 2 && g.marker_box_y2 == y + 2;
}

}  // namespace

void plot_record(Program& p) {
    PlotState& g = p.plot;
    Screen& s = p.con.screen;
    keep_track_point(p);
    bool converted;
    if (marker_stays(p, converted)) {
        g.shift_src_x = 0;
        g.shift_src_y = 0;
        return;
    }
    // 1. Take the old marker away by putting back what was under it, track pixel included.
    //    Until a marker has been drawn there is no saved background and nothing to put back.
    if (g.marker_shown != 0 && g.marker_background.w > 0)
        put_over_box(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2, g.marker_background);
    boundary(p);
    // 2. Where this record's position falls.
    if (!converted) position_to_pixel(p);
    boundary(p);
    // 3. No move unless a test below asks for one.
    g.shift_src_x = 0;
    g.shift_src_y = 0;
    boundary(p);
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
    boundary(p);
    // 5. Another view has the plot area: the position is converted but nothing is drawn or moved.
    if (p.sat.sky_view_on == 1 || p.wp.waypoint_view_on == 1) return;
    // 6. One grid square per record at most, so a far jump takes several records.
    if (g.shift_src_x != 0 || g.shift_src_y != 0) shift_view(p);
    boundary(p);
    // 7. The track point.
    set_pixel(s, g.marker_x, g.marker_y, 14);
    boundary(p);
    // 8. Set even when the marker is outside its band and is not drawn. No boundary between this
    //    and the drawing: a scale change there would clear marker_shown and the marker drawn
    //    after it would never be taken away again.
    g.marker_shown = 1;
    // 9.
    draw_marker(p);
}

void draw_marker(Program& p) {
    PlotState& g = p.plot;
    Screen& s = p.con.screen;
    // Outside this band the 5 x 5 box would touch the frame; the box and the saved background
    // keep the last drawn marker's.
    own_watch(s, g.marker_watch);
    if (g.marker_x < 57 || g.marker_x > 461 || g.marker_y < 26 || g.marker_y > 197) {
        drop_watch(s, g.marker_watch);
        // No marker is on the screen: the saved background belongs to a picture the view
        // shift has moved since, and putting it back would leave a piece of that behind.
        g.marker_shown = 0;
        return;
    }
    g.marker_box_x1 = g.marker_x - 2;
    g.marker_box_y1 = g.marker_y - 2;
    g.marker_box_x2 = g.marker_x + 2;
    g.marker_box_y2 = g.marker_y + 2;
    save_block_into(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2, g.marker_background);
    put_over_box(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2, g.marker_image);
    settle_watch(s, g.marker_watch, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2);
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
    save_block_into(s, g.shift_src_x, g.shift_src_y, g.shift_x2, g.shift_y2, g.shift_block);
    clear_rect(s, 56, 25, 462, 198);
    put_block(s, g.shift_dst_x, g.shift_dst_y, g.shift_block);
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
