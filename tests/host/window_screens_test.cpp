// The window on common screens, with and without a window manager (Xvfb, openbox): the first
// window lies on the screen, the picture is 4:3 and even at a table of window sizes, read back
// from a picture of the X screen, and F11 twice comes back to the same layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/backends.h"
#include "host/window_status.h"
#include "host/window_support.h"
#include "program/program.h"
#include "support/run_gpsview.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using gv_test::Box;
using gv_test::Geometry;
using gv_test::Shot;

struct Screen {
    int w, h;
    bool wm;
};

std::string name_of(const Screen& s) {
    return std::to_string(s.w) + "x" + std::to_string(s.h) + (s.wm ? "_openbox" : "_bare");
}

// Screen columns 8..631 alternate in rows 60..99, screen rows 110..189 alternate in columns
// 20..59, and a box frames the whole picture.
constexpr int stripes_x0 = 8, stripes_x1 = 631, stripes_y = 80;
constexpr int bars_y0 = 110, bars_y1 = 189, bars_x = 40;

void draw_pattern(gv::Screen& s) {
    gv::draw_box(s, 0, 0, 639, 199, 15);
    for (int y = 60; y <= 99; ++y)
        for (int x = stripes_x0; x <= stripes_x1; x += 2) gv::set_pixel(s, x, y, 15);
    for (int y = bars_y0; y <= bars_y1; y += 2) gv::draw_line(s, 20, y, 59, y, 15);
    gv::place_cursor(s, 3, 10);
    gv::write_text(s, "UTC DATE 12:34:56 ----- the quick brown fox");
}

// The lengths of the runs of lit and dark pixels along a line, without the first and the
// last (cut by the ends).
std::vector<int> runs(const std::function<bool(int)>& lit, int from, int to) {
    std::vector<int> out;
    int start = from;
    for (int i = from + 1; i <= to; ++i)
        if (i == to || lit(i) != lit(start)) {
            out.push_back(i - start);
            start = i;
        }
    if (out.size() >= 2) {
        out.erase(out.begin());
        out.pop_back();
    }
    return out;
}

void expect_even(const std::vector<int>& r, size_t expected, const char* what) {
    ASSERT_GE(r.size(), expected) << what;
    int lo = *std::min_element(r.begin(), r.end()), hi = *std::max_element(r.begin(), r.end());
    EXPECT_LE(hi - lo, 1) << what << ": runs from " << lo << " to " << hi;
}

class WindowOnScreen : public ::testing::TestWithParam<Screen> {
protected:
    gv_test::XServer x;
    gv::Program p;
    gv::Console& con = p.con;
    std::string id;
    std::string shot_path;

    void SetUp() override {
        const Screen& s = GetParam();
        std::string error = x.start(s.w, s.h, s.wm);
        if (error == "no Xvfb" || error == "no openbox") GTEST_SKIP() << error;
        ASSERT_EQ(error, "");
        shot_path = gvtest::make_temp_dir("screen") + "/shot.ppm";
        gv::set_graphics_mode(con.screen);
        draw_pattern(con.screen);
        con.backend = gv_test::open_window(con);
        ASSERT_TRUE(con.backend);
        con.backend->flush(con);
        id = gv_test::find_window("gpsview");
        ASSERT_NE(id, "");
    }
    void TearDown() override {
        con.backend.reset();
        x.stop();
        if (!shot_path.empty()) gvtest::remove_tree(fs::path(shot_path).parent_path().string());
    }

    void pump_for(int ms) {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) con.backend->wait(con, {}, 10);
    }
    // Pumps until the window has the size, at most 10 seconds.
    bool settle_at(int w, int h, Geometry& g) {
        auto until = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            pump_for(50);
            if (gv_test::window_geometry(id, g) && g.w == w && g.h == h) break;
            if (Clock::now() > until) return false;
        }
        pump_for(100);  // the picture follows within a frame
        return true;
    }

    // The picture in the window: where the layout puts it, every column and row as wide
    // as every other within one physical pixel. Gives its box.
    Box expect_sharp_picture(const Geometry& g, const std::string& keep_as) {
        Shot shot;
        EXPECT_TRUE(gv_test::capture_screen(shot_path, shot));
        if (shot.w == 0) return Box{};
        if (const char* dir = std::getenv("GV_PICTURES"))
            gv_test::shell("convert " + shot_path + " " + std::string(dir) + "/" + keep_as + ".png");
        Box b = gv_test::bright_box(shot, 0, Box{g.x, g.y, g.w, g.h});
        EXPECT_GE(b.x, g.x);
        EXPECT_GE(b.y, g.y);
        EXPECT_LE(b.x + b.w, g.x + g.w);
        EXPECT_LE(b.y + b.h, g.y + g.h);
        // Where the layout puts it, above the status line (its shape and place at every size
        // are the layout's own tests, tests/host/window_status_test.cpp).
        const gv::PictureLayout l = gv::lay_out_window(g.w, g.h, false).picture;
        EXPECT_LE(std::abs(b.x - (g.x + l.x)), 1);
        EXPECT_LE(std::abs(b.y - (g.y + l.y)), 1);
        EXPECT_LE(std::abs(b.w - l.w), 1) << b.w << "x" << b.h;
        EXPECT_LE(std::abs(b.h - l.h), 1) << b.w << "x" << b.h;
        auto px = [&](double sx) { return b.x + static_cast<int>(sx * b.w / gv::screen_w); };
        auto py = [&](double sy) { return b.y + static_cast<int>(sy * b.h / gv::screen_h); };
        const int row = py(stripes_y + 0.5), col = px(bars_x + 0.5);
        // From a dark screen pixel before the pattern to one after it: where px() lands a
        // physical pixel short of the pattern's edge, only a dark run is cut.
        expect_even(runs([&](int i) { return shot.lit(i, row); }, px(stripes_x0 - 1), px(stripes_x1 + 2)),
                    stripes_x1 - stripes_x0 - 1, "columns");
        expect_even(runs([&](int i) { return shot.lit(col, i); }, py(bars_y0 - 1), py(bars_y1 + 2)),
                    bars_y1 - bars_y0 - 1, "rows");
        return b;
    }
};

TEST_P(WindowOnScreen, FitsTheScreenAndStaysSharpAtEverySize) {
    const Screen& s = GetParam();
    const std::string name = name_of(s);
    // The first window: on the screen with its frame, 4:3, and as large as the screen allows.
    Geometry g;
    ASSERT_TRUE(gv_test::window_geometry(id, g));
    const int frame_x = g.x - g.left, frame_y = g.y - g.top;
    const int frame_w = g.w + g.left + g.right, frame_h = g.h + g.top + g.bottom;
    EXPECT_GE(frame_x, 0);
    EXPECT_GE(frame_y, 0);
    EXPECT_LE(frame_x + frame_w, s.w);
    EXPECT_LE(frame_y + frame_h, s.h);
    EXPECT_EQ(s.wm, g.top > 0) << "a window manager frames the window";
    EXPECT_LE(std::abs(g.w * 3 - g.h * 4), 4) << g.w << "x" << g.h;
    EXPECT_TRUE(g.w == 1600 || frame_h > s.h - 4 || frame_w > s.w - 5) << g.w << "x" << g.h;
    EXPECT_LE(g.w, 1600);
    EXPECT_GE(g.w, 640);
    EXPECT_GE(g.h, 480);
    pump_for(100);
    expect_sharp_picture(g, name + "_first");

    // A table of window sizes that fit this screen.
    const Screen sizes[] = {{640, 480, false}, {700, 560, false}, {800, 600, false}, {1000, 700, false},
                            {1100, 900, false}, {1366, 700, false}, {1500, 1100, false}};
    for (const Screen& z : sizes) {
        if (z.w + g.left + g.right > s.w || z.h + g.top + g.bottom > s.h) continue;
        SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
        ASSERT_NE(gv_test::shell("xdotool windowsize " + id + " " + std::to_string(z.w) + " " + std::to_string(z.h) +
                                 " && echo ok"),
                  "");
        ASSERT_TRUE(settle_at(z.w, z.h, g));
        expect_sharp_picture(g, name + "_" + std::to_string(z.w) + "x" + std::to_string(z.h));
    }

    // F11 fills the screen with the picture laid out for it; F11 again gives back the window
    // and its layout.
    Box before = expect_sharp_picture(g, name + "_before_f11");
    Geometry windowed = g;
    ASSERT_NE(gv_test::shell("xdotool windowfocus --sync " + id + " key F11 && echo ok"), "");
    ASSERT_TRUE(settle_at(s.w, s.h, g)) << g.w << "x" << g.h;
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    expect_sharp_picture(g, name + "_full_screen");
    ASSERT_NE(gv_test::shell("xdotool key F11 && echo ok"), "");
    ASSERT_TRUE(settle_at(windowed.w, windowed.h, g));
    EXPECT_EQ(g.x, windowed.x);
    EXPECT_EQ(g.y, windowed.y);
    Box after = expect_sharp_picture(g, name + "_after_f11");
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.w, before.w);
    EXPECT_EQ(after.h, before.h);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowOnScreen,
                         ::testing::Values(Screen{1366, 768, false}, Screen{1366, 768, true},
                                           Screen{1600, 1200, false}, Screen{1600, 1200, true},
                                           Screen{800, 600, false}, Screen{800, 600, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return name_of(info.param); });

}  // namespace
