// The 16-bit and single-precision edges, through the whole program: the record turn after
// set-up, fed from a replay file, the start-up and F3 scale prompts answered by a script, and
// the environment. Values beyond a 16-bit variable saturate, values beyond a single stay
// finite, and nothing wraps round onto the screen.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "host/backends.h"
#include "display/display.h"
#include "display/sample_record.h"
#include "frame/frame.h"
#include "plot/plot.h"
#include "receiver/receiver.h"
#include "waypoints/temp_dir.h"
#include "waypoints/waypoints.h"

namespace gv {
namespace {

using gvtest::TempDir;

// GPS and ASP as a test sets them, unset again afterwards.
struct Environment {
    Environment() {
        unsetenv("GPS");
        unsetenv("ASP");
    }
    ~Environment() {
        unsetenv("GPS");
        unsetenv("ASP");
    }
};

// A record of the sample with its position in tenths of arc seconds.
std::string record_at(long lat_tenths, long lon_tenths, int sats = 4) {
    char lat[32], lon[32];
    std::snprintf(lat, sizeof lat, "N%02ld%02ld%03ld", lat_tenths / 36000, lat_tenths / 600 % 60, lat_tenths % 600);
    std::snprintf(lon, sizeof lon, "E%03ld%02ld%03ld", lon_tenths / 36000, lon_tenths / 600 % 60, lon_tenths % 600);
    std::string line = test::with_field(3, lat);
    line.replace(27, 9, lon);
    line[61] = static_cast<char>('0' + sats);
    return line;
}

constexpr long home_lat = 35 * 36000 + 39 * 600 + 291, home_lon = 139 * 36000 + 44 * 600 + 288;

// The program as set-up leaves it in file mode, with the replay file on channel 1; turn()
// is one pass of the main loop.
class WholeTurn : public ::testing::Test {
protected:
    Environment env;
    TempDir dir;
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;
    Screen& s = p.con.screen;

    void set_up(float scale_km, const std::string& log) {
        gvtest::write_file(dir.file("drive.log"), log);
        set_graphics_mode(s);
        set_starting_values(p);
        p.setup.input_file_name = dir.file("drive.log");
        p.setup.start_x = 259;
        p.setup.start_y = 112;
        p.plot.plot_scale_km = scale_km;
        draw_fixed_screen(p);
        open_channels(p);
        p.plot.plot_origin_x = p.setup.start_x;
        p.plot.plot_origin_y = p.setup.start_y;
    }
    void TearDown() override { close_all(p.con); }
    void turn() {
        read_record(p);
        display_record(p);
    }
    // Pixels of the column band x1..x2 in rows y1..y2 that are set.
    int ink(int x1, int y1, int x2, int y2) const {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += pixel_at(s, x, y);
        return n;
    }
};

// A line beyond line_limit is cut there: its first MiB is the line (a record when it starts
// like one), the rest is dropped, and the line after it is read as usual.
TEST_F(WholeTurn, ALineBeyondTheLimitKeepsItsFirstMebibyte) {
    std::string huge = test::sample_line() + std::string(3 * line_limit, '7');
    set_up(10, huge + "\r\n" + test::with_field(5, "  123") + "\r\n");
    turn();
    EXPECT_EQ(p.rec.record_line.size(), line_limit);
    EXPECT_EQ(p.rec.record_line, huge.substr(0, line_limit));
    EXPECT_EQ(p.fix.height_m, -25);
    turn();
    EXPECT_EQ(p.rec.record_line, test::with_field(5, "  123"));
    EXPECT_EQ(p.fix.height_m, 123);
}

struct HeightCase {
    const char* field;  // five characters, as the record has them
    int16_t height_m;
    int16_t mark_y;     // where the height marker would go: off the screen for these
};

TEST_F(WholeTurn, HeightsBeyondSixteenBitsSaturateAndDrawNoMarker) {
    const HeightCase cases[] = {
        {"99999", 32767, -2422},   // 32767 + 800 saturates, 12.5 m per pixel above row 199
        {"9e999", 32767, -2422},   // beyond a single: the largest single, then 32767
        {"-9999", -9999, 935},
        {"-9e99", -32768, 2756},
        {"nan  ", 0, 135},         // no number: 0 m, the marker on its row
    };
    std::string log;
    for (const HeightCase& c : cases) log += test::with_field(5, c.field) + "\r\n";
    set_up(10, log);
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.field);
        turn();
        EXPECT_EQ(p.fix.height_m, c.height_m);
        EXPECT_EQ(p.ind.height_mark_y, c.mark_y);
        EXPECT_EQ(row_text(s, 5).substr(59, 5), c.field);
        // Inside the height gauge only an on-screen marker leaves a line.
        EXPECT_EQ(ink(469, 41, 492, 198), c.mark_y <= 198 && c.mark_y >= 41 ? 24 : 0);
    }
}

// A scale so small that any movement is beyond every 16-bit pixel: the marker saturates on
// the side the fix went, never wraps to the other, and the view shifts bring it back one
// grid square per record.
TEST_F(WholeTurn, FarJumpsSaturateOnTheirOwnSideAndWalkBack) {
    std::string log = record_at(home_lat, home_lon) + "\r\n" + record_at(home_lat + 1, home_lon + 1) + "\r\n";
    const int still = 1000;  // the y axis needs 936 squares of 35 pixels
    for (int k = 0; k < still; ++k) log += record_at(home_lat + 1, home_lon + 1) + "\r\n";
    log += record_at(home_lat - 1, home_lon - 1) + "\r\n";
    set_up(1e-30f, log);
    turn();  // the first fix, on the start position
    EXPECT_EQ(p.plot.marker_x, 259);
    EXPECT_GT(p.plot.px_per_arcsec_lon, 1e29f);
    const Screen gauges_before = s;

    turn();  // a tenth of a second north-east: beyond 32767 east and north, one square back
    EXPECT_EQ(p.plot.marker_x, 32767 - 51);
    EXPECT_EQ(p.plot.marker_y, -32768 + 35);
    int x = p.plot.marker_x, y = p.plot.marker_y, in_band = 0;
    for (int k = 0; k < still; ++k) {
        turn();  // standing still: one more square per record, on each axis until in its band
        if (x > 460) x -= 51;
        if (y < 27) y += 35;
        ASSERT_EQ(p.plot.marker_x, x) << "record " << k;
        ASSERT_EQ(p.plot.marker_y, y) << "record " << k;
        if (x <= 460 && y >= 27 && in_band == 0) in_band = k + 1;
    }
    ASSERT_GT(in_band, 0);
    EXPECT_GE(p.plot.marker_x, 58);
    EXPECT_EQ(p.plot.marker_box_x1, p.plot.marker_x - 2) << "back in the band, the marker is drawn";
    turn();  // a tenth of a second south-west of the start: the other ends of the range
    EXPECT_EQ(p.plot.marker_x, -32768 + 51);
    EXPECT_EQ(p.plot.marker_y, 32767 - 35);
    // Nothing landed on the gauges beside the plot while the marker was far away.
    for (int yy = 24; yy < screen_h; ++yy)
        for (int xx : {20, 25, 30, 50, 468, 480, 493, 498})
            ASSERT_EQ(pixel_at(s, xx, yy), pixel_at(gauges_before, xx, yy)) << xx << "," << yy;
}

// The answers at the start-up scale prompt and at F3, through the program itself: a script
// answers the prompts of a replay of a short drive, ends it with E at the end of the input.
class ScaleAnswer : public ::testing::Test {
protected:
    Environment env;
    TempDir dir;
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;

    void TearDown() override { close_all(p.con); }
    int run(const std::string& startup_scale, const std::string& f3_answers = "") {
        std::string log;
        for (int k = 0; k < 6; ++k) log += record_at(home_lat + 10 * k, home_lon + 15 * k) + "\r\n";
        gvtest::write_file(dir.file("drive.log"), log);
        std::string script = "wait prompt\nline 0\nwait prompt\nline drive.log\nwait prompt\nline 259,112\n"
                             "wait prompt\nline 0\nwait prompt\nline " + startup_scale + "\n";
        if (!f3_answers.empty()) script += "wait records 2\nkey F3\n" + f3_answers;
        script += "wait records 6\nkey e\n";
        gvtest::write_file(dir.file("script"), script);
        gvtest::InDir in(dir.path);
        p.con.options.headless = true;
        p.con.options.script = "script";
        p.con.options.snap_dir = dir.path;
        p.con.backend = make_headless_backend(p.con);
        try {
            startup(p);
        } catch (const EndProgram& e) {
            p.con.backend.reset();
            return e.status;
        }
        return -1;
    }
    bool factors_finite() const {
        return std::isfinite(p.plot.px_per_arcsec_lon) && std::isfinite(p.plot.px_per_arcsec_lat) &&
               p.plot.px_per_arcsec_lon > 0 && p.plot.px_per_arcsec_lat > 0;
    }
};

struct ScaleCase {
    const char* typed;      // the script's answer lines, each ended by Enter
    float scale_km;         // as stored
    int16_t last_marker_x;  // after six records 1.5 seconds of longitude apart
};

class StartupScale : public ScaleAnswer, public ::testing::WithParamInterface<ScaleCase> {};
class F3Scale : public ScaleAnswer, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(StartupScale, AnyPositiveSingleIsTakenAndThePlotStaysDefined) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(run(c.typed), 0);
    EXPECT_EQ(p.plot.plot_scale_km, c.scale_km);
    EXPECT_TRUE(factors_finite());
    EXPECT_EQ(p.con.records_displayed, 6);
    EXPECT_EQ(p.plot.marker_x, c.last_marker_x);
}

// At 1e-30 km every record is a jump beyond 32767 pixels east, saturated and moved back one
// square; at 1e30 nothing moves; at 1 km 1.28 pixels per second of longitude. 1e39 is beyond a
// single: the number reads as the largest one, which is accepted.
INSTANTIATE_TEST_SUITE_P(ScaleAnswer, StartupScale,
                         ::testing::Values(ScaleCase{"1e-30", 1e-30f, 32767 - 51},
                                           ScaleCase{"1e30", 1e30f, 259},
                                           ScaleCase{"1e39", FLT_MAX, 259},
                                           // 0 as a single: asked again
                                           ScaleCase{"1e-50\nwait prompt\nline 1", 1.0f, 269}));

TEST_P(F3Scale, TheSameAnswersKeepTheTrackDefined) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(run("1", std::string("wait prompt\nline ") + c.typed + "\n"), 0);
    EXPECT_EQ(p.plot.plot_scale_km, c.scale_km);
    EXPECT_TRUE(factors_finite());
    EXPECT_EQ(p.con.records_displayed, 6);
    EXPECT_EQ(p.plot.marker_x, c.last_marker_x);
}

// F3 after the second record, at 261 on the 1 km scale; the track goes on from there.
INSTANTIATE_TEST_SUITE_P(ScaleAnswer, F3Scale,
                         ::testing::Values(ScaleCase{"1e-30", 1e-30f, 32767 - 51},
                                           ScaleCase{"1e30", 1e30f, 261},
                                           // four records of 1.5 seconds at 0.64 pixels each
                                           ScaleCase{"1e-50\nwait prompt\nline 2", 2.0f, 265}));

struct AspectCase {
    const char* asp;
    float aspect;
    int16_t needle_len_x, dial_radius, wp_needle_len_x, wp_dial_radius;
};

// ASP is read with to_number: no NaN or infinity can come out of it, and a value beyond a
// single is the largest one, which draws the dials as vertical lines.
TEST(EnvironmentEdges, AspectTextsBeyondEveryRangeGiveDefinedDials) {
    const AspectCase cases[] = {
        {"nan", 0.47f, 28, 32, 80, 89},
        {"inf", 0.47f, 28, 32, 80, 89},
        {"-inf", 0.47f, 28, 32, 80, 89},
        {"1e999", 3.4e38f, 0, 15, 0, 42},
        {"-1e999", 0.47f, 28, 32, 80, 89},
        {"1e-999", 0.47f, 28, 32, 80, 89},
        {"0.4700001", 0.4700001f, 28, 32, 80, 89},
    };
    Environment env;
    for (const AspectCase& c : cases) {
        SCOPED_TRACE(c.asp);
        setenv("ASP", c.asp, 1);
        auto prog = std::make_unique<Program>();
        Program& p = *prog;
        set_graphics_mode(p.con.screen);
        set_starting_values(p);
        EXPECT_EQ(p.setup.aspect, c.aspect);
        EXPECT_EQ(p.wp.wp_needle_len_x, c.wp_needle_len_x);
        EXPECT_EQ(p.wp.wp_dial_radius, c.wp_dial_radius);
        draw_fixed_screen(p);
        EXPECT_EQ(p.ind.heading_needle_len_x, c.needle_len_x);
        EXPECT_EQ(p.ind.heading_dial_radius, c.dial_radius);
        // The top and bottom of the heading dial are always drawn.
        const int16_t ry = static_cast<int16_t>(c.aspect > 1 ? c.dial_radius : std::floor(c.dial_radius * c.aspect + 0.5));
        EXPECT_TRUE(pixel_at(p.con.screen, 602, 23 - ry));
        EXPECT_TRUE(pixel_at(p.con.screen, 602, 23 + ry));
        p.fix.heading_deg = 90;
        show_heading_needle(p);
        EXPECT_EQ(p.ind.needle_tip_x, 602 + c.needle_len_x);
        draw_waypoint_frame(p);
    }
}

}  // namespace
}  // namespace gv
