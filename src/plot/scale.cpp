// The scale change (F3): a new plot scale typed while records keep arriving. The track goes on
// from the marker's pixel at the new scale on a fresh grid.
#include "machine/numbers.h"
#include "display/display.h"
#include "program/keys.h"
#include "plot/plot.h"

namespace gv {

void change_plot_scale(Program& p) {
    PlotState& g = p.plot;
    Screen& s = p.con.screen;
    // 1. Presses of F3 while it runs are forgotten, not queued.
    key_disable(p, 3);
    boundary(p);
    // 2. Before anything is cleared, so the whole pause is counted.
    float start_s = seconds_since_midnight(p.con.clock);
    boundary(p);
    // 3. Given back only when the plot is redrawn.
    int row = cursor_row(s), col = cursor_col(s);
    boundary(p);
    // 4. Keys typed ahead are not taken as the answer.
    while (!read_key_nowait(p.con).empty()) {
    }
    boundary(p);
    // 5. Ask until the answer is a positive number, or Escape leaves the scale as it was. The
    // answer keeps to the cleared strip (the first 58 columns of rows 2 and 3), and after the
    // prompt the strip shows again what it showed, the status texts.
    const Block covered = save_block(s, 0, 8, 463, 23);
    bool entered = false;
    for (;;) {
        clear_rect(s, 0, 8, 463, 23);
        place_cursor(s, 2, 1);
        const std::string prompt = "Plot SCALE (km/GRID) =";
        std::string scale_text;
        entered = read_line_or_escape(p.con, prompt, 58 - static_cast<int>(prompt.size()), scale_text);
        if (!entered) break;
        const float scale_km = to_single(to_number(scale_text));
        // Tested as stored: an answer too small for a single is 0 there and asked again.
        if (scale_km > 0) {
            g.plot_scale_km = scale_km;
            break;
        }
        beep(p.con);
    }
    put_block(s, 0, 8, covered);
    if (!entered) {
        place_cursor(s, row, col);
        measure_pause(p, start_s);
        key_enable(p, 3);
        return;
    }
    boundary(p);
    // 6. The track plot is showing: a fresh grid.
    const bool plot_showing = p.sat.sky_view_on == 0 && p.wp.waypoint_view_on == 0;
    if (plot_showing) {
        clear_rect(s, 56, 25, 462, 198);
        draw_plot_grid(p);
        place_cursor(s, row, col);
        g.marker_shown = 0;  // the saved background belongs to the old picture
    }
    boundary(p);
    // 7. At the latitude of the most recent record.
    g.factors_ready = 0;
    compute_plot_factors(p);
    boundary(p);
    // 8. The view may have changed at the boundaries above.
    if (p.sat.sky_view_on == 0 && p.wp.waypoint_view_on == 0) draw_reference_circle(p, g.marker_x, g.marker_y);
    boundary(p);
    // 9. Re-base at the marker, so the next record continues without a jump.
    g.track_ref_lon_s = p.fix.current_lon_s;
    g.track_ref_lat_s = p.fix.current_lat_s;
    g.plot_origin_x = g.marker_x;
    g.plot_origin_y = g.marker_y;
    boundary(p);
    // 10. The record display catches up for as long as the operator took.
    measure_pause(p, start_s);
    boundary(p);
    // 11.
    key_enable(p, 3);
}

}  // namespace gv
