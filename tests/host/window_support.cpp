/*
 * Runs the X server that the window tests draw on, and the command-line tools that look at it from
 * outside. XServer::start puts the display it got into the process environment, and the tools and
 * the window backend find the server through that, so it has to come before the other calls except
 * have_program. Those tools go through shell(), whose text is then parsed into window ids,
 * geometry and pictures. What appears only after a delay (the window manager, a window, its id) is
 * polled for with a time limit. XServer::stop ends the child processes and takes the display out
 * of the environment again.
 */
#include "host/window_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/backends.h"

extern char** environ;

namespace gv_test {

namespace {

using Clock = std::chrono::steady_clock;

// Gives the child's pid, or 0 when it could not be spawned, which end_child takes as nothing to
// end. close_fd is a descriptor the child should not inherit.
pid_t spawn_quiet(const char* const* argv, int close_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (close_fd >= 0) posix_spawn_file_actions_addclose(&actions, close_fd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The pid is zeroed so that a second call does nothing. The guard matters as well: kill() with pid
// 0 would signal the test's own process group.
void end_child(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

}  // namespace

std::string XServer::start(int w, int h, bool with_wm) {
    if (!have_program("Xvfb")) return "no Xvfb";
    if (with_wm && !have_program("openbox")) return "no openbox";
    w_ = w;
    h_ = h;
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    std::string fd = std::to_string(fds[1]), size = std::to_string(w) + "x" + std::to_string(h) + "x24";
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp", nullptr};
    xvfb_ = spawn_quiet(argv, fds[0]);
    // The child now holds the only write end, so if Xvfb dies early the read below meets end of
    // file instead of blocking for ever.
    close(fds[1]);
    // Xvfb writes the display number once it takes clients.
    std::string number;
    char c;
    while (xvfb_ && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return "Xvfb did not start";
    display_ = ":" + number;
    if (const char* d = std::getenv("DISPLAY")) {
        had_display_ = true;
        old_display_ = d;
    }
    // Set before openbox and the probes are spawned, since they get the environment as it is at
    // that moment.
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!with_wm) return "";
    const char* wm_argv[] = {"openbox", "--sm-disable", nullptr};
    wm_ = spawn_quiet(wm_argv);
    // A window manager that has taken the screen says so on the root window. openbox says so
    // before it takes events, and a window mapped in between may never be managed (SDL then
    // waits for its mapping for ever): a probe window of xev's that openbox lists as its client
    // tells that it is at work.
    auto until = Clock::now() + std::chrono::seconds(15);
    auto wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    auto clients = [] { return shell("xprop -root _NET_CLIENT_LIST").find("0x") != std::string::npos; };
    while (shell("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos) {
        if (Clock::now() > until) return "openbox did not start";
        wait();
    }
    while (Clock::now() < until) {
        const char* probe_argv[] = {"xev", "-name", "gpsview-probe", nullptr};
        pid_t probe = spawn_quiet(probe_argv);
        bool managed = false;
        // Each probe has a second to be listed; if it is not, it is ended and the outer loop maps
        // a new one.
        for (auto probe_until = Clock::now() + std::chrono::seconds(1); !managed && Clock::now() < probe_until; wait())
            managed = clients();
        end_child(probe);
        if (!managed) continue;
        while (clients() && Clock::now() < until) wait();
        return "";
    }
    return "openbox did not take windows";
}

void XServer::stop() {
    end_child(wm_);
    end_child(xvfb_);
    // An empty display_ means that start() never reached the environment, or that stop() has
    // already run, so there is nothing to put back.
    if (display_.empty()) return;
    display_.clear();
    if (had_display_)
        setenv("DISPLAY", old_display_.c_str(), 1);
    else
        unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
}

std::string shell(const std::string& cmd) {
    std::string out;
    std::string quoted = "'";
    // Each single quote becomes '\'' so that the outer shell hands the command over unchanged:
    // type 'gps 1' arrives at the inner sh with its quotes. The inner sh lets timeout cover a
    // whole && chain.
    for (char c : cmd) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* f = popen(("timeout 20 sh -c " + quoted + " 2>/dev/null").c_str(), "r");
    if (!f) return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // Output of a failed command is dropped. A command that prints nothing on success looks the
    // same as a failure, hence the "&& echo ok" callers append.
    if (pclose(f) != 0) return "";
    return out;
}

bool have_program(const std::string& name) { return !shell("command -v " + name).empty(); }

bool capture_screen(const std::string& path, Shot& s) {
    if (shell("import -window root -depth 8 ppm:" + path + " && echo ok").empty()) return false;
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string data = ss.str();
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    in >> magic >> s.w >> s.h >> maxval;
    if (magic != "P6" || maxval != 255 || s.w <= 0 || s.h <= 0) return false;
    // Exactly one whitespace byte separates the header from the pixels; skipping more could eat
    // pixel bytes that happen to look like blanks.
    in.get();
    s.rgb = data.substr(static_cast<size_t>(in.tellg()));
    return s.rgb.size() == 3u * s.w * s.h;
}

Box bright_box(const Shot& s, int above, const Box& in) {
    // The bounds start inverted, so x1 stays -1 when no pixel qualifies. Both ends are inclusive:
    // bright columns 5 to 9 give a width of 9 - 5 + 1 = 5.
    int x0 = s.w, y0 = s.h, x1 = -1, y1 = -1;
    for (int y = std::max(0, in.y); y < std::min(s.h, in.y + in.h); ++y)
        for (int x = std::max(0, in.x); x < std::min(s.w, in.x + in.w); ++x)
            if (s.grey(x, y) > above) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return Box{};
    return Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

bool window_geometry(const std::string& id, Geometry& g) {
    std::istringstream info(shell("xwininfo -id " + id));
    std::string line;
    int found = 0;
    auto field = [&](const char* name, int& v) {
        size_t at = line.find(name);
        if (at == std::string::npos) return;
        v = std::atoi(line.c_str() + at + std::string(name).size());
        ++found;
    };
    while (std::getline(info, line)) {
        field("Absolute upper-left X:", g.x);
        field("Absolute upper-left Y:", g.y);
        field("Width:", g.w);
        field("Height:", g.h);
    }
    // Without the property xprop prints no " = ", and the extents stay zero; otherwise the order
    // is left, right, top, bottom.
    g.left = g.right = g.top = g.bottom = 0;
    std::string extents = shell("xprop -id " + id + " _NET_FRAME_EXTENTS");
    size_t eq = extents.find(" = ");
    if (eq != std::string::npos)
        std::sscanf(extents.c_str() + eq + 3, "%d, %d, %d, %d", &g.left, &g.right, &g.top, &g.bottom);
    return found == 4;
}

std::string find_window(const std::string& name) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        std::istringstream ids(shell("xdotool search --onlyvisible --name " + name));
        std::string id;
        if (ids >> id) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

std::unique_ptr<gv::Backend> open_window(gv::Console& con) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (auto backend = gv::make_window_backend(con)) return backend;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return nullptr;
}

}  // namespace gv_test
