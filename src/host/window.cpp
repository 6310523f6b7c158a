// The window backend: SDL2 shows the bitmap, delivers the keys and makes the beep.
// SDL stays inside the window files: this one, window_open.cpp (opening the window) and
// window_sound.cpp (the beep). The picture is scaled here (window_picture.h) into the window's
// own surface, and only what changed is put on the screen.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/backends.h"
#include "host/live.h"
#include "receiver/receiver.h"
#include "host/script.h"
#include "host/snapshot.h"
#include "host/window_open.h"
#include "host/window_picture.h"
#include "host/window_sound.h"
#include "host/window_status.h"

// Last: it brings Xlib and its macros along, for the descriptor of the X connection.
#include <SDL_syswm.h>

namespace gv {

namespace {

constexpr const char* window_name = "gpsview";
constexpr int f12_across = 2, f12_down = 5;        // F12: the picture in its shown proportions
constexpr Uint64 frame_ms = 17;         // at most about 60 pictures a second
constexpr Uint64 blink_ms = 500;        // the text cursor: on, then off, this long each
constexpr Uint64 note_ms = 3000;        // how long the title tells of a saved picture
constexpr int keyboard_idle_ms = 1000;  // how often a prompt looks after the link and the title
constexpr int wait_slice_ms = 10;       // without the X descriptor: look at fds this often
constexpr int signal_look_ms = 250;     // without the X descriptor: look for stop signals this often
constexpr unsigned step_check_every = 128;  // steps between two looks at the clock
constexpr Uint8 bar_track_grey = 0x30, bar_fill_grey = 0xA0;  // the progress bar
constexpr int status_ink = 0xC0;       // the status line's text, of 256 for white

// The one place that reads the screen's pixels: into one byte a pixel, 0 or 1.
void read_picture(const Screen& s, uint8_t* out) {
    // A cell's word holds its eight pixel rows, the top row in the low byte, the left pixel in
    // the top bit of each.
    for (int r = 0; r < text_rows; ++r)
        for (int c = 0; c < text_cols; ++c) {
            const uint64_t cell = s.px[static_cast<size_t>(r * text_cols + c)];
            for (int y = 0; y < 8; ++y) {
                const unsigned bits = static_cast<unsigned>(cell >> (8 * y)) & 0xFFu;
                uint8_t* at = out + static_cast<size_t>(r * 8 + y) * screen_w + static_cast<size_t>(c) * 8;
                for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>((bits >> (7 - i)) & 1u);
            }
        }
}

class WindowBackend : public Backend {
public:
    WindowBackend(Console& con, std::unique_ptr<ScriptRunner> script, SDL_Window* w, bool wm)
        : script_(std::move(script)), win_(w), wm_(wm), shown_(screen_w * screen_h), next_(screen_w * screen_h) {
        if (script_) script_->window_key = [this](const std::string& k) { return window_key(k); };
        x_fd_ = x_connection_fd(w);
        tell(con, std::string("window through SDL's ") + SDL_GetCurrentVideoDriver() + " video driver" +
                      (wm_ ? "" : ", no window manager"));
        catch_stop_signals();
        SDL_StartTextInput();
    }

    ~WindowBackend() override {
        release_stop_signals();
        sound_.close();
        if (shadow_) SDL_FreeSurface(shadow_);
        SDL_DestroyWindow(win_);
        SDL_Quit();
    }

    void step(Console& con) override {
        con_ = &con;
        if (script_ && !script_->ended()) script_->run(con);
        if (++steps_ % step_check_every != 0) return;
        Uint64 now = SDL_GetTicks64();
        if (now - last_service_ < frame_ms) return;
        service(con, now);
    }

    void wait(Console& con, const std::vector<int>& fds, int timeout_ms) override {
        idle(con, fds, timeout_ms, con.awaiting_line || con.awaiting_key);
    }

    void keyboard_wait(Console& con) override {
        std::vector<int> fds;
        bool pump_ok = true;
        while (con.keys.empty()) {
            fds.clear();
            if (pump_ok) serial_fds(con, fds);
            idle(con, fds, live_program(con) ? keyboard_idle_ms : -1, true);
            // The receiver keeps talking while the operator types: keep its lines.
            try {
                pump_serial(con);
            } catch (const ConsoleError&) {
                pump_ok = false;  // the read after the prompt meets the fault and reports it
            }
            // While the operator types, a live run's link keeps going out and a silent
            // receiver is still told; F10 ends it at once.
            if (Program* p = live_program(con)) keyboard_idle(*p);
        }
    }

    void beep(Console& con) override {
        sound_.beep([&con](const std::string& why) { tell(con, why); });
    }

    void flush(Console& con) override {
        Uint64 now = SDL_GetTicks64();
        update_cursor(con, now);
        present(con, now);
    }

private:
    // Until a key arrives, one of fds is readable or timeout_ms has passed.
    void idle(Console& con, const std::vector<int>& fds, int timeout_ms, bool keyboard) {
        con_ = &con;
        Uint64 start = SDL_GetTicks64();
        Uint64 delivered = delivered_;
        const size_t unseen = con.keys_unseen;
        const bool clicked = con.seek_click >= 0;
        for (;;) {
            if (script_ && !script_->ended()) script_->run(con);
            Uint64 now = SDL_GetTicks64();
            service(con, now);
            if (delivered_ != delivered || (keyboard && !con.keys.empty())) return;
            // The script's keys and a click on the bar are for the player, at the boundary after this wait.
            if (con.keys_unseen > unseen || (!keyboard && !clicked && con.seek_click >= 0)) return;
            if (!fds.empty() && poll_readable(fds, 0)) return;
            int sleep_ms = next_due_ms(con, now);
            if (timeout_ms >= 0) {
                Uint64 passed = now - start;
                if (passed >= static_cast<Uint64>(timeout_ms)) return;
                int left = static_cast<int>(timeout_ms - passed);
                // A wait shorter than a frame (a replay paced faster than pictures are shown)
                // lasts to the next picture: the records due meanwhile follow at once, and the
                // process wakes once a frame instead of once a record.
                if (fds.empty() && !keyboard && left < static_cast<int>(frame_ms))
                    left = std::max(left, static_cast<int>(static_cast<long long>(last_present_ + frame_ms) -
                                                           static_cast<long long>(now)));
                sleep_ms = sleep_ms < 0 ? left : std::min(sleep_ms, left);
            }
            sleep(fds, sleep_ms);
        }
    }

    // Milliseconds until the window has something to do by itself (-1: nothing).
    int next_due_ms(const Console& con, Uint64 now) const {
        int due = -1;
        auto take = [&due](long long ms) {
            int m = static_cast<int>(std::clamp(ms, 0LL, 1000000LL));
            due = due < 0 ? m : std::min(due, m);
        };
        auto at = [now](Uint64 t) { return static_cast<long long>(t) - static_cast<long long>(now); };
        if (wants_present(con)) take(at(last_present_ + frame_ms));
        if (con.awaiting_line) take(static_cast<long long>(blink_ms - (now - cursor_since_) % blink_ms));
        if (note_until_) take(at(note_until_));
        if (sound_.open()) take(100);
        // A title change held back by the rate is shown when its time comes (the virtual clock
        // does not move while the window sleeps: it waits for the next wake).
        if (!con.clock.is_virtual && title_due_in(con) >= 0) take(std::lround(title_due_in(con) * 1000));
        if (script_ && script_->hold_ms() >= 0) take(script_->hold_ms());
        return due;
    }

    // Sleeps until an event of the window, one of fds or a stop signal, at most sleep_ms.
    void sleep(const std::vector<int>& fds, int sleep_ms) {
        if (x_fd_ >= 0) {
            // Every event Xlib had read is taken by now (service pumps after presenting), so
            // the descriptor tells of every new one.
            poll_readable(fds, sleep_ms, x_fd_);
            return;
        }
        int cap = fds.empty() ? signal_look_ms : wait_slice_ms;
        SDL_WaitEventTimeout(nullptr, sleep_ms < 0 ? cap : std::clamp(sleep_ms, 1, cap));
    }

    // Shows what changed when a frame is due, takes the window's events, and ends the program
    // when the window was closed or a stop signal came. Presenting comes first: it may read
    // events off the connection, which the pump then takes.
    void service(Console& con, Uint64 now) {
        last_service_ = now;
        update_cursor(con, now);
        if (wants_present(con) && now - last_present_ >= frame_ms) present(con, now);
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(con, e);
        // The player takes the place at its next boundary.
        if (seek_to_ >= 0 && con.player_looks) con.seek_click = seek_to_;
        seek_to_ = -1;
        if (note_until_ && now >= note_until_) {
            set_title_part(con, TitlePart::note, "");
            note_until_ = 0;
        }
        show_title(con);
        sound_.tend(now);
        if (quit_ || stop_requested()) {
            quit_ = false;
            quit_program(con);
        }
    }

    static int x_connection_fd(SDL_Window* w) {
#if defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
            return ConnectionNumber(info.info.x11.display);
#else
        (void)w;
#endif
        return -1;
    }

    void handle(Console& con, const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                keep_minimum_size(e.window.data1, e.window.data2);
                damaged_ = true;
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED:
                damaged_ = true;
                break;
            default:
                break;  // focus, the pointer, a move: the picture stays as it is
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) click(e.button.x, e.button.y);
            break;
        case SDL_TEXTINPUT:
            for (char c : latin1_from_utf8(e.text.text))
                if (static_cast<unsigned char>(c) >= 32) deliver(con, std::string(1, c));
            break;
        case SDL_KEYDOWN: {
            // Ctrl-N, the night picture: a letter no prompt takes with Ctrl.
            const bool ctrl_n = e.key.keysym.sym == SDLK_n && (e.key.keysym.mod & KMOD_CTRL);
            std::string k = ctrl_n ? key_night : key_of(e.key.keysym.sym);
            if (!k.empty() && !window_key(k)) deliver(con, k);
            break;
        }
        default:
            break;
        }
    }

    // A window manager keeps the window at least as large as SDL asks; without one it is done here.
    void keep_minimum_size(int w, int h) {
        if (wm_ || full_screen_ || (w >= window_min_w && h >= window_min_h)) return;
        SDL_SetWindowSize(win_, std::max(w, window_min_w), std::max(h, window_min_h));
    }

    // A click on the progress bar, or in the margin it sits in, asks for that place of the replay.
    void click(int x, int y) {
        const PictureLayout& l = layout_;
        if (l.bar_h == 0 || l.w <= 0 || y < l.y + l.h || y >= l.y + l.h + bar_margin || x < l.x || x >= l.x + l.w)
            return;
        seek_to_ = (x - l.x + 0.5) / l.w;
    }

    void deliver(Console& con, const std::string& key) {
        ++delivered_;
        press_key(con, key);
    }

    static std::string key_of(SDL_Keycode sym) {
        if (sym >= SDLK_F1 && sym <= SDLK_F10) return function_key(1 + (sym - SDLK_F1));
        switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return key_enter;
        case SDLK_BACKSPACE: return key_backspace;
        case SDLK_ESCAPE: return key_escape;
        case SDLK_TAB: return key_tab;
        case SDLK_UP: return key_up;
        case SDLK_DOWN: return key_down;
        case SDLK_LEFT: return key_left;
        case SDLK_RIGHT: return key_right;
        case SDLK_HOME: return key_home;
        case SDLK_END: return key_end;
        case SDLK_PAGEUP: return key_page_up;
        case SDLK_PAGEDOWN: return key_page_down;
        case SDLK_F11: return key_f11;
        case SDLK_F12: return key_f12;
        default: return {};
        }
    }

    // F11 and F12 belong to the window, from the keyboard and from the script alike.
    bool window_key(const std::string& k) {
        if (k == key_f11) {
            toggle_full_screen();
            return true;
        }
        if (k == key_f12) {
            save_picture();
            return true;
        }
        if (k == key_night) {
            con_->night = !con_->night;
            return true;
        }
        return false;
    }

    // A window manager acts on SDL's request. Without one nobody does: the window would stay
    // as it was while SDL takes it for the screen's size, so the window is moved and sized to
    // the display here, and put back where it was.
    void toggle_full_screen() {
        full_screen_ = !full_screen_;
        damaged_ = true;
        if (wm_) {
            SDL_SetWindowFullscreen(win_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            return;
        }
        if (full_screen_) {
            SDL_GetWindowPosition(win_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(win_, &windowed_.w, &windowed_.h);
            SDL_Rect d;
            if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(win_)), &d) != 0) return;
            SDL_SetWindowPosition(win_, d.x, d.y);
            SDL_SetWindowSize(win_, d.w, d.h);
        } else {
            SDL_SetWindowSize(win_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(win_, windowed_.x, windowed_.y);
        }
    }

    // The title as the console's parts say, set only when they changed and at most as often
    // as show_title_now lets it; the status line says the same.
    void show_title(Console& con) {
        if (!show_title_now(con)) return;
        SDL_SetWindowTitle(win_, window_title(con).c_str());
        status_text_ = latin1_from_utf8(title_status(con));
    }

    void save_picture() {
        if (!con_) return;
        char name[64];
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        std::strftime(name, sizeof name, "gpsview-%Y%m%d-%H%M%S.png", &tm);
        bool ok = write_png(con_->screen, name, f12_across, f12_down, con_->night);
        set_title_part(*con_, TitlePart::note, (ok ? std::string("saved ") : std::string("cannot write ")) + name);
        show_title(*con_);
        note_until_ = SDL_GetTicks64() + note_ms;
    }

    // While a line is typed, the cursor blinks at the input position; it starts on whenever
    // it moves. cursor_cell_: the cell (row * 80 + col, 1-based) it is shown in, or -1.
    void update_cursor(const Console& con, Uint64 now) {
        if (!con.awaiting_line) {
            cursor_at_ = -1;
            cursor_cell_ = -1;
            return;
        }
        int at = cursor_row(con.screen) * text_cols + cursor_col(con.screen);
        if (at != cursor_at_) {
            cursor_at_ = at;
            cursor_since_ = now;
        }
        cursor_cell_ = (now - cursor_since_) / blink_ms % 2 == 0 ? at : -1;
    }

    int bar_fill(const Console& con) const {
        if (con.progress < 0) return -1;
        return static_cast<int>(std::lround(std::min(con.progress, 1.0) * layout_.bar_w));
    }

    bool wants_present(const Console& con) const {
        return damaged_ || con.screen.changes != shown_changes_ || cursor_cell_ != cursor_cell_shown_ ||
               bar_fill(con) != bar_shown_ || (con.progress >= 0) != (layout_.bar_h > 0) ||
               con.night != night_ || status_text_ != status_shown_;
    }

    // The picture as the window shows it: the screen, and over it the text cursor, an
    // underline on the bottom pixel row of its cell.
    void make_view(const Console& con) {
        read_picture(con.screen, next_.data());
        if (cursor_cell_ < 0) return;
        int row = cursor_cell_ / text_cols, col = cursor_cell_ % text_cols;
        if (col == 0) {
            --row;
            col = text_cols;
        }
        std::memset(&next_[static_cast<size_t>(row * 8 - 1) * screen_w + (col - 1) * 8], 1, 8);
    }

    // Lays the picture out again for the window's size and the bar; says the scaling chosen.
    void lay_out(Console& con, SDL_Surface* target, bool bar) {
        const WindowLayout both = lay_out_window(target->w, target->h, bar);
        layout_ = both.picture;
        status_ = both.status;
        scaler_ = make_scaler(layout_);
        night_ = con.night;
        for (int v = 0; v <= 256; ++v) {
            const Rgb c = picture_colour(v, night_);
            grey_[v] = SDL_MapRGB(target->format, c.r, c.g, c.b);
        }
        char text[160];
        if (layout_.exact)
            std::snprintf(text, sizeof text, "picture %d x %d, exact: each screen pixel %d x %d physical pixels",
                          layout_.w, layout_.h, layout_.across, layout_.down);
        else
            std::snprintf(text, sizeof text,
                          "picture %d x %d, sharp: each screen pixel %d x %d physical pixels, then smoothed down to size",
                          layout_.w, layout_.h, layout_.across, layout_.down);
        // Told whenever the picture changes, also when only its size does (the replay's bar, the
        // status line).
        std::string scaling = std::string(text);
        if (scaling != told_scaling_) tell(con, text);
        told_scaling_ = scaling;
    }

    // The surface drawn into: the window's own when it has 32-bit pixels, else one of the same
    // size whose changes are copied over.
    SDL_Surface* drawing_surface(SDL_Surface* window) {
        if (window->format->BytesPerPixel == 4) return window;
        if (shadow_ && (shadow_->w != window->w || shadow_->h != window->h)) {
            SDL_FreeSurface(shadow_);
            shadow_ = nullptr;
        }
        if (!shadow_) shadow_ = SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, SDL_PIXELFORMAT_XRGB8888);
        return shadow_;
    }

    // Puts on the screen what changed since the last picture: the rows of text cells that
    // differ, the bar, and everything after a change of the window.
    void present(Console& con, Uint64 now) {
        shown_changes_ = con.screen.changes;
        SDL_Surface* window = SDL_GetWindowSurface(win_);
        SDL_Surface* target = window ? drawing_surface(window) : nullptr;
        if (!target || target->w <= 0 || target->h <= 0) {
            damaged_ = false;
            return;
        }
        bool bar = con.progress >= 0;
        if (window != surface_ || target->w != layout_.win_w || target->h != layout_.win_h ||
            bar != (layout_.bar_h > 0) || con.night != night_) {
            surface_ = window;
            lay_out(con, target, bar);
            damaged_ = true;
        }
        make_view(con);
        rects_.clear();
        uint32_t* px = static_cast<uint32_t*>(target->pixels);
        const int pitch = target->pitch / 4;
        if (damaged_) {
            SDL_FillRect(target, nullptr, grey_[0]);
            scale_picture(next_.data(), layout_, scaler_, 0, 0, screen_w - 1, screen_h - 1, px, pitch, grey_);
            rects_.push_back(SDL_Rect{0, 0, target->w, target->h});
            bar_shown_ = -2;
            status_shown_.clear();
        } else {
            draw_changes(px, pitch);
        }
        if (status_text_ != status_shown_ && status_.h > 0) {
            draw_status(status_text_, status_, px, pitch, grey_[status_ink], grey_[0]);
            rects_.push_back(SDL_Rect{status_.x, status_.y, status_.w, status_.h});
        }
        status_shown_ = status_text_;
        int fill = bar_fill(con);
        if (fill != bar_shown_ && layout_.bar_h > 0) {
            SDL_Rect track{layout_.bar_x, layout_.bar_y, layout_.bar_w, layout_.bar_h};
            SDL_Rect done{track.x, track.y, fill, track.h};
            SDL_FillRect(target, &track, SDL_MapRGB(target->format, bar_track_grey, bar_track_grey, bar_track_grey));
            SDL_FillRect(target, &done, SDL_MapRGB(target->format, bar_fill_grey, bar_fill_grey, bar_fill_grey));
            rects_.push_back(track);
        }
        bar_shown_ = fill;
        cursor_cell_shown_ = cursor_cell_;
        shown_.swap(next_);
        const bool whole = damaged_;
        damaged_ = false;
        if (rects_.empty()) return;  // nothing the eye could see has changed
        if (target != window)
            for (SDL_Rect r : rects_) SDL_BlitSurface(target, &r, window, &r);
        if (whole)
            SDL_UpdateWindowSurface(win_);
        else
            SDL_UpdateWindowSurfaceRects(win_, rects_.data(), static_cast<int>(rects_.size()));
        last_present_ = now;
    }

    // Redraws what differs between the shown picture and the next, a row of text cells at a time.
    void draw_changes(uint32_t* px, int pitch) {
        for (int band = 0; band < text_rows; ++band) {
            int y0 = -1, y1 = -1, x0 = screen_w, x1 = -1;
            for (int y = band * 8; y < band * 8 + 8; ++y) {
                const uint8_t* a = &shown_[static_cast<size_t>(y) * screen_w];
                const uint8_t* b = &next_[static_cast<size_t>(y) * screen_w];
                if (std::memcmp(a, b, screen_w) == 0) continue;
                if (y0 < 0) y0 = y;
                y1 = y;
                int l = 0, r = screen_w - 1;
                while (a[l] == b[l]) ++l;
                while (a[r] == b[r]) --r;
                x0 = std::min(x0, l);
                x1 = std::max(x1, r);
            }
            if (y0 < 0) continue;
            PhysRect d = scale_picture(next_.data(), layout_, scaler_, x0, y0, x1, y1, px, pitch, grey_);
            if (d.w > 0 && d.h > 0) rects_.push_back(SDL_Rect{d.x, d.y, d.w, d.h});
        }
    }

    static void tell(const Console& con, const std::string& text) {
        if (con.options.verbose) std::fprintf(stderr, "gpsview: %s\n", text.c_str());
    }

    std::unique_ptr<ScriptRunner> script_;
    SDL_Window* win_;
    bool wm_;
    Console* con_ = nullptr;
    int x_fd_ = -1;
    // The picture: its layout and scaling, the view last shown and the next one.
    PictureLayout layout_;
    StatusLayout status_;
    std::string status_text_, status_shown_;  // what the status line says, and what it shows
    PictureScaler scaler_;
    uint32_t grey_[257] = {};  // the picture's colours, as picture_colour gives them
    bool night_ = false;       // the colours are the night's
    std::vector<uint8_t> shown_, next_;
    std::vector<SDL_Rect> rects_;
    SDL_Surface* surface_ = nullptr;  // the window's surface the layout is for
    SDL_Surface* shadow_ = nullptr;
    std::string told_scaling_;
    int bar_shown_ = -2;
    int cursor_at_ = -1, cursor_cell_ = -1, cursor_cell_shown_ = -1;
    Uint64 cursor_since_ = 0;
    uint64_t shown_changes_ = ~uint64_t(0);
    bool damaged_ = true;
    bool quit_ = false;
    bool full_screen_ = false;
    SDL_Rect windowed_{};
    double seek_to_ = -1;
    WindowSound sound_;
    unsigned steps_ = 0;
    uint64_t delivered_ = 0;
    Uint64 last_present_ = 0, last_service_ = 0, note_until_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(Console& con) {
    std::unique_ptr<ScriptRunner> script = load_script(con);
    OpenedWindow w = open_sdl_window(window_name);
    if (!w.window) return nullptr;
    return std::make_unique<WindowBackend>(con, std::move(script), w.window, w.wm);
}

}  // namespace gv
