// Opening the window (window_open.cpp): SDL's video on a driver that shows something, the first
// size and place from the screen, and what the window manager, if any, does.
#pragma once
#include <SDL.h>

namespace gv {

constexpr int window_min_w = 640, window_min_h = 480;  // the smallest window

struct OpenedWindow {
    SDL_Window* window = nullptr;  // nullptr: no display can be opened (and SDL is quit)
    bool wm = false;               // a window manager frames it and acts on full screen
};
// Initialises SDL's video and opens the window, shown, as large as the screen allows.
OpenedWindow open_sdl_window(const char* title);

// alsa-lib prints its complaints to standard error; this silences them in the copy SDL will
// load. Returns the handle that keeps it loaded (dlclose it after SDL_Quit), or nullptr.
void* quiet_alsa();

}  // namespace gv
