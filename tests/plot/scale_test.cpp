// The scale change (F3): the prompt, the fresh grid, the factors and the re-base.
#include <cmath>

#include "program/keys.h"
#include "plot_fixture.h"

namespace gv::test {
namespace {

class PlotScale : public PlotTest {
protected:
    // The track plot running at 1 km per square: first fix at (200, 100), marker moved to 213.
    void track_running() {
        first_fix_at(200, 100);
        plot_record(p);
        set_position(35 * 3600.0f, 135 * 3600.0f + 10);
        plot_record(p);
        ASSERT_EQ(g.marker_x, 213);
        backend->beeps = 0;
    }
    void answer(std::initializer_list<const char*> lines) {
        for (const char* l : lines) backend->answers.push_back(std::string(l) + "\r");
    }
};

TEST_F(PlotScale, DoublingTheScaleHalvesTheFactorsAndRebasesAtTheMarker) {
    track_running();
    const float lon = g.px_per_arcsec_lon, lat = g.px_per_arcsec_lat;
    place_cursor(s, 12, 30);
    answer({"2"});
    change_plot_scale(p);

    EXPECT_EQ(g.plot_scale_km, 2.0f);
    EXPECT_FLOAT_EQ(g.px_per_arcsec_lon, lon / 2);
    EXPECT_FLOAT_EQ(g.px_per_arcsec_lat, lat / 2);
    EXPECT_EQ(g.plot_origin_x, 213);
    EXPECT_EQ(g.plot_origin_y, 100);
    EXPECT_EQ(g.track_ref_lon_s, p.fix.current_lon_s);
    EXPECT_EQ(g.track_ref_lat_s, p.fix.current_lat_s);
    EXPECT_EQ(g.marker_shown, 0);
    EXPECT_EQ(g.factors_ready, 0);
    EXPECT_EQ(backend->beeps, 0);
    EXPECT_EQ(cursor_row(s), 12);
    EXPECT_EQ(cursor_col(s), 30);
    EXPECT_EQ(p.keys.mode[3], KeyMode::enabled);

    // A fresh grid with only the reference circle at the old marker: the old track is gone.
    for (int y = 25; y <= 198; ++y)
        for (int x = 56; x <= 462; ++x) {
            const bool circle = std::abs(x - 213) <= 3 && std::abs(y - 100) <= 1;
            if (!circle) {
                ASSERT_EQ(pixel_at(s, x, y), grid_pixel(x, y)) << x << "," << y;
            }
        }
    EXPECT_TRUE(pixel_at(s, 216, 100) && pixel_at(s, 210, 100) && pixel_at(s, 213, 99));
    EXPECT_FALSE(pixel_at(s, 200, 100));

    // Standing still keeps drawing on the circle's centre; the next record puts back nothing.
    plot_record(p);
    EXPECT_EQ(g.marker_x, 213);
    EXPECT_EQ(g.marker_y, 100);
    EXPECT_TRUE(marker_drawn_at(213, 100));
}

TEST_F(PlotScale, AsksAgainWithABeepUntilTheScaleIsPositive) {
    track_running();
    answer({"0", "-3", "", "abc", "5"});
    std::vector<std::string> rows_at_prompt;
    backend->while_waiting = [&] { rows_at_prompt.push_back(row_text(s, 2) + row_text(s, 3)); };
    change_plot_scale(p);
    EXPECT_EQ(g.plot_scale_km, 5.0f);
    EXPECT_EQ(backend->beeps, 4);
    ASSERT_EQ(rows_at_prompt.size(), 5u);
    for (const std::string& rows : rows_at_prompt)
        EXPECT_EQ(rows.substr(0, 58), "Plot SCALE (km/GRID) =" + std::string(36, ' ')) << "no leftovers of the refusals";
}

// The status texts of rows 2 and 3 (a "###.##km/gr" scale field across the strip's edge, row 3
// beyond it): the prompt has the strip's first 58 columns while it waits, a long answer keeps
// to them, and after the prompt, answered or left by Escape, the rows are as they were.
TEST_F(PlotScale, TheStatusRowsAreAsTheyWereAfterThePrompt) {
    struct Case {
        const char* what;
        std::vector<const char*> typed;
        float scale;   // afterwards
        bool fresh_grid;
    } cases[] = {
        {"answered", {"2\r"}, 2, true},
        {"a long answer", {"000000000000000000000000000000000000000000000003\r"}, 3, true},
        {"Escape", {"7\x1b"}, 1, false},
        {"Escape after a refusal", {"0\r", "\x1b"}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p = Program();
        SetUp();
        track_running();
        place_cursor(s, 2, 1);
        write_text(s, "DATE..TIME=14/ 5/10 (SAT) 07:21:44 UTC GL=JO01IJ   1.00km/gr [Writing]");
        place_cursor(s, 3, 1);
        write_text(s, "Position=N51:22:38.6  E  0:43:47.1  Sat.=4-C  Cal.=WGS-84  Angle=353");
        place_cursor(s, 12, 30);
        const Block rows_before = save_block(s, 0, 8, 639, 23);
        const Block plot_before = save_block(s, 56, 25, 462, 198);
        for (const char* t : c.typed) backend->answers.push_back(t);
        std::string last_at_prompt;
        backend->while_waiting = [&] { last_at_prompt = row_text(s, 2); };
        change_plot_scale(p);
        EXPECT_EQ(g.plot_scale_km, c.scale);
        EXPECT_EQ(last_at_prompt.substr(0, 58), "Plot SCALE (km/GRID) =" + std::string(36, ' '));
        EXPECT_EQ(save_block(s, 0, 8, 639, 23).px, rows_before.px) << row_text(s, 2) << "\n" << row_text(s, 3);
        EXPECT_EQ(save_block(s, 56, 25, 462, 198).px != plot_before.px, c.fresh_grid);
        EXPECT_EQ(cursor_row(s), 12);
        EXPECT_EQ(cursor_col(s), 30);
        EXPECT_EQ(p.keys.mode[3], KeyMode::enabled);
    }
}

TEST_F(PlotScale, KeysTypedAheadAreDropped) {
    track_running();
    type_text(p.con, "9\r");
    answer({"3"});
    change_plot_scale(p);
    EXPECT_EQ(g.plot_scale_km, 3.0f);
}

TEST_F(PlotScale, PressOfF3DuringThePromptIsForgotten) {
    on_key(p, 3, change_plot_scale);
    key_enable(p, 3);
    track_running();
    backend->while_waiting = [this] { key_pressed(p, 3); };
    answer({"4"});
    change_plot_scale(p);
    EXPECT_FALSE(p.keys.pending[3]);
    EXPECT_EQ(p.keys.mode[3], KeyMode::enabled);
    EXPECT_TRUE(backend->answers.empty());
}

TEST_F(PlotScale, PauseIsMeasuredFromBeforeThePrompt) {
    track_running();
    backend->seconds_per_answer = 12;
    answer({"", "2"});
    change_plot_scale(p);
    EXPECT_FLOAT_EQ(p.fix.catch_up_count, 24);
}

TEST_F(PlotScale, BeforeTheFirstFixTheCircleAndTheOriginGoToTheCorner) {
    g.plot_origin_x = 200;  // the start position
    g.plot_origin_y = 100;
    set_position(0, 0);  // nothing decoded yet
    answer({"2"});
    change_plot_scale(p);
    EXPECT_EQ(g.plot_origin_x, 0);
    EXPECT_EQ(g.plot_origin_y, 0);
    EXPECT_EQ(g.factors_ready, 0);
    EXPECT_NEAR(g.px_per_arcsec_lon, 1.576843 / 2, 5e-7);  // the equator factors
    EXPECT_TRUE(pixel_at(s, 3, 0) && pixel_at(s, 0, 1));

    // The first fix computes the factors again at its own latitude and circles the corner too.
    set_position(35 * 3600.0f, 135 * 3600.0f);
    take_first_fix(p);
    EXPECT_EQ(g.factors_ready, 1);
    EXPECT_NEAR(g.px_per_arcsec_lon, 1.293095 / 2, 5e-7);
    plot_record(p);  // one square per record towards the frame
    EXPECT_EQ(g.marker_x, 51);
    EXPECT_EQ(g.marker_y, 35);
    plot_record(p);
    EXPECT_EQ(g.marker_x, 102);
    EXPECT_TRUE(marker_drawn_at(102, 35));
}

TEST_F(PlotScale, WithTheSkyViewShowingNothingIsDrawn) {
    track_running();
    p.sat.sky_view_on = 1;
    g.marker_shown = 0;
    fill_box(s, 300, 50, 320, 60, 15);  // something of the sky view
    place_cursor(s, 12, 30);
    const Screen before = s;
    answer({"2"});
    change_plot_scale(p);
    for (int y = 24; y <= 199; ++y)
        for (int x = 0; x < screen_w; ++x) ASSERT_EQ(pixel_at(s, x, y), pixel_at(before, x, y)) << x << "," << y;
    EXPECT_EQ(cursor_row(s), 3);  // where the answer's line end left it
    EXPECT_EQ(cursor_col(s), 1);
    EXPECT_EQ(g.plot_scale_km, 2.0f);  // the factors and the reference still change
    EXPECT_EQ(g.plot_origin_x, 213);
    EXPECT_NEAR(g.px_per_arcsec_lon, 1.293095 / 2, 5e-7);
}

class ExtremeScale : public PlotScale, public testing::WithParamInterface<const char*> {};

TEST_P(ExtremeScale, KeepsThePlotDefined) {
    const std::string scale = GetParam();
    track_running();
    answer({GetParam()});
    if (scale == "1e-50") answer({"1e-30"});  // 0 as a single: refused, asked again
    change_plot_scale(p);
    EXPECT_EQ(backend->beeps, scale == "1e-50" ? 1 : 0);
    EXPECT_GT(g.plot_scale_km, 0);
    EXPECT_TRUE(std::isfinite(g.px_per_arcsec_lon) && std::isfinite(g.px_per_arcsec_lat));
    EXPECT_EQ(g.plot_origin_x, 213);
    // Standing still stays on the circle; moving a little saturates or stays, never undefined.
    plot_record(p);
    EXPECT_EQ(g.marker_x, 213);
    EXPECT_EQ(g.marker_y, 100);
    set_position(35 * 3600.0f + 1, 135 * 3600.0f + 11);
    for (int i = 0; i < 3; ++i) plot_record(p);
    if (scale == "1e-30" || scale == "1e-50") {
        EXPECT_EQ(g.marker_x, 32767 - 3 * 51);
    }
}

INSTANTIATE_TEST_SUITE_P(PlotScale, ExtremeScale, testing::Values("1e-30", "1e30", "1e50", "1e-50"));

TEST_F(PlotScale, RunsAtABoundaryOfTheRecordPlot) {
    on_key(p, 3, change_plot_scale);
    key_enable(p, 3);
    track_running();
    answer({"2"});
    key_pressed(p, 3);
    set_position(35 * 3600.0f, 135 * 3600.0f + 20);
    plot_record(p);  // the handler runs at the first boundary, after the old marker is taken away
    EXPECT_TRUE(backend->answers.empty());
    EXPECT_EQ(g.plot_scale_km, 2.0f);
    EXPECT_EQ(g.plot_origin_x, 213);
    // The handler re-based at the old marker pixel with the position of this record, which the
    // conversion that follows then places there.
    EXPECT_EQ(g.track_ref_lon_s, p.fix.current_lon_s);
    EXPECT_EQ(g.marker_x, 213);
    EXPECT_TRUE(marker_drawn_at(213, 100));
    EXPECT_FALSE(pixel_at(s, 200, 100));  // the old track went with the fresh grid
    set_position(35 * 3600.0f, 135 * 3600.0f + 30);  // 10 seconds on at half the factor: 6.47 px
    plot_record(p);
    EXPECT_EQ(g.marker_x, 219);
    EXPECT_TRUE(marker_drawn_at(219, 100));
    EXPECT_FALSE(pixel_at(s, 211, 98));  // no marker left behind
    EXPECT_TRUE(pixel_at(s, 213, 100));  // the track pixel under it
}

}  // namespace
}  // namespace gv::test
