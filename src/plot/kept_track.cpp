// The kept track: every plotted position, and the F7 redraw of all of them at the current
// scale and view. The picture itself loses the track at F3, F8 and F9; this list does not.
#include "machine/numbers.h"
#include "plot/plot.h"
#include "program/hemisphere.h"

namespace gv {

namespace {

// The oldest half down to every second point: the recent track stays whole, the old one
// keeps its shape at half the density.
void thin_track(Program& p) {
    TrackState& t = p.track;
    const size_t half = t.points.size() / 2;
    size_t out = 0;
    for (size_t i = 0; i < half; i += 2) t.points[out++] = t.points[i];
    for (size_t i = half; i < t.points.size(); ++i) t.points[out++] = t.points[i];
    t.points.resize(out);
    t.length = out;
    ++t.thinned;
    set_title_part(p.con, TitlePart::note,
                   "track past " + std::to_string(t.limit) + " points: oldest thinned (" + std::to_string(t.thinned) + "x)");
}

}  // namespace

void keep_track_point(Program& p) {
    TrackState& t = p.track;
    if (t.length >= t.limit) thin_track(p);
    // Room for all of them at once: growing by doubling would copy the list and hold two of
    // it for a moment, and the pages are only taken as the points fill them.
    if (t.points.capacity() < t.limit) t.points.reserve(t.limit);
    const TrackState::Point point{p.fix.current_lat_s, p.fix.current_lon_s};
    if (t.length < t.points.size())
        t.points[t.length] = point;
    else
        t.points.push_back(point);
    ++t.length;
}

void request_track_redraw(Program& p) { p.track.redraw_due = true; }

void redraw_track(Program& p) {
    PlotState& g = p.plot;
    Screen& s = p.con.screen;
    p.track.redraw_due = false;
    if (p.sat.sky_view_on == 1 || p.wp.waypoint_view_on == 1) return;
    // The marker comes off first, so the points under it are drawn into the picture and the
    // marker is put back over them.
    if (g.marker_shown != 0 && g.marker_background.w > 0) {
        clear_rect(s, g.marker_box_x1, g.marker_box_y1, g.marker_box_x2, g.marker_box_y2);
        put_block(s, g.marker_box_x1, g.marker_box_y1, g.marker_background);
    }
    // The transform of every record, from the present reference; points outside the plot
    // interior are left out, so the frame and the gauges stay whole.
    for (size_t i = 0; i < p.track.length; ++i) {
        const TrackState::Point& pt = p.track.points[i];
        const float east_px = lon_difference_s(g.track_ref_lon_s, pt.lon_s) * g.px_per_arcsec_lon;
        const float south_px = (g.track_ref_lat_s - pt.lat_s) * g.px_per_arcsec_lat;
        const int16_t x = sat16(static_cast<float>(g.plot_origin_x) - east_px);
        const int16_t y = sat16(static_cast<float>(g.plot_origin_y) + south_px);
        if (x >= 56 && x <= 462 && y >= 25 && y <= 198) set_pixel(s, x, y, 14);
    }
    if (p.plot.awaiting_first_fix == 0) {
        g.marker_shown = 1;
        draw_marker(p);
    }
}

}  // namespace gv
