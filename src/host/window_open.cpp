// Opening the window: SDL's video on a driver that shows something, the first size and place
// from the screen and the window manager's frame; and alsa-lib kept quiet.
#include "host/window_open.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>

// Last: it brings Xlib and its macros along, for asking the X server about a window manager.
#include <SDL_syswm.h>

namespace gv {

namespace {

constexpr int first_max_w = 1600;       // the largest first window: 1600 x 1200
constexpr Uint32 frame_wait_ms = 500;   // how long the window manager may take to say its frame

// The window manager's frame around the window, in pixels.
struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
};
// Until the window manager says: a title bar and thin edges.
constexpr Frame guessed_frame{32, 4, 4, 4};

// alsa-lib writes every complaint (no card, no PCM device) straight to standard error; with
// this as its handler a machine without sound stays quiet.
void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

// A window manager keeps _NET_SUPPORTING_WM_CHECK on the root window. Without one, nobody
// frames the window or acts on a request for full screen. Xlib is the copy SDL has loaded.
bool window_manager_present(SDL_Window* w) {
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (driver == "offscreen" || driver == "dummy") return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return true;
    auto intern = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto root = reinterpret_cast<Window (*)(Display*)>(dlsym(x11, "XDefaultRootWindow"));
    auto property = reinterpret_cast<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                             unsigned long*, unsigned long*, unsigned char**)>(
        dlsym(x11, "XGetWindowProperty"));
    auto release = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
    bool present = true;
    if (intern && root && property && release) {
        Display* d = info.info.x11.display;
        Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK", True);
        present = false;
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (check != None && property(d, root(d), check, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                                      &data) == Success)
            present = data && n == 1;
        if (data) release(data);
    }
    dlclose(x11);
    return present;
#else
    (void)w;
    return true;
#endif
}

// The first window: the largest 4:3 size whose frame fits the display's usable area, at most
// 1600 x 1200 and at least 640 x 480, centred there. The rectangle is the inside of the frame.
SDL_Rect first_geometry(int display, const Frame& f) {
    SDL_Rect u{0, 0, window_min_w + f.left + f.right, window_min_h + f.top + f.bottom};
    if (SDL_GetDisplayUsableBounds(display, &u) != 0) SDL_GetDisplayBounds(display, &u);
    int room_w = u.w - f.left - f.right, room_h = u.h - f.top - f.bottom;
    int k = std::min({room_w / 4, room_h / 3, first_max_w / 4});
    SDL_Rect r{0, 0, std::max(window_min_w, 4 * k), std::max(window_min_h, 3 * k)};
    r.x = u.x + f.left + std::max(0, (room_w - r.w) / 2);
    r.y = u.y + f.top + std::max(0, (room_h - r.h) / 2);
    return r;
}

// The frame, once the window manager has said it (after the window is shown); false when it
// says nothing in time. The events stay queued for the backend.
bool await_frame(SDL_Window* w, Frame& f) {
    Uint64 until = SDL_GetTicks64() + frame_wait_ms;
    for (;;) {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(w, &f.top, &f.left, &f.bottom, &f.right) == 0 &&
            (f.top || f.left || f.bottom || f.right))
            return true;
        if (SDL_GetTicks64() >= until) return false;
        SDL_Delay(10);
    }
}

// SDL tries its video drivers in turn. Those that show nothing (offscreen, dummy) are left out
// unless asked for, and so is Wayland without its runtime directory: it could not connect and
// would only complain on the terminal.
void choose_video_drivers() {
    if (SDL_getenv("SDL_VIDEODRIVER")) return;
    const char* socket = SDL_getenv("WAYLAND_DISPLAY");
    const bool wayland = SDL_getenv("XDG_RUNTIME_DIR") || (socket && socket[0] == '/');
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        std::string d = SDL_GetVideoDriver(i);
        if (d == "offscreen" || d == "dummy" || (d == "wayland" && !wayland)) continue;
        list += (list.empty() ? "" : ",") + d;
    }
    if (!list.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
}

// SDL falls back to drivers that show nothing (offscreen, dummy) when no display opens; only a
// user who names one in SDL_VIDEODRIVER gets it.
bool real_video_driver() {
    const char* d = SDL_GetCurrentVideoDriver();
    if (!d) return false;
    std::string name = d;
    if (name != "offscreen" && name != "dummy") return true;
    std::string asked = SDL_getenv("SDL_VIDEODRIVER") ? SDL_getenv("SDL_VIDEODRIVER") : "";
    for (size_t at = 0; at <= asked.size();) {
        size_t comma = std::min(asked.find(',', at), asked.size());
        if (SDL_strcasecmp(asked.substr(at, comma - at).c_str(), d) == 0) return true;
        at = comma + 1;
    }
    return false;
}

}  // namespace

// Sets the handler in the alsa-lib SDL will use. The library stays loaded while the handle
// is held, so SDL's own loading of it finds the handler in place.
void* quiet_alsa() {
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler"));
    if (set) set(alsa_quiet);
    return lib;
}

OpenedWindow open_sdl_window(const char* title) {
    // The program ends in order on Ctrl-C itself; SDL would only turn it into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is scaled here: the window's surface is put on the screen as it is, without
    // a renderer (Mesa's software one costs more than the picture).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    choose_video_drivers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return OpenedWindow{};
    if (!real_video_driver()) {
        SDL_Quit();
        return OpenedWindow{};
    }
    // Hidden until placed: a window manager places the frame where the window asks to be.
    SDL_Rect r = first_geometry(0, guessed_frame);
    SDL_Window* w = SDL_CreateWindow(title, r.x - guessed_frame.left, r.y - guessed_frame.top, r.w, r.h,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!w) {
        SDL_Quit();
        return OpenedWindow{};
    }
    SDL_SetWindowMinimumSize(w, window_min_w, window_min_h);
    int display = std::max(0, SDL_GetWindowDisplayIndex(w));
    bool wm = window_manager_present(w);
    if (!wm) {
        r = first_geometry(display, Frame{});
        SDL_SetWindowSize(w, r.w, r.h);
        SDL_SetWindowPosition(w, r.x, r.y);
    }
    SDL_ShowWindow(w);
    Frame f;
    if (wm && await_frame(w, f)) {
        SDL_Rect fitted = first_geometry(display, f);
        int x = 0, y = 0, cw = 0, ch = 0;
        SDL_GetWindowPosition(w, &x, &y);
        SDL_GetWindowSize(w, &cw, &ch);
        if (fitted.w != cw || fitted.h != ch) SDL_SetWindowSize(w, fitted.w, fitted.h);
        if (fitted.x != x || fitted.y != y) SDL_SetWindowPosition(w, fitted.x, fitted.y);
    }
    return OpenedWindow{w, wm};
}

}  // namespace gv
