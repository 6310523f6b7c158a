// For the window tests: an X server of the test's own (Xvfb, with openbox when asked), commands
// run against it, and pictures of its screen read back with ImageMagick's import.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>

#include "machine/console.h"

namespace gv_test {

// Xvfb at w x h (24 bits) on a display number it picks itself; with_wm: openbox on it too.
// Sets DISPLAY (and SDL_VIDEODRIVER=x11, SDL_AUDIODRIVER=dummy) for the process while it runs
// and puts them back when stopped.
class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { stop(); }
    // "" when it runs, else what went wrong.
    std::string start(int w, int h, bool with_wm);
    void stop();
    const std::string& display() const { return display_; }
    int width() const { return w_; }
    int height() const { return h_; }

private:
    pid_t xvfb_ = 0, wm_ = 0;
    std::string display_;
    int w_ = 0, h_ = 0;
    bool had_display_ = false;
    std::string old_display_;
};

// A shell command's standard output, or "" when it fails; never longer than 20 seconds.
std::string shell(const std::string& cmd);
bool have_program(const std::string& name);  // on the PATH

// A picture of the whole X screen.
struct Shot {
    int w = 0, h = 0;
    std::string rgb;
    int grey(int x, int y) const {  // the red channel; the window shows only greys
        return static_cast<unsigned char>(rgb[3 * (static_cast<size_t>(y) * w + x)]);
    }
    bool lit(int x, int y) const { return grey(x, y) >= 128; }
};
// Writes the screen to path (PPM) and reads it; false when import fails.
bool capture_screen(const std::string& path, Shot& shot);

// The box of pixels brighter than `above` (the picture on black) inside `in`, or w = 0 when
// there is none.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
Box bright_box(const Shot& s, int above, const Box& in);

// The window's place and size as the X server has it (inside the frame), and the frame's
// extents a window manager gives it (zero without one).
struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
};
bool window_geometry(const std::string& id, Geometry& g);
std::string find_window(const std::string& name);  // its id, "" when there is none

// A loaded machine can make the X server slow to take a new client, and SDL gives up at once:
// the window is asked for a few times before a test counts it as missing.
std::unique_ptr<gv::Backend> open_window(gv::Console& con);

}  // namespace gv_test
