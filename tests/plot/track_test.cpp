// The first fix, the track pixel and the marker, and the view shift by one grid square.
#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "plot_fixture.h"

namespace gv::test {
namespace {

using PlotTrack = PlotTest;

TEST_F(PlotTrack, FirstFixRecordCentresCircleTrackPixelAndMarkerOnTheOrigin) {
    first_fix_at(200, 100);
    EXPECT_EQ(g.awaiting_first_fix, 0);
    EXPECT_EQ(g.factors_ready, 1);
    EXPECT_EQ(g.track_ref_lat_s, 35 * 3600.0f);
    EXPECT_EQ(g.track_ref_lon_s, 135 * 3600.0f);
    EXPECT_NEAR(g.px_per_arcsec_lon, 1.293095, 5e-7);
    EXPECT_EQ(backend->beeps, 1);
    // The reference circle, radius 3 across and 1 down at the default aspect, around (200, 100).
    EXPECT_TRUE(pixel_at(s, 203, 100) && pixel_at(s, 197, 100));
    EXPECT_TRUE(pixel_at(s, 200, 99) && pixel_at(s, 200, 101));
    EXPECT_FALSE(pixel_at(s, 200, 100));
    EXPECT_FALSE(pixel_at(s, 200, 102));

    const Screen before = s;
    plot_record(p);
    EXPECT_EQ(g.marker_x, 200);
    EXPECT_EQ(g.marker_y, 100);
    EXPECT_EQ(g.plot_origin_x, 200);  // no view shift
    EXPECT_EQ(g.marker_shown, 1);
    EXPECT_TRUE(marker_drawn_at(200, 100));
    EXPECT_EQ(g.marker_box_x1, 198);
    EXPECT_EQ(g.marker_box_y1, 98);
    EXPECT_EQ(g.marker_box_x2, 202);
    EXPECT_EQ(g.marker_box_y2, 102);
    // The saved background is the box with the circle and the track pixel, before the X.
    ASSERT_EQ(g.marker_background.w, 5);
    ASSERT_EQ(g.marker_background.h, 5);
    for (int dy = 0; dy < 5; ++dy)
        for (int dx = 0; dx < 5; ++dx) {
            const bool track_pixel = dx == 2 && dy == 2;
            EXPECT_EQ(block_pixel(g.marker_background, dx, dy),
                      track_pixel || pixel_at(before, 198 + dx, 98 + dy))
                << dx << "," << dy;
        }
    // Outside the box the circle is as it was.
    EXPECT_TRUE(pixel_at(s, 203, 100) && pixel_at(s, 197, 100));
}

TEST_F(PlotTrack, FirstFixKeepsFactorsThatAreReady) {
    g.plot_scale_km = 1;
    set_position(35 * 3600.0f, 0);
    compute_plot_factors(p);
    g.factors_ready = 1;
    const float lon = g.px_per_arcsec_lon, lat = g.px_per_arcsec_lat;
    g.plot_origin_x = 200;
    g.plot_origin_y = 100;
    set_position(36 * 3600.0f, 135 * 3600.0f);
    take_first_fix(p);
    EXPECT_EQ(g.px_per_arcsec_lon, lon);  // still the 35 N factors
    EXPECT_EQ(g.px_per_arcsec_lat, lat);
    EXPECT_EQ(g.track_ref_lat_s, 36 * 3600.0f);
    EXPECT_EQ(g.plot_origin_x, 200);  // only the reference is set
}

TEST_F(PlotTrack, NextRecordRestoresTheBackgroundUnderTheOldMarker) {
    first_fix_at(200, 100);
    Screen before = s;
    set_pixel(before, 200, 100, 14);  // what the box holds once the first track pixel is set
    plot_record(p);
    set_position(35 * 3600.0f, 135 * 3600.0f + 10);  // 12.9 px east
    plot_record(p);
    EXPECT_EQ(g.marker_x, 213);
    EXPECT_EQ(g.marker_y, 100);
    for (int y = 98; y <= 102; ++y)
        for (int x = 198; x <= 202; ++x) EXPECT_EQ(pixel_at(s, x, y), pixel_at(before, x, y)) << x << "," << y;
    EXPECT_TRUE(pixel_at(s, 200, 100));  // the first track pixel stays
    EXPECT_TRUE(marker_drawn_at(213, 100));
    // And the third record takes that marker away in turn, leaving the second track pixel.
    set_position(35 * 3600.0f, 135 * 3600.0f + 20);
    plot_record(p);
    EXPECT_EQ(g.marker_x, 226);
    EXPECT_TRUE(pixel_at(s, 213, 100));
    EXPECT_FALSE(pixel_at(s, 211, 98));
    EXPECT_FALSE(pixel_at(s, 215, 102));
}

// While no boundary can run anything a marker that stays on its pixel is left as drawn; the
// screen is the same as when every step is taken, record after record, whatever drew over the
// marker in between and wherever the track goes.
TEST_F(PlotTrack, AMarkerLeftWhereItStaysGivesTheSameScreen) {
    struct Move {
        float north_s, east_s;
        bool wipe;  // something draws over the marker before the record
    };
    const Move moves[] = {{0, 0, false}, {0, 0, false}, {0, 10, false}, {0, 10, false}, {0, 10, true},
                          {0, 10, false}, {0, 10.3f, false}, {0.2f, 10.3f, false}, {0, 200, false},
                          {0, 200, false}, {0, 200, false}, {-5, 200, true}, {-5, 200, false}};
    Program other;
    PlotState& og = other.plot;
    set_starting_values(other);
    og = g;  // the same set-up, without a backend
    other.con.screen = s;
    first_fix_at(200, 100);
    og.plot_origin_x = 200, og.plot_origin_y = 100;
    other.fix = p.fix;
    take_first_fix(other);
    p.con.steps_idle_below = 1'000'000;  // quiet: the script waits for more records
    for (const Move& m : moves) {
        for (Program* q : {&p, &other}) {
            q->fix.current_lat_s = 35 * 3600.0f + m.north_s;
            q->fix.current_lon_s = 135 * 3600.0f + m.east_s;
            if (m.wipe) clear_rect(q->con.screen, q->plot.marker_x - 1, q->plot.marker_y - 1, q->plot.marker_x, q->plot.marker_y);
            plot_record(*q);
        }
        EXPECT_EQ(g.marker_x, og.marker_x);
        EXPECT_EQ(g.marker_y, og.marker_y);
        EXPECT_TRUE(s.px == other.con.screen.px) << "after the move to " << m.north_s << ", " << m.east_s;
        EXPECT_TRUE(marker_drawn_at(g.marker_x, g.marker_y));
    }
}

// A seek types the keys of the run again at the boundaries they were taken at: one due at a
// boundary inside the plot is typed there, also while every other boundary has nothing to do.
TEST_F(PlotTrack, AKeyDueInsideThePlotIsTypedAtItsBoundary) {
    first_fix_at(200, 100);
    plot_record(p);  // the marker drawn: the next record finds it where it stays
    p.con.steps_idle_below = 1'000'000;  // quiet: the script waits for more records
    for (long long at : {1, 3, 6, 7}) {
        PlayerState& pl = p.player;
        pl.played = {{PlayedKey::typed_key, pl.steps + at, 0, "x", false}};
        pl.next_played = 0;
        pl.due_step = pl.played.front().step;
        p.con.keys.clear();
        plot_record(p);
        EXPECT_EQ(p.con.keys.size(), at <= 6 ? 1u : 0u) << "the key due at the plot's boundary " << at;
        EXPECT_EQ(pl.steps, pl.played.front().step - at + 6);
    }
}

TEST_F(PlotTrack, NothingIsDrawnOrMovedWhileAnotherViewHasThePlot) {
    first_fix_at(200, 100);
    plot_record(p);
    p.sat.sky_view_on = 1;
    g.marker_shown = 0;  // as the view toggle leaves it
    const Screen before = s;
    set_position(35 * 3600.0f, 135 * 3600.0f + 300);  // far right: would shift
    plot_record(p);
    EXPECT_GT(g.marker_x, 461);  // still converted
    EXPECT_EQ(g.plot_origin_x, 200);  // not re-based
    EXPECT_EQ(g.track_ref_lon_s, 135 * 3600.0f);
    EXPECT_EQ(s.px, before.px);
    EXPECT_EQ(g.marker_shown, 0);
}

// Drives one record with the marker at (x, y): the reference is the current position and the
// origin is that pixel, as after a scale change.
void record_at(Program& p, int x, int y) {
    p.plot.plot_origin_x = static_cast<int16_t>(x);
    p.plot.plot_origin_y = static_cast<int16_t>(y);
    p.plot.track_ref_lat_s = p.fix.current_lat_s;
    p.plot.track_ref_lon_s = p.fix.current_lon_s;
    p.plot.awaiting_first_fix = 0;
    plot_record(p);
}

TEST_F(PlotTrack, ShiftBandEdges) {
    struct Case {
        int x, y, new_x, new_y;
    } cases[] = {
        {58, 100, 58, 100},  {460, 100, 460, 100}, {200, 27, 200, 27},  {200, 196, 200, 196},
        {57, 100, 108, 100}, {461, 100, 410, 100}, {200, 26, 200, 61},  {200, 197, 200, 162},
        {55, 100, 106, 100}, {56, 100, 107, 100},  {463, 199, 412, 164}, {55, 24, 106, 59},
    };
    set_position(35 * 3600.0f, 135 * 3600.0f);
    g.px_per_arcsec_lon = 1.293f;
    g.px_per_arcsec_lat = 1.078f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        g.marker_shown = 0;
        record_at(p, c.x, c.y);
        EXPECT_EQ(g.marker_x, c.new_x);
        EXPECT_EQ(g.marker_y, c.new_y);
        EXPECT_EQ(g.plot_origin_x, c.new_x);
        EXPECT_EQ(g.plot_origin_y, c.new_y);
        EXPECT_TRUE(pixel_at(s, c.new_x, c.new_y));
        EXPECT_TRUE(marker_drawn_at(c.new_x, c.new_y));
    }
}

class StartAtTheLeftFrame : public PlotTest, public testing::WithParamInterface<int> {};

TEST_P(StartAtTheLeftFrame, ShiftsRightAtTheFirstRecord) {
    const int x = GetParam();
    first_fix_at(x, 100);
    plot_record(p);
    EXPECT_EQ(g.marker_x, x + 51);
    EXPECT_EQ(g.plot_origin_x, x + 51);
    EXPECT_TRUE(marker_drawn_at(x + 51, 100));
}

INSTANTIATE_TEST_SUITE_P(PlotTrack, StartAtTheLeftFrame, testing::Values(55, 56, 57));

struct ShiftCase {
    const char* name;
    int x, y;                           // where the marker lands
    int src_x1, src_y1, src_x2, src_y2;  // the block moved
    int dst_x, dst_y;                   // where its top-left goes
    int new_x, new_y;                   // the marker afterwards
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

const ShiftCase shift_cases[] = {
    {"right only", 461, 100, 107, 25, 462, 198, 56, 25, 410, 100},
    {"left only", 57, 100, 56, 25, 411, 198, 107, 25, 108, 100},
    {"top only", 200, 26, 56, 25, 462, 163, 56, 60, 200, 61},
    {"bottom only", 200, 197, 56, 60, 462, 198, 56, 25, 200, 162},
    {"right and top", 461, 26, 107, 25, 462, 163, 56, 60, 410, 61},
    {"right and bottom", 461, 197, 107, 60, 462, 198, 56, 25, 410, 162},
    {"left and top", 57, 26, 56, 25, 411, 163, 107, 60, 108, 61},
    {"left and bottom", 57, 197, 56, 60, 411, 198, 107, 25, 108, 162},
};

class ViewShift : public PlotTest, public testing::WithParamInterface<ShiftCase> {};

TEST_P(ViewShift, CarriesItsBlockAndLeavesTheStripCleared) {
    const ShiftCase& c = GetParam();
    {
        set_position(35 * 3600.0f, 135 * 3600.0f);
        g.px_per_arcsec_lon = 1.293f;
        g.px_per_arcsec_lat = 1.078f;
        // A known scatter of pixels over the interior and its frame, grid included.
        uint32_t seed = 12345;
        for (int y = 24; y <= 199; ++y)
            for (int x = 55; x <= 463; ++x) {
                seed = seed * 1103515245u + 12345u;
                if ((seed >> 16) % 3 == 0) set_pixel(s, x, y, 15);
            }
        const Screen before = s;
        record_at(p, c.x, c.y);

        EXPECT_EQ(g.shift_src_x, c.src_x1);
        EXPECT_EQ(g.shift_src_y, c.src_y1);
        EXPECT_EQ(g.shift_x2, c.src_x2);
        EXPECT_EQ(g.shift_y2, c.src_y2);
        EXPECT_EQ(g.shift_dst_x, c.dst_x);
        EXPECT_EQ(g.shift_dst_y, c.dst_y);
        EXPECT_EQ(g.marker_x, c.new_x);
        EXPECT_EQ(g.marker_y, c.new_y);
        EXPECT_EQ(g.plot_origin_x, c.new_x);
        EXPECT_EQ(g.plot_origin_y, c.new_y);
        EXPECT_EQ(g.shift_dx, 0);
        EXPECT_EQ(g.shift_dy, 0);
        EXPECT_EQ(g.shift_extra_w, 0);
        EXPECT_EQ(g.shift_extra_h, 0);
        EXPECT_EQ(g.grid_colour, 7);
        EXPECT_EQ(g.grid_style, 0xCCCC);
        EXPECT_TRUE(marker_drawn_at(c.new_x, c.new_y));

        // Everything outside the new marker box: the frame, the dotted grid over a background
        // pass, the moved block, and the cleared strip.
        const int w = c.src_x2 - c.src_x1 + 1, h = c.src_y2 - c.src_y1 + 1;
        int wrong = 0;
        for (int y = 24; y <= 199; ++y)
            for (int x = 55; x <= 463; ++x) {
                if (std::abs(x - c.new_x) <= 2 && std::abs(y - c.new_y) <= 2) continue;
                bool want;
                if (x == 55 || x == 463 || y == 24 || y == 199 || on_inner_line(x, y))
                    want = grid_pixel(x, y);
                else if (x >= c.dst_x && x < c.dst_x + w && y >= c.dst_y && y < c.dst_y + h)
                    want = pixel_at(before, x - c.dst_x + c.src_x1, y - c.dst_y + c.src_y1);
                else
                    want = false;
                if (pixel_at(s, x, y) != want && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
        // Outside the plot frame nothing changed.
        for (int y = 0; y < screen_h; ++y)
            for (int x : {0, 54, 464, 639}) EXPECT_EQ(pixel_at(s, x, y), pixel_at(before, x, y));
    }
}

INSTANTIATE_TEST_SUITE_P(PlotTrack, ViewShift, testing::ValuesIn(shift_cases),
                         [](const testing::TestParamInfo<ShiftCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST_F(PlotTrack, JumpOfSeveralSquaresMovesOneSquarePerRecord) {
    first_fix_at(200, 100);
    plot_record(p);
    // 400 px to the right in one record: 309.3 seconds of longitude at 1.293 px per second.
    set_position(35 * 3600.0f, 135 * 3600.0f + 309.3f);
    plot_record(p);
    EXPECT_EQ(g.marker_x, 549);  // 600 moved by one square, still outside the band
    EXPECT_EQ(g.plot_origin_x, 549);
    // No marker is drawn, so there is none to take away: the saved background belongs to the
    // picture before the move and is not put back.
    EXPECT_EQ(g.marker_shown, 0);
    EXPECT_TRUE(pixel_at(s, 549, 100));  // the track pixel falls outside the frame, on the screen
    EXPECT_EQ(g.marker_box_x1, 198);     // the last drawn marker's box is kept
    EXPECT_FALSE(marker_drawn_at(549, 100));

    const int expected[] = {498, 447};
    for (int x : expected) {
        plot_record(p);  // standing still: one more square per record
        EXPECT_EQ(g.marker_x, x);
        EXPECT_EQ(g.plot_origin_x, x);
    }
    EXPECT_TRUE(marker_drawn_at(447, 100));
    EXPECT_EQ(g.marker_box_x1, 445);
    plot_record(p);  // back in the band: no more moves
    EXPECT_EQ(g.marker_x, 447);
}

TEST_F(PlotTrack, TrackPixelOnAGridLineGoesAtTheNextShift) {
    first_fix_at(200, 102);
    plot_record(p);
    auto east_to = [&](int x) { set_position(35 * 3600.0f, 135 * 3600.0f + (x - 200) / g.px_per_arcsec_lon); };
    east_to(208);
    plot_record(p);
    ASSERT_EQ(g.marker_x, 208);
    east_to(300);
    plot_record(p);
    ASSERT_EQ(g.marker_x, 300);
    EXPECT_TRUE(pixel_at(s, 208, 102));  // the track pixel on the line x 208, in a gap of the dots
    EXPECT_TRUE(pixel_at(s, 208, 100));  // a dot of the line, given back with the marker's background
    east_to(470);
    plot_record(p);  // a shift to the left by one square
    ASSERT_EQ(g.marker_x, 470 - 51);
    EXPECT_TRUE(pixel_at(s, 249, 102));   // the point from 300 moved with the picture
    EXPECT_FALSE(pixel_at(s, 157, 102));  // the one from 208 landed on the line x 157 and is wiped
    EXPECT_TRUE(pixel_at(s, 157, 100));   // where the dotted line is drawn again
}

TEST_F(PlotTrack, NoBackgroundIsPutBackBeforeAnyMarkerWasDrawn) {
    // The origin at (0, 0), as a scale change before the first fix leaves it: the first records
    // lie outside the band until the view has moved far enough.
    set_pixel(s, 0, 0, 15);
    first_fix_at(0, 0);
    plot_record(p);
    EXPECT_EQ(g.marker_x, 51);
    EXPECT_EQ(g.marker_y, 35);
    EXPECT_EQ(g.marker_shown, 0);   // outside the band: no marker drawn
    plot_record(p);
    EXPECT_EQ(g.marker_x, 102);
    EXPECT_EQ(g.marker_y, 35);
    EXPECT_TRUE(marker_drawn_at(102, 35));
    EXPECT_TRUE(pixel_at(s, 0, 0));  // no empty marker box was restored over the corner
}

}  // namespace
}  // namespace gv::test
