// The kept track: F8, F9 and F3 wipe the plot, F7 draws every kept position again at the
// current scale and view, with the marker where it is; and the bound on the points kept.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <utility>

#include "machine/console.h"
#include "plot/plot_fixture.h"
#include "satellites/satellites.h"
#include "waypoints/waypoints.h"

namespace gv::test {
namespace {

class KeptTrack : public PlotTest {
protected:
    std::vector<std::pair<float, float>> drive;   // the positions given, in order

    void SetUp() override {
        PlotTest::SetUp();
        p.setup.aspect = 0.47f;
        p.wp.wp_dial_radius = 89;
    }
    // The first fix at (120, 112) and records 3 arc seconds apart to the east and a little north.
    void drive_east(int records) {
        first_fix_at(120, 112);
        for (int i = 0; i < records; ++i) {
            set_position(35 * 3600.0f + i, 135 * 3600.0f + 3.0f * i);
            drive.push_back({p.fix.current_lat_s, p.fix.current_lon_s});
            plot_record(p);
        }
    }
    // Where each position lies with the plot's present reference, origin and factors,
    // computed in double precision.
    std::vector<std::pair<int, int>> expected_pixels() const {
        std::vector<std::pair<int, int>> out;
        for (auto [lat, lon] : drive) {
            const double x = g.plot_origin_x - (double(g.track_ref_lon_s) - lon) * g.px_per_arcsec_lon;
            const double y = g.plot_origin_y + (double(g.track_ref_lat_s) - lat) * g.px_per_arcsec_lat;
            out.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
        }
        return out;
    }
    // A lit pixel at (x, y) or, where the double and single precision transforms may round
    // apart, next to it.
    bool lit_near(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pixel_at(s, x + dx, y + dy)) return true;
        return false;
    }
    int lit_track_pixels() const {
        int n = 0;
        for (auto [x, y] : expected_pixels()) n += pixel_at(s, x, y) && !on_inner_line(x, y);
        return n;
    }
};

// The three ways the plot loses its track, each on a fresh program.
enum class Wipe { sky_view, waypoint_view, scale_change };

class KeptTrackAfter : public KeptTrack, public ::testing::WithParamInterface<Wipe> {
protected:
    void wipe() {
        switch (GetParam()) {
            case Wipe::sky_view:   // F8 on and off
                toggle_sky_view(p);
                toggle_sky_view(p);
                break;
            case Wipe::waypoint_view:   // F9 on and off
                toggle_waypoint_view(p);
                toggle_waypoint_view(p);
                break;
            case Wipe::scale_change:   // F3 to 2 km a square
                backend->answers = {"2\r"};
                change_plot_scale(p);
                break;
        }
    }
};

TEST_P(KeptTrackAfter, F7BringsTheTrackBack) {
    drive_east(40);
    const int16_t mx = g.marker_x, my = g.marker_y;
    wipe();
    EXPECT_LT(lit_track_pixels(), 3) << "the track is gone";
    request_track_redraw(p);
    EXPECT_TRUE(p.track.redraw_due);
    redraw_track(p);
    EXPECT_FALSE(p.track.redraw_due);
    for (auto [x, y] : expected_pixels())
        if (std::abs(x - g.marker_x) > 2 || std::abs(y - g.marker_y) > 2) EXPECT_TRUE(lit_near(x, y)) << x << "," << y;
    EXPECT_GT(lit_track_pixels(), GetParam() == Wipe::scale_change ? 15 : 30);
    // The marker where it is, over the track, and taken away again by the next record.
    EXPECT_EQ(g.marker_x, mx);
    EXPECT_EQ(g.marker_y, my);
    EXPECT_TRUE(marker_drawn_at(g.marker_x, g.marker_y));
    EXPECT_EQ(g.marker_shown, 1);
    set_position(35 * 3600.0f + 45, 135 * 3600.0f + 135);
    plot_record(p);
    EXPECT_FALSE(marker_drawn_at(mx, my)) << "the old marker is taken away";
}

std::string wipe_name(const ::testing::TestParamInfo<Wipe>& info) {
    switch (info.param) {
        case Wipe::sky_view: return "SkyView";
        case Wipe::waypoint_view: return "WaypointView";
        case Wipe::scale_change: return "ScaleChange";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Wipes, KeptTrackAfter, ::testing::Values(Wipe::sky_view, Wipe::waypoint_view, Wipe::scale_change),
                         wipe_name);

TEST_F(KeptTrack, F7DrawsNothingWhileAViewHasThePlotArea) {
    drive_east(10);
    toggle_waypoint_view(p);
    const Block before = save_block(s, 0, 0, 639, 199);
    request_track_redraw(p);
    redraw_track(p);
    EXPECT_EQ(save_block(s, 0, 0, 639, 199).px, before.px);
    EXPECT_FALSE(p.track.redraw_due) << "the press is not kept for later";
}

TEST_F(KeptTrack, F7BeforeTheFirstFixDrawsNoMarker) {
    const Block before = save_block(s, 0, 0, 639, 199);
    redraw_track(p);
    EXPECT_EQ(save_block(s, 0, 0, 639, 199).px, before.px);
    EXPECT_EQ(g.marker_shown, 0);
}

TEST_F(KeptTrack, PointsOutsideThePlotAreaAreNotDrawn) {
    drive_east(10);
    // A reference far from the kept points puts them all outside the frame.
    g.track_ref_lon_s += 3600;
    const Block before = save_block(s, 0, 0, 639, 199);
    g.marker_shown = 0;
    redraw_track(p);
    Block after = save_block(s, 0, 0, 639, 199);
    // Only the marker box may differ.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x)
            if (std::abs(x - g.marker_x) > 2 || std::abs(y - g.marker_y) > 2)
                EXPECT_EQ(block_pixel(after, x, y), block_pixel(before, x, y)) << x << "," << y;
}

TEST_F(KeptTrack, PastTheLimitTheOldestHalfIsThinnedAndTheNoteSaysSo) {
    p.track.limit = 8;
    first_fix_at(120, 112);
    for (int i = 0; i < 20; ++i) {
        set_position(35 * 3600.0f, 135 * 3600.0f + i);
        plot_record(p);
        EXPECT_LE(p.track.points.size(), 8u);
    }
    // The newest points are all there, in order; the oldest thinned evenly.
    const auto& pts = p.track.points;
    ASSERT_GE(pts.size(), 4u);
    for (size_t i = 1; i < pts.size(); ++i) EXPECT_LT(pts[i - 1].lon_s, pts[i].lon_s);
    EXPECT_EQ(pts.back().lon_s, 135 * 3600.0f + 19);
    EXPECT_EQ(pts[pts.size() - 2].lon_s, 135 * 3600.0f + 18);
    EXPECT_GT(p.track.thinned, 0);
    EXPECT_NE(window_title(p.con).find("oldest thinned"), std::string::npos) << window_title(p.con);
}

// A seek back leaves the points of the run it left beyond the length it goes on from: the run
// keeps its points over them, and a thinning keeps only its own.
TEST_F(KeptTrack, PointsPastTheLengthAreKeptOverAndNeverThinned) {
    p.track.limit = 8;
    first_fix_at(120, 112);
    for (int i = 0; i < 6; ++i) {
        set_position(35 * 3600.0f, 135 * 3600.0f + i);
        plot_record(p);
    }
    ASSERT_EQ(p.track.length, 6u);
    p.track.length = 2;  // as a seek back to the third point leaves it
    set_position(35 * 3600.0f, 135 * 3600.0f + 100);
    plot_record(p);
    ASSERT_EQ(p.track.length, 3u);
    EXPECT_EQ(p.track.points.size(), 6u);
    EXPECT_EQ(p.track.points[2].lon_s, 135 * 3600.0f + 100);
    for (int i = 0; i < 5; ++i) {
        set_position(35 * 3600.0f, 135 * 3600.0f + 200 + i);
        plot_record(p);
    }
    // Eight of its own: the ninth thins them, and nothing of the run left comes back.
    set_position(35 * 3600.0f, 135 * 3600.0f + 300);
    plot_record(p);
    EXPECT_EQ(p.track.thinned, 1);
    EXPECT_EQ(p.track.length, p.track.points.size());
    EXPECT_EQ(p.track.points.back().lon_s, 135 * 3600.0f + 300);
    for (size_t i = 0; i < p.track.length; ++i)
        for (int old = 3; old < 6; ++old) EXPECT_NE(p.track.points[i].lon_s, 135 * 3600.0f + old);
}

}  // namespace
}  // namespace gv::test
