// The window backend under a real X server (Xvfb): what the window shows, the keys it
// delivers, F12 and closing the window. The test drives the window from outside with
// xdotool and looks at it with ImageMagick's import.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/backends.h"
#include "console/snapshot.h"
#include "program/program.h"

// Handed to posix_spawn, so that Xvfb starts with the test's own environment.
extern char** environ;

namespace {

// A loaded machine can make the X server slow to take a new client, and SDL gives up at once:
// the window is asked for a few times before a test counts it as missing.
std::unique_ptr<gv::Backend> open_window(gv::Console& con) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        // The first backend that comes up is returned. Ten refusals cost ten pauses of 300 ms,
        // about 3 seconds, and end in null, which the caller has to check.
        if (auto backend = gv::make_window_backend(con)) return backend;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return nullptr;
}


namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Binary mode keeps PNG and PPM bytes unchanged. A file that cannot be opened reads as "", the
// same as an empty one.
std::string file_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A command's standard output, or "" when it fails; never longer than 20 seconds.
std::string shell(const std::string& cmd) {
    std::string out;
    FILE* f = popen(("timeout 20 " + cmd + " 2>/dev/null").c_str(), "r");
    if (!f) return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // A non-zero exit throws away whatever was read. Commands that print nothing of their own
    // therefore end in "&& echo ok" at the call, so that "" can only mean failure.
    if (pclose(f) != 0) return "";
    return out;
}

// The window as import sees it: width, height and RGB bytes.
struct Shot {
    int w = 0, h = 0;
    std::string rgb;
    bool white(int x, int y) const {
        // Rows lie one after the other at three bytes a pixel: in a picture 900 wide, (2, 1)
        // starts at byte 3 * 902 = 2706. There is no range check, so x and y must lie inside w and
        // h.
        size_t i = 3 * (static_cast<size_t>(y) * w + x);
        // Where char is signed, a byte of 255 reads as -1, hence the casts. Zero is the same
        // either way, so black() does without them.
        return static_cast<unsigned char>(rgb[i]) == 255 && static_cast<unsigned char>(rgb[i + 1]) == 255 &&
               static_cast<unsigned char>(rgb[i + 2]) == 255;
    }
    bool black(int x, int y) const {
        size_t i = 3 * (static_cast<size_t>(y) * w + x);
        return rgb[i] == 0 && rgb[i + 1] == 0 && rgb[i + 2] == 0;
    }
};

bool read_ppm(const fs::path& p, Shot& s) {
    std::string data = file_bytes(p);
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    in >> magic >> s.w >> s.h >> maxval;
    if (magic != "P6" || maxval != 255 || s.w <= 0 || s.h <= 0) return false;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would eat
    // pixel bytes that happen to have the value of a blank or newline.
    in.get();
    size_t at = static_cast<size_t>(in.tellg());
    s.rgb = data.substr(at);
    // A truncated capture fails here, which keeps the indexing in white() and black() within the
    // string.
    return s.rgb.size() == 3u * s.w * s.h;
}

// One X server serves the whole suite, while each test gets its own Program, window and temporary
// directory. The suite setup leaves display empty when the server does not come up, and SetUp
// turns that into a skip or a failure.
class SdlWindow : public ::testing::Test {
protected:
    static inline pid_t xvfb = 0;
    static inline std::string display;
    static inline std::string old_display;
    static inline bool had_display = false;

    static void SetUpTestSuite() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        // With -displayfd the server picks a free display number itself and writes it to this
        // descriptor, so the tests need no fixed number that another server might hold.
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
                              "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&xvfb, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) xvfb = 0;
        posix_spawn_file_actions_destroy(&actions);
        // Only the child may keep the write end open. If Xvfb dies early, the read below then sees
        // end of file instead of waiting for a writer that is this process itself.
        close(fds[1]);
        // Xvfb writes the display number once it accepts clients.
        std::string number;
        auto until = Clock::now() + std::chrono::seconds(20);
        char c;
        while (xvfb && Clock::now() < until && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        display = ":" + number;
        // The old value is copied before setenv replaces it, so that the suite can put it back
        // when it ends.
        if (const char* d = std::getenv("DISPLAY")) {
            had_display = true;
            old_display = d;
        }
        // These must be set before the first window is opened, since SDL chooses its drivers from
        // the environment when it starts. The dummy audio driver lets beeps run on a machine
        // without a sound card.
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    static void TearDownTestSuite() {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            // Waiting reaps the server, so no zombie process is left behind.
            waitpid(xvfb, nullptr, 0);
            xvfb = 0;
        }
        if (had_display)
            setenv("DISPLAY", old_display.c_str(), 1);
        else
            unsetenv("DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }

    // p has to stay declared before con, which is a reference into it.
    gv::Program p;
    gv::Console& con = p.con;
    fs::path dir, old_cwd;
    std::string window_id;
    int shot_w = 0, shot_h = 0;  // the size of the last capture

    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/Xvfb";
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // literal.
        char tmpl[] = "/tmp/gv-window-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        old_cwd = fs::current_path();
        fs::current_path(dir);  // F12 writes into the current directory
        gv::set_graphics_mode(con.screen);
        con.backend = open_window(con);
        ASSERT_TRUE(con.backend) << "no window on " << display;
        con.backend->flush(con);
        // The search waits until a visible window matches. It prints one id a line, and the first
        // is taken.
        std::istringstream ids(shell("xdotool search --sync --onlyvisible --name gpsview"));
        ids >> window_id;
        ASSERT_FALSE(window_id.empty()) << "the window is not to be found";
    }

    void TearDown() override {
        // The window goes first, then the working directory is left, then it is deleted.
        // GoogleTest calls TearDown after a skipped or failed SetUp too, so either path may still
        // be empty.
        con.backend.reset();
        if (!old_cwd.empty()) fs::current_path(old_cwd);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Lets the window take its events until done() or 10 seconds have passed.
    bool pump_until(const std::function<bool()>& done) {
        auto until = Clock::now() + std::chrono::seconds(10);
        // The condition is tested before the clock, so one that already holds returns true without
        // waiting.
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
        // Opposite corners of the screen: a picture cropped or shifted by one pixel loses one of
        // them.
        gv::set_pixel(s, 0, 0, 15);
        gv::set_pixel(s, 639, 199, 15);
        gv::set_pixel(s, 1, 198, 15);
    }

    // Captures the window and compares the picture, sampled at the centre of every screen
    // pixel, with the screen; the borders around the picture must be black.
    void expect_window_shows_screen() {
        fs::path ppm = dir / "shot.ppm";
        ASSERT_NE(shell("import -window " + window_id + " -depth 8 ppm:" + ppm.string() + " && echo ok"), "");
        Shot shot;
        ASSERT_TRUE(read_ppm(ppm, shot));
        shot_w = shot.w;
        shot_h = shot.h;
        // The picture: the largest whole vertical factor whose width (2.5 : 1 pixels) fits.
        int ky = shot.h / gv::screen_h;
        while (ky > 0 && ky * 256 > shot.w) --ky;
        // Zero means the window is smaller than the picture at factor 1, which would leave nothing
        // to sample.
        ASSERT_GT(ky, 0) << shot.w << "x" << shot.h;
        // At 1280x1000 the factor is 5 and the picture fills the window. At 900x700 it is 3: the
        // picture is 768x600, with borders of 66 pixels left and right and 50 above and below.
        int pw = 256 * ky, ph = gv::screen_h * ky, px = (shot.w - pw) / 2, py = (shot.h - ph) / 2;
        int wrong = 0;
        for (int y = 0; y < gv::screen_h; ++y)
            for (int x = 0; x < gv::screen_w; ++x) {
                // Centres in whole numbers: (2x + 1) / 2 screen pixels, scaled by pw / screen_w.
                // With a factor of 3 a screen pixel is 1.2 wide and 3 high, so x = 1 samples
                // column 2304 / 1280 = 1 and y = 0 samples row 600 / 400 = 1, the middle of its
                // three.
                int sx = px + (2 * x + 1) * pw / (2 * gv::screen_w), sy = py + (2 * y + 1) * ph / (2 * gv::screen_h);
                bool on = gv::pixel_at(con.screen, x, y);
                if (on ? !shot.white(sx, sy) : !shot.black(sx, sy)) {
                    // Only the first five wrong pixels are reported one by one, as a shifted
                    // picture would give thousands. The count goes on for the check below.
                    if (++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " should be " << on;
                }
            }
        EXPECT_EQ(wrong, 0);
        for (int y = 0; y < shot.h; y += 7)
            for (int x = 0; x < shot.w; x += 7)
                if (x < px || x >= px + pw || y < py || y >= py + ph) {
                    ASSERT_TRUE(shot.black(x, y)) << x << "," << y;
                }
    }
};

TEST_F(SdlWindow, ShowsTheScreenPixelForPixelAlsoWhenResized) {
    draw_test_picture();
    con.backend->flush(con);
    expect_window_shows_screen();
    EXPECT_EQ(shot_w, 1280);
    EXPECT_EQ(shot_h, 1000);
    ASSERT_NE(shell("xdotool windowsize --sync " + window_id + " 900 700 && echo ok"), "");
    // No flush follows this line: the change has to reach the window through the waiting alone.
    gv::draw_line(con.screen, 0, 0, 639, 199, 15);
    pump_for(300);  // the change is shown within a frame, the resize once SDL hears of it
    expect_window_shows_screen();
    EXPECT_EQ(shot_w, 900);
    EXPECT_EQ(shot_h, 700);
}

// Nothing is asserted; the test passes by getting to its end.
TEST_F(SdlWindow, BeepsDoNotHoldTheProgram) {
    for (int i = 0; i < 3; ++i) gv::beep(con);  // the later ones are dropped while one sounds
    pump_for(150);
    gv::beep(con);
}

TEST_F(SdlWindow, KeysArriveAsTheProgramsKeys) {
    std::vector<int> function_keys;
    con.on_function_key = [&](int n) { function_keys.push_back(n); };
    // xdotool's type takes the rest of its arguments as text, so the keys after abc need a second
    // xdotool call.
    ASSERT_NE(shell("xdotool windowfocus --sync " + window_id + " key F1 type abc && xdotool key Return BackSpace F10 "
                    "&& echo ok"),
              "");
    // Function keys go to the callback and the others to con.keys, so the order is checked within
    // each kind but not between them. With >= a surplus key also ends the wait, and then fails the
    // comparison below.
    ASSERT_TRUE(pump_until([&] { return con.keys.size() >= 5 && function_keys.size() >= 2; }))
        << con.keys.size() << " keys, " << function_keys.size() << " function keys";
    EXPECT_EQ(function_keys, (std::vector<int>{1, 10}));
    std::vector<std::string> keys(con.keys.begin(), con.keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", gv::key_enter, gv::key_backspace}));
}

TEST_F(SdlWindow, LineInputEchoesInTheWindow) {
    gv::write_text(con.screen, "Name = ");
    ASSERT_NE(shell("xdotool windowfocus --sync " + window_id + " type 'gps 1' && echo ok"), "");
    ASSERT_NE(shell("xdotool key Return && echo ok"), "");
    EXPECT_EQ(gv::read_line(con, ""), "gps 1");
    pump_for(100);
    // Seven characters of prompt and five of input make twelve; the thirteenth must be blank, so
    // nothing may be left behind after the text.
    EXPECT_EQ(gv::row_text(con.screen, 1).substr(0, 13), "Name = gps 1 ");
    expect_window_shows_screen();
}

TEST_F(SdlWindow, F12WritesThePictureAsSnapDoesAndSaysSo) {
    draw_test_picture();
    ASSERT_NE(shell("xdotool windowfocus --sync " + window_id + " key F12 && echo ok"), "");
    fs::path written;
    ASSERT_TRUE(pump_until([&] {
        // The file turns up here because SetUp made dir the current directory. rfind with position
        // 0 tests for the prefix.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("gpsview-", 0) == 0) written = e.path();
        return !written.empty();
    }));
    std::string name = written.filename().string();
    // The time in the name is not known beforehand, so only the length is compared.
    EXPECT_EQ(name.size(), std::string("gpsview-YYYYMMDD-HHMMSS.png").size()) << name;
    // The reference is made from the same, unchanged screen, so the two files must agree byte for
    // byte.
    ASSERT_TRUE(gv::write_png(con.screen, (dir / "reference.png").string()));
    EXPECT_EQ(file_bytes(written), file_bytes(dir / "reference.png"));
    pump_for(50);
    EXPECT_NE(shell("xdotool getwindowname " + window_id).find(name), std::string::npos);
}

// A window manager's close button: WM_DELETE_WINDOW to the window. Xlib is loaded at run time
// and its client message laid out here, so that its headers and their macros stay out.
bool ask_window_to_close(const std::string& id) {
    // The fields must keep the order and types of Xlib's XClientMessageEvent, because XSendEvent
    // reads this memory as its own structure.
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
        // Brings the union up to the size of Xlib's XEvent, which is padded to 24 longs.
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
    // A single missing function leaves d null, and the result is then false.
    void* d = open && atom && send && flush && close_display ? open(nullptr) : nullptr;
    bool ok = false;
    if (d) {
        Event e{};
        e.client.type = client_message;
        e.client.window = std::stoul(id);
        e.client.message_type = atom(d, "WM_PROTOCOLS", 0);
        e.client.format = 32;
        e.client.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", 0));
        // With an empty event mask the X server delivers the event to the client that created the
        // window. A result of 0 means the event could not be converted for sending.
        ok = send(d, e.client.window, 0, 0, &e) != 0;
        // The event may still sit in this connection's output buffer; flushing sends it on.
        flush(d);
        close_display(d);
    }
    dlclose(x11);
    return ok;
}

TEST_F(SdlWindow, ClosingTheWindowEndsTheProgramInOrder) {
    fs::path log = dir / "channel.txt";
    gv::open_file(con, log.string(), gv::OpenMode::output, 2);
    // Channel 2 is left open on purpose: the checks below want its text in the file and the
    // channel closed by the shutdown.
    gv::write_to(con, 2, "kept");
    int quits = 0;
    con.on_quit = [&] { ++quits; };
    ASSERT_TRUE(ask_window_to_close(window_id));
    int status = -1;
    try {
        // The condition never holds, so only EndProgram or the 10 second limit ends the wait. On
        // the limit status keeps its -1 and the check fails.
        pump_until([] { return false; });
    } catch (const gv::EndProgram& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(gv::channel_open(con, 2));
    EXPECT_EQ(file_bytes(log), "kept");
}

TEST_F(SdlWindow, ScriptTypesFirstThenTheOperatorTakesOver) {
    con.backend.reset();
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the new window is opened.
    std::ofstream(dir / "s.txt") << "wait prompt\nline scripted\n";
    con.options.script = (dir / "s.txt").string();
    con.backend = open_window(con);
    ASSERT_TRUE(con.backend);
    EXPECT_EQ(gv::read_line(con, ""), "scripted");
    // The script has run out: no end with status 3, the keyboard is the operator's.
    std::istringstream ids(shell("xdotool search --sync --onlyvisible --name gpsview"));
    // The reopened window is a new one, so the id found in SetUp no longer serves.
    ids >> window_id;
    ASSERT_NE(shell("xdotool windowfocus --sync " + window_id + " type typed && xdotool key Return && echo ok"), "");
    EXPECT_EQ(gv::read_line(con, ""), "typed");
}

}  // namespace

namespace {

// Without a display there is no window: the caller falls back to the headless backend.
TEST(WindowFallback, NoDisplayGivesNoWindow) {
    // Copied into a string, because the pointer from getenv need not survive unsetenv.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    // Holds SDL to X11; otherwise it could pick another video driver that needs no DISPLAY and
    // open a window after all.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    gv::Program p;
    EXPECT_EQ(gv::make_window_backend(p.con), nullptr);
    unsetenv("SDL_VIDEODRIVER");
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
