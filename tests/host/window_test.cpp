// The window backend under a real X server (Xvfb, 1600 x 1200, no window manager): what the
// window shows, the keys it delivers, the text cursor, the progress bar, F12 and closing the
// window. The test drives the window from outside with xdotool and looks at the X screen with
// ImageMagick's import.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/backends.h"
#include "host/snapshot.h"
#include "host/window_picture.h"
#include "host/window_status.h"
#include "host/window_support.h"
#include "program/program.h"
#include "support/run_gpsview.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using gv_test::Shot;

std::string file_bytes(const fs::path& p) { return gvtest::read_file(p.string()); }

class SdlWindow : public ::testing::Test {
protected:
    static inline gv_test::XServer* x = nullptr;
    static inline std::string x_error;

    static void SetUpTestSuite() {
        x = new gv_test::XServer;
        x_error = x->start(1600, 1200, false);
    }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }

    gv::Program p;
    gv::Console& con = p.con;
    fs::path dir, old_cwd;
    std::string window_id;
    gv_test::Geometry geometry;  // the window's, at the last capture

    void SetUp() override {
        if (x_error == "no Xvfb") GTEST_SKIP() << "no Xvfb";
        ASSERT_EQ(x_error, "");
        char tmpl[] = "/tmp/gv-window-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        old_cwd = fs::current_path();
        fs::current_path(dir);  // F12 writes into the current directory
        gv::set_graphics_mode(con.screen);
        con.backend = gv_test::open_window(con);
        ASSERT_TRUE(con.backend) << "no window on " << x->display();
        con.backend->flush(con);
        window_id = gv_test::find_window("gpsview");
        ASSERT_FALSE(window_id.empty()) << "the window is not to be found";
    }

    void TearDown() override {
        con.backend.reset();
        if (!old_cwd.empty()) fs::current_path(old_cwd);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Lets the window take its events until done() or 10 seconds have passed.
    bool pump_until(const std::function<bool()>& done) {
        auto until = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (Clock::now() > until) return false;
            con.backend->wait(con, {}, 20);
        }
        return true;
    }
    void pump_for(int ms) {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) con.backend->wait(con, {}, 10);
    }

    void draw_test_picture() {
        gv::Screen& s = con.screen;
        gv::place_cursor(s, 1, 1);
        gv::write_text(s, "gpsview window test 0123456789 !\"#$%&'()*+,-./:;<=>?@ ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        gv::place_cursor(s, 25, 60);
        gv::write_text(s, "bottom right corner!");
        gv::draw_line(s, 0, 199, 639, 20, 15);
        gv::draw_line(s, 10, 30, 600, 30, 7, 0xCCCC);
        gv::draw_circle(s, 320, 110, 60, 15, gv::default_aspect);
        gv::fill_box(s, 500, 120, 539, 139, 15);
        gv::set_pixel(s, 0, 0, 15);
        gv::set_pixel(s, 639, 199, 15);
        gv::set_pixel(s, 1, 198, 15);
    }

    bool capture(Shot& shot) {
        return gv_test::capture_screen((dir / "shot.ppm").string(), shot) &&
               gv_test::window_geometry(window_id, geometry);
    }

    // The physical pixel that shows screen pixel (x, y) in the window, as the eye sees it.
    struct Place {
        int x, y;
    };
    Place centre_of(const gv::PictureLayout& l, const gv::PictureScaler& s, int x, int y) const {
        gv::Span xs = gv::physical_span(s.cols, x, x, false), ys = gv::physical_span(s.rows, y, y, false);
        return Place{geometry.x + l.x + (xs.first + xs.end - 1) / 2, geometry.y + l.y + (ys.first + ys.end - 1) / 2};
    }

    // Captures the screen and compares the picture, at the centre of every screen pixel, with
    // the screen; the window around the picture must be black, but for the bar and the status line.
    void expect_window_shows_screen(bool bar = false) {
        Shot shot;
        ASSERT_TRUE(capture(shot));
        const gv::WindowLayout both = gv::lay_out_window(geometry.w, geometry.h, bar);
        const gv::PictureLayout& l = both.picture;
        const gv::StatusLayout& st = both.status;
        gv::PictureScaler s = gv::make_scaler(l);
        // A screen pixel has at least half the weight in each physical pixel it dominates: lit,
        // one of them is at least half white; dark, one is at most half.
        std::vector<gv::Span> xs, ys;
        for (int x = 0; x < gv::screen_w; ++x) xs.push_back(gv::physical_span(s.cols, x, x, false));
        for (int y = 0; y < gv::screen_h; ++y) ys.push_back(gv::physical_span(s.rows, y, y, false));
        int wrong = 0;
        for (int y = 0; y < gv::screen_h; ++y)
            for (int x = 0; x < gv::screen_w; ++x) {
                int lo = 255, hi = 0;
                for (int py = ys[y].first; py < ys[y].end; ++py)
                    for (int px = xs[x].first; px < xs[x].end; ++px) {
                        int g = shot.grey(geometry.x + l.x + px, geometry.y + l.y + py);
                        lo = std::min(lo, g);
                        hi = std::max(hi, g);
                    }
                bool on = gv::pixel_at(con.screen, x, y);
                if ((on ? hi < 127 : lo > 128) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " should be " << on;
            }
        EXPECT_EQ(wrong, 0) << geometry.w << "x" << geometry.h;
        for (int y = 0; y < geometry.h; y += 3)
            for (int x = 0; x < geometry.w; x += 3) {
                bool picture = x >= l.x && x < l.x + l.w && y >= l.y && y < l.y + l.h;
                bool bar_rows = l.bar_h > 0 && y >= l.bar_y && y < l.bar_y + l.bar_h && x >= l.bar_x &&
                                x < l.bar_x + l.bar_w;
                bool status_rows = y >= st.y && y < st.y + st.h && x >= st.x && x < st.x + st.w;
                if (!picture && !bar_rows && !status_rows) {
                    ASSERT_EQ(shot.grey(geometry.x + x, geometry.y + y), 0) << x << "," << y;
                }
            }
    }
};

TEST_F(SdlWindow, ShowsTheScreenSharpAlsoWhenResized) {
    draw_test_picture();
    con.backend->flush(con);
    expect_window_shows_screen();
    // The first window: the largest 4:3 on this screen without a window manager.
    EXPECT_EQ(geometry.w, 1600);
    EXPECT_EQ(geometry.h, 1200);
    ASSERT_NE(gv_test::shell("xdotool windowsize --sync " + window_id + " 900 700 && echo ok"), "");
    gv::draw_line(con.screen, 0, 0, 639, 199, 15);
    pump_for(300);  // the change is shown within a frame, the resize once SDL hears of it
    expect_window_shows_screen();
    EXPECT_EQ(geometry.w, 900);
    EXPECT_EQ(geometry.h, 700);
    // Smaller than the smallest window: it is kept at 640 x 480.
    ASSERT_NE(gv_test::shell("xdotool windowsize " + window_id + " 300 200 && echo ok"), "");
    pump_for(300);
    expect_window_shows_screen();
    EXPECT_EQ(geometry.w, 640);
    EXPECT_EQ(geometry.h, 480);
}

TEST_F(SdlWindow, BeepsDoNotHoldTheProgram) {
    for (int i = 0; i < 3; ++i) gv::beep(con);  // the later ones are dropped while one sounds
    pump_for(150);
    gv::beep(con);
}

TEST_F(SdlWindow, KeysArriveAsTheProgramsKeys) {
    con.function_key_events = true;
    const std::vector<int>& function_keys = con.function_presses;
    ASSERT_NE(gv_test::shell("xdotool windowfocus --sync " + window_id +
                             " key F1 type abc && xdotool key Return BackSpace F10 && echo ok"),
              "");
    ASSERT_TRUE(pump_until([&] { return con.keys.size() >= 5 && function_keys.size() >= 2; }))
        << con.keys.size() << " keys, " << function_keys.size() << " function keys";
    EXPECT_EQ(function_keys, (std::vector<int>{1, 10}));
    std::vector<std::string> keys(con.keys.begin(), con.keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", gv::key_enter, gv::key_backspace}));
}

TEST_F(SdlWindow, LineInputEchoesInTheWindow) {
    gv::write_text(con.screen, "Name = ");
    ASSERT_NE(gv_test::shell("xdotool windowfocus --sync " + window_id + " type 'gps 1' && echo ok"), "");
    ASSERT_NE(gv_test::shell("xdotool key Return && echo ok"), "");
    EXPECT_EQ(gv::read_line(con, ""), "gps 1");
    pump_for(100);
    EXPECT_EQ(gv::row_text(con.screen, 1).substr(0, 13), "Name = gps 1 ");
    expect_window_shows_screen();
}

// While a line is typed, an underline blinks at the input position: in the window only, never
// in the screen, so a snap taken there is as it was.
TEST_F(SdlWindow, CursorBlinksAtAPromptAndStaysOutOfTheScreen) {
    gv::place_cursor(con.screen, 5, 10);
    gv::write_text(con.screen, "Prompt =");  // the cursor is now in row 5, column 18
    ASSERT_TRUE(gv::write_snapshot(con.screen, dir.string(), "before"));
    const uint64_t changes = con.screen.changes;
    con.awaiting_line = true;
    gv::PictureLayout l = gv::lay_out_window(1600, 1200, false).picture;
    gv::PictureScaler s = gv::make_scaler(l);
    int on = 0, off = 0;
    auto until = Clock::now() + std::chrono::milliseconds(2500);
    while (Clock::now() < until && (on < 2 || off < 2)) {
        pump_for(120);
        Shot shot;
        ASSERT_TRUE(capture(shot));
        int lit = 0;
        for (int x = 17 * 8; x < 18 * 8; ++x) {
            Place at = centre_of(l, s, x, 5 * 8 - 1);
            lit += shot.lit(at.x, at.y);
        }
        Place above = centre_of(l, s, 17 * 8 + 3, 5 * 8 - 2);
        EXPECT_FALSE(shot.lit(above.x, above.y)) << "an underline, one pixel row high";
        EXPECT_TRUE(lit == 0 || lit == 8) << lit;
        (lit ? on : off) += 1;
    }
    EXPECT_GE(on, 2);
    EXPECT_GE(off, 2);
    EXPECT_EQ(con.screen.changes, changes);
    ASSERT_TRUE(gv::write_snapshot(con.screen, dir.string(), "at-prompt"));
    EXPECT_EQ(file_bytes(dir / "at-prompt.png"), file_bytes(dir / "before.png"));
    EXPECT_EQ(file_bytes(dir / "at-prompt.txt"), file_bytes(dir / "before.txt"));
    // Without a line being typed there is no cursor.
    con.awaiting_line = false;
    pump_for(100);
    expect_window_shows_screen();
}

// The replay's place: a bar in the margin below the picture, never over it; a click on it
// asks for that place.
TEST_F(SdlWindow, ProgressBarBelowThePictureSeeksWhereClicked) {
    draw_test_picture();
    con.player_looks = true;  // a replay's player takes the place asked for from seek_click
    con.progress = 0.25;
    pump_for(100);
    expect_window_shows_screen(true);
    Shot shot;
    ASSERT_TRUE(capture(shot));
    gv::PictureLayout l = gv::lay_out_window(geometry.w, geometry.h, true).picture;
    ASSERT_GT(l.bar_h, 0);
    const int y = geometry.y + l.bar_y + l.bar_h / 2;
    const int filled = static_cast<int>(l.bar_w * 0.25);
    EXPECT_EQ(shot.grey(geometry.x + l.bar_x + 1, y), 0xA0);
    EXPECT_EQ(shot.grey(geometry.x + l.bar_x + filled - 2, y), 0xA0);
    EXPECT_EQ(shot.grey(geometry.x + l.bar_x + filled + 2, y), 0x30);
    EXPECT_EQ(shot.grey(geometry.x + l.bar_x + l.bar_w - 1, y), 0x30);
    // A click on the picture is no seek; one on the bar at three quarters is.
    const int click_x = l.bar_x + l.bar_w * 3 / 4;
    ASSERT_NE(gv_test::shell("xdotool mousemove --window " + window_id + " " + std::to_string(click_x) + " " +
                             std::to_string(l.y + l.h / 2) + " click 1 && echo ok"),
              "");
    pump_for(100);
    EXPECT_LT(con.seek_click, 0);
    ASSERT_NE(gv_test::shell("xdotool mousemove --window " + window_id + " " + std::to_string(click_x) + " " +
                             std::to_string(l.bar_y + 1) + " click 1 && echo ok"),
              "");
    ASSERT_TRUE(pump_until([&] { return con.seek_click >= 0; }));
    EXPECT_NEAR(con.seek_click, 0.75, 1.0 / l.bar_w);
    // Without a place the bar goes and the picture has the whole window again.
    con.progress = -1;
    pump_for(100);
    expect_window_shows_screen(false);
}

// What the title says stands in the status line under the picture too, in the program's font:
// here there is no window manager to show a title bar.
TEST_F(SdlWindow, TheTitleStandsInTheStatusLineUnderThePicture) {
    draw_test_picture();
    gv::set_title_part(con, gv::TitlePart::progress, "kent-run.log - 14/05/10 07:21:34 - 40/7,745 (1 %) - x10");
    gv::set_title_part(con, gv::TitlePart::link, "link /dev/ttyS1 down (no such device), beacons off");
    pump_for(300);
    Shot shot;
    ASSERT_TRUE(capture(shot));
    const gv::WindowLayout l = gv::lay_out_window(geometry.w, geometry.h, false);
    const gv::StatusLayout& st = l.status;
    ASSERT_GT(st.h, 0);
    std::vector<uint32_t> want(static_cast<size_t>(geometry.w) * geometry.h, 0);
    gv::draw_status(gv::title_status(con), st, want.data(), geometry.w, 0xC0, 0);
    int wrong = 0, lit = 0;
    for (int y = st.y; y < st.y + st.h; ++y)
        for (int x = st.x; x < st.x + st.w; ++x) {
            const int expected = static_cast<int>(want[static_cast<size_t>(y) * geometry.w + x]);
            lit += expected != 0;
            if (shot.lit(geometry.x + x, geometry.y + y) != (expected != 0) && ++wrong <= 5)
                ADD_FAILURE() << "status line pixel " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 0);
    expect_window_shows_screen();
    // Cleared, the line goes blank.
    gv::set_title_part(con, gv::TitlePart::progress, "");
    gv::set_title_part(con, gv::TitlePart::link, "");
    pump_for(300);
    ASSERT_TRUE(capture(shot));
    for (int y = st.y; y < st.y + st.h; ++y)
        for (int x = st.x; x < st.x + st.w; x += 2) ASSERT_EQ(shot.grey(geometry.x + x, geometry.y + y), 0) << x << "," << y;
}

// F12 writes the picture in the proportions it is shown in, two pixels across and five down
// for each screen pixel; snap keeps writing one pixel per screen pixel.
TEST_F(SdlWindow, F12WritesThePictureAsTheEyeSeesItAndSaysSo) {
    draw_test_picture();
    ASSERT_NE(gv_test::shell("xdotool windowfocus --sync " + window_id + " key F12 && echo ok"), "");
    fs::path written;
    ASSERT_TRUE(pump_until([&] {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("gpsview-", 0) == 0) written = e.path();
        return !written.empty();
    }));
    std::string name = written.filename().string();
    EXPECT_EQ(name.size(), std::string("gpsview-YYYYMMDD-HHMMSS.png").size()) << name;
    std::string png = file_bytes(written);
    ASSERT_GE(png.size(), 24u);
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 1280u);
    EXPECT_EQ(be32(20), 1000u);
    ASSERT_TRUE(gv::write_png(con.screen, (dir / "reference.png").string(), 2, 5));
    EXPECT_EQ(png, file_bytes(dir / "reference.png"));
    pump_for(50);
    EXPECT_NE(gv_test::shell("xdotool getwindowname " + window_id).find(name), std::string::npos);
}

// Ctrl-N: the same picture in dark red on black, and F12's picture with it; again, white.
TEST_F(SdlWindow, CtrlNShowsTheNightPictureAndF12SavesIt) {
    draw_test_picture();
    con.backend->flush(con);
    auto colour_at_lit_pixel = [&] {
        Shot shot;
        EXPECT_TRUE(capture(shot));
        gv::PictureLayout l = gv::lay_out_window(geometry.w, geometry.h, false).picture;
        Place at = centre_of(l, gv::make_scaler(l), 0, 0);  // draw_test_picture lights (0, 0)
        size_t i = 3 * (static_cast<size_t>(at.y) * shot.w + at.x);
        std::string rgb = shot.rgb.substr(i, 3);
        return std::vector<int>{static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
                                static_cast<unsigned char>(rgb[2])};
    };
    EXPECT_EQ(colour_at_lit_pixel(), (std::vector<int>{255, 255, 255}));
    ASSERT_NE(gv_test::shell("xdotool windowfocus --sync " + window_id + " key ctrl+n && echo ok"), "");
    ASSERT_TRUE(pump_until([&] { return con.night; }));
    pump_for(100);
    EXPECT_EQ(colour_at_lit_pixel(), (std::vector<int>{gv::night_ink.r, gv::night_ink.g, gv::night_ink.b}));
    EXPECT_TRUE(con.keys.empty()) << "Ctrl-N is the window's, not typed";

    ASSERT_NE(gv_test::shell("xdotool key F12 && echo ok"), "");
    fs::path written;
    ASSERT_TRUE(pump_until([&] {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("gpsview-", 0) == 0) written = e.path();
        return !written.empty();
    }));
    ASSERT_TRUE(gv::write_png(con.screen, (dir / "night.png").string(), 2, 5, true));
    EXPECT_EQ(file_bytes(written), file_bytes(dir / "night.png"));
    ASSERT_TRUE(gv::write_png(con.screen, (dir / "day.png").string(), 2, 5));
    EXPECT_NE(file_bytes(dir / "night.png"), file_bytes(dir / "day.png"));

    ASSERT_NE(gv_test::shell("xdotool key ctrl+n && echo ok"), "");
    ASSERT_TRUE(pump_until([&] { return !con.night; }));
    pump_for(100);
    EXPECT_EQ(colour_at_lit_pixel(), (std::vector<int>{255, 255, 255}));
}

// A window manager's close button: WM_DELETE_WINDOW to the window. Xlib is loaded at run time
// and its client message laid out here, so that its headers and their macros stay out.
bool ask_window_to_close(const std::string& id) {
    struct ClientMessage {
        int type;
        unsigned long serial;
        int send_event;
        void* display;
        unsigned long window, message_type;
        int format;
        long l[5];
    };
    union Event {
        ClientMessage client;
        long pad[24];
    };
    constexpr int client_message = 33;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto atom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<int (*)(void*, unsigned long, int, long, Event*)>(dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFlush"));
    auto close_display = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
    void* d = open && atom && send && flush && close_display ? open(nullptr) : nullptr;
    bool ok = false;
    if (d) {
        Event e{};
        e.client.type = client_message;
        e.client.window = std::stoul(id);
        e.client.message_type = atom(d, "WM_PROTOCOLS", 0);
        e.client.format = 32;
        e.client.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", 0));
        ok = send(d, e.client.window, 0, 0, &e) != 0;
        flush(d);
        close_display(d);
    }
    dlclose(x11);
    return ok;
}

TEST_F(SdlWindow, ClosingTheWindowEndsTheProgramInOrder) {
    fs::path log = dir / "channel.txt";
    gv::open_file(con, log.string(), gv::OpenMode::output, 2);
    gv::write_to(con, 2, "kept");
    ASSERT_TRUE(ask_window_to_close(window_id));
    int status = -1;
    try {
        pump_until([] { return false; });
    } catch (const gv::EndProgram& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(gv::channel_open(con, 2));
    EXPECT_EQ(file_bytes(log), "kept");
}

TEST_F(SdlWindow, ScriptTypesFirstThenTheOperatorTakesOver) {
    con.backend.reset();
    std::ofstream(dir / "s.txt") << "wait prompt\nline scripted\n";
    con.options.script = (dir / "s.txt").string();
    con.backend = gv_test::open_window(con);
    ASSERT_TRUE(con.backend);
    EXPECT_EQ(gv::read_line(con, ""), "scripted");
    // The script has run out: no end with status 3, the keyboard is the operator's.
    window_id = gv_test::find_window("gpsview");
    ASSERT_NE(gv_test::shell("xdotool windowfocus --sync " + window_id + " type typed && xdotool key Return && echo ok"),
              "");
    EXPECT_EQ(gv::read_line(con, ""), "typed");
}

// The program under the X server, as a user starts it: no sound device is no line on the
// terminal (and --verbose says why, once); make run replays in the window while there is one.
TEST_F(SdlWindow, WithoutSoundTheProgramSaysNothingUnlessVerbose) {
    con.backend.reset();  // the program's own window instead
    gvtest::write_file((dir / "beeps.script").string(), "wait prompt\nline 7\nwait prompt\nline 8\nwait seconds 1\n");
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        // The sound as it is on this machine, not the tests' dummy driver; ended by SIGTERM.
        std::string cmd = "cd " + dir.string() + " && env -u SDL_AUDIODRIVER timeout -s TERM 3 " GPSVIEW_BINARY +
                          std::string(verbose ? " --verbose" : "") + " --script beeps.script 2>err.txt; echo $?";
        FILE* f = popen(cmd.c_str(), "r");
        ASSERT_TRUE(f);
        char status[16] = {};
        ASSERT_TRUE(fgets(status, sizeof status, f));
        pclose(f);
        EXPECT_EQ(std::string(status), "124\n");  // still running when told to stop
        std::string err = file_bytes(dir / "err.txt");
        EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
        if (!verbose) {
            EXPECT_EQ(err, "");
            continue;
        }
        // One line about the sound for two beeps, and one about the scaling.
        int sound = 0;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);)
            sound += line.rfind("gpsview: no sound device", 0) == 0 || line.rfind("gpsview: sound through", 0) == 0;
        EXPECT_EQ(sound, 1) << err;
        // The first window fills the screen; the status line takes its rows below the picture.
        const gv::PictureLayout first = gv::lay_out_window(1600, 1200, false).picture;
        EXPECT_NE(err.find("gpsview: picture " + std::to_string(first.w) + " x " + std::to_string(first.h) + ", sharp"),
                  std::string::npos)
            << err;
    }
}

TEST_F(SdlWindow, MakeRunReplaysInTheWindowWhileThereIsOne) {
    con.backend.reset();
    std::string cmd = "cd " GPSVIEW_SOURCE_DIR " && GPSVIEW=" GPSVIEW_BINARY " RUN_DIR=" + dir.string() +
                      " sh samples/run.sh >" + (dir / "out.txt").string() + " 2>&1 & echo $!";
    std::string pid = gv_test::shell(cmd);
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    ASSERT_NE(pid, "");
    window_id = gv_test::find_window("gpsview");
    ASSERT_NE(window_id, "");
    // Replaying in the window; closing it ends the run.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(ask_window_to_close(window_id));
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until && gv_test::shell("kill -0 " + pid + " && echo alive") != "")
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gv_test::shell("kill -0 " + pid + " && echo alive"), "");
    EXPECT_EQ(file_bytes(dir / "window.status"), "0\n");
    std::string out = file_bytes(dir / "out.txt");
    EXPECT_EQ(out.find("headless"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "last-screen.png"));
}

// Without a display the program says so and ends at once with status 1; make run then replays
// headless, decided by that answer.
class NoDisplay : public ::testing::Test {
protected:
    std::string saved[3];
    bool had[3] = {};
    const char* names[3] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(names[i])) {
                had[i] = true;
                saved[i] = v;
            }
        for (const char* n : names) unsetenv(n);
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) {
            if (had[i])
                setenv(names[i], saved[i].c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }
};

TEST_F(NoDisplay, TheProgramSaysSoAndEndsWithStatusOne) {
    // An X display number nobody serves: a stale DISPLAY.
    int unused = 900;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    const std::string message =
        "gpsview: no display can be opened (is DISPLAY set?); use --headless to run without a window\n";
    for (std::string display : {std::string(), ":" + std::to_string(unused)}) {
        SCOPED_TRACE(display.empty() ? "DISPLAY unset" : "DISPLAY=" + display);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        auto start = Clock::now();
        gvtest::RunResult r = gvtest::run_gpsview({}, "", 10);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        unsetenv("DISPLAY");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
        EXPECT_LT(seconds, 2.0);
    }
}

TEST_F(NoDisplay, TheWindowBackendOpensOnlyADriverAskedFor) {
    gv::Program p;
    EXPECT_EQ(gv::make_window_backend(p.con), nullptr);  // SDL would pick offscreen
    setenv("SDL_VIDEODRIVER", "x11", 1);
    EXPECT_EQ(gv::make_window_backend(p.con), nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);  // asked for: a window nobody sees
    std::unique_ptr<gv::Backend> b = gv::make_window_backend(p.con);
    EXPECT_NE(b, nullptr);
}

TEST_F(NoDisplay, MakeRunFallsBackToAHeadlessReplay) {
    std::string dir = gvtest::make_temp_dir("run-sh");
    std::string cmd = "cd " GPSVIEW_SOURCE_DIR " && GPSVIEW=" GPSVIEW_BINARY " RUN_DIR=" + dir +
                      " timeout 120 sh samples/run.sh >" + dir + "/out.txt 2>&1; echo $?";
    EXPECT_EQ(gv_test::shell(cmd), "0\n");
    std::string out = gvtest::read_file(dir + "/out.txt");
    EXPECT_NE(out.find("no display can be opened"), std::string::npos) << out;
    EXPECT_NE(out.find("No display: replaying headless."), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir + "/last-screen.png")) << out;
    EXPECT_NE(gvtest::read_file(dir + "/last-screen.txt").find("kent-r"), std::string::npos);
    gvtest::remove_tree(dir);
}

}  // namespace
