// The window backend: SDL2 shows the bitmap, delivers the keys and makes the beep.
// SDL stays inside this file.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "console/backends.h"
#include "console/script.h"
#include "console/snapshot.h"

// Last: it brings Xlib and its macros along, for the descriptor of the X connection.
#include <SDL_syswm.h>

namespace gv {

namespace {

constexpr const char* window_name = "gpsview";
// The screen the picture was made for showed each pixel about 2.4 times as tall as wide;
// 2.5 lets a whole vertical factor with a whole horizontal one: 2 across, 5 down.
constexpr int pixel_tall_num = 5, pixel_tall_den = 2;
constexpr int initial_w = screen_w * 2, initial_h = screen_h * 5;
constexpr Uint64 frame_ms = 16;         // at most about 60 pictures a second
constexpr Uint64 note_ms = 3000;        // how long the title tells of a saved picture
constexpr int wait_slice_ms = 10;       // without the X descriptor: look at fds this often
constexpr int signal_look_ms = 250;     // without the X descriptor: look for stop signals this often
constexpr Uint64 audio_keep_ms = 1000;  // an idle audio device is closed after this
constexpr unsigned step_check_every = 128;  // steps between two looks at the clock

constexpr int beep_rate = 22050, beep_hz = 800, beep_ms = 120;

class WindowBackend : public Backend {
public:
    WindowBackend(std::unique_ptr<ScriptRunner> script, SDL_Window* w, SDL_Renderer* r, SDL_Texture* t)
        : script_(std::move(script)), win_(w), ren_(r), tex_(t), argb_(screen_w * screen_h) {
        if (script_) script_->window_key = [this](const std::string& k) { return window_key(k); };
        x_fd_ = x_connection_fd(w);
        audio_ok_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        make_tone();
        catch_stop_signals();
        SDL_StartTextInput();
    }

    ~WindowBackend() override {
        release_stop_signals();
        if (audio_) SDL_CloseAudioDevice(audio_);
        SDL_DestroyTexture(tex_);
        SDL_DestroyRenderer(ren_);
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
            idle(con, fds, -1, true);
            // The receiver keeps talking while the operator types: keep its lines.
            try {
                pump_serial(con);
            } catch (const ConsoleError&) {
                pump_ok = false;  // the read after the prompt meets the fault and reports it
            }
        }
    }

    // The device is opened for a beep and closed again when it has been quiet for a while:
    // an open device keeps a thread busy even while it plays nothing.
    void beep(Console&) override {
        if (!audio_ok_) return;
        if (!audio_) {
            SDL_AudioSpec want{};
            want.freq = beep_rate;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 512;
            audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
            if (!audio_) {
                audio_ok_ = false;  // no sound device: silent from now on
                return;
            }
        }
        Uint32 bytes = static_cast<Uint32>(tone_.size() * sizeof(tone_[0]));
        if (SDL_GetQueuedAudioSize(audio_) > bytes) return;  // beeps in a row do not pile up
        SDL_QueueAudio(audio_, tone_.data(), bytes);
        SDL_PauseAudioDevice(audio_, 0);
        quiet_since_ = SDL_GetTicks64();
    }

    void flush(Console& con) override { present(con, SDL_GetTicks64()); }

private:
    // Until a key arrives, one of fds is readable or timeout_ms has passed.
    void idle(Console& con, const std::vector<int>& fds, int timeout_ms, bool keyboard) {
        con_ = &con;
        Uint64 start = SDL_GetTicks64();
        Uint64 delivered = delivered_;
        for (;;) {
            if (script_ && !script_->ended()) script_->run(con);
            Uint64 now = SDL_GetTicks64();
            service(con, now);
            if (delivered_ != delivered || (keyboard && !con.keys.empty())) return;
            if (!fds.empty() && poll_readable(fds, 0)) return;
            int sleep_ms = next_due_ms(now);
            if (timeout_ms >= 0) {
                Uint64 passed = now - start;
                if (passed >= static_cast<Uint64>(timeout_ms)) return;
                int left = static_cast<int>(timeout_ms - passed);
                sleep_ms = sleep_ms < 0 ? left : std::min(sleep_ms, left);
            }
            sleep(fds, sleep_ms);
        }
    }

    // Milliseconds until the window has something to do by itself (-1: nothing).
    int next_due_ms(Uint64 now) const {
        int due = -1;
        auto take = [&due](long long ms) {
            int m = static_cast<int>(std::clamp(ms, 0LL, 1000000LL));
            due = due < 0 ? m : std::min(due, m);
        };
        if (damaged_ || con_->screen.changes != shown_changes_)
            take(static_cast<long long>(last_present_ + frame_ms) - static_cast<long long>(now));
        if (note_until_) take(static_cast<long long>(note_until_) - static_cast<long long>(now));
        if (audio_) take(100);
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

    // Shows a changed screen when a frame is due, takes the window's events, and ends the
    // program when the window was closed or a stop signal came. Presenting comes first: it
    // may read events off the connection, which the pump then takes.
    void service(Console& con, Uint64 now) {
        last_service_ = now;
        if ((con.screen.changes != shown_changes_ || damaged_) && now - last_present_ >= frame_ms) present(con, now);
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(con, e);
        if (note_until_ && now >= note_until_) {
            set_title_part(con, TitlePart::note, "");
            note_until_ = 0;
        }
        show_title(con);
        if (audio_) {
            if (SDL_GetQueuedAudioSize(audio_) > 0) {
                quiet_since_ = now;
            } else if (now - quiet_since_ >= audio_keep_ms) {
                SDL_CloseAudioDevice(audio_);
                audio_ = 0;
            }
        }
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
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
            damaged_ = true;
            break;
        case SDL_TEXTINPUT:
            for (char c : latin1_from_utf8(e.text.text))
                if (static_cast<unsigned char>(c) >= 32) deliver(con, std::string(1, c));
            break;
        case SDL_KEYDOWN: {
            std::string k = key_of(e.key.keysym.sym);
            if (!k.empty() && !window_key(k)) deliver(con, k);
            break;
        }
        default:
            break;
        }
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
        case SDLK_F11: return key_f11;
        case SDLK_F12: return key_f12;
        default: return {};
        }
    }

    // F11 and F12 belong to the window, from the keyboard and from the script alike.
    bool window_key(const std::string& k) {
        if (k == key_f11) {
            fullscreen_ = !fullscreen_;
            SDL_SetWindowFullscreen(win_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            damaged_ = true;
            return true;
        }
        if (k == key_f12) {
            save_picture();
            return true;
        }
        return false;
    }

    // The title as the console's parts say, set only when they changed.
    void show_title(Console& con) {
        if (con.title_changes == shown_title_changes_) return;
        shown_title_changes_ = con.title_changes;
        SDL_SetWindowTitle(win_, window_title(con).c_str());
    }

    void save_picture() {
        if (!con_) return;
        char name[64];
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        std::strftime(name, sizeof name, "gpsview-%Y%m%d-%H%M%S.png", &tm);
        set_title_part(*con_, TitlePart::note,
                       (write_png(con_->screen, name) ? std::string("saved ") : std::string("cannot write ")) + name);
        show_title(*con_);
        note_until_ = SDL_GetTicks64() + note_ms;
    }

    // The largest picture of the screen's proportions with a whole vertical factor, so that
    // every row is equally tall; a window too small for that gets a plain fit.
    SDL_Rect picture_rect() const {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(ren_, &w, &h);
        int unit_w = screen_w * pixel_tall_den / pixel_tall_num;  // width per vertical factor 1
        int ky = h / screen_h;
        while (ky > 0 && ky * unit_w > w) --ky;
        SDL_Rect r{0, 0, ky * unit_w, ky * screen_h};
        if (ky == 0) {
            double s = std::min(static_cast<double>(w) / unit_w, static_cast<double>(h) / screen_h);
            r.w = std::max(1, static_cast<int>(unit_w * s));
            r.h = std::max(1, static_cast<int>(screen_h * s));
        }
        r.x = (w - r.w) / 2;
        r.y = (h - r.h) / 2;
        return r;
    }

    void present(Console& con, Uint64 now) {
        for (size_t i = 0; i < argb_.size(); ++i) argb_[i] = pixel_at(con.screen, static_cast<int>(i % screen_w), static_cast<int>(i / screen_w)) ? 0xFFFFFFFFu : 0xFF000000u;
        SDL_UpdateTexture(tex_, nullptr, argb_.data(), screen_w * 4);
        SDL_SetRenderDrawColor(ren_, 0, 0, 0, 255);
        SDL_RenderClear(ren_);
        SDL_Rect dst = picture_rect();
        SDL_RenderCopy(ren_, tex_, nullptr, &dst);
        SDL_RenderPresent(ren_);
        shown_changes_ = con.screen.changes;
        damaged_ = false;
        last_present_ = now;
    }

    // A short tone for the audio queue, faded in and out over 5 ms so that it does not click.
    void make_tone() {
        int n = beep_rate * beep_ms / 1000, fade = beep_rate / 200;
        tone_.resize(n);
        for (int i = 0; i < n; ++i) {
            double env = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
            tone_[i] = static_cast<Sint16>(8000 * env * std::sin(2 * M_PI * beep_hz * i / beep_rate));
        }
    }

    std::unique_ptr<ScriptRunner> script_;
    SDL_Window* win_;
    SDL_Renderer* ren_;
    SDL_Texture* tex_;
    std::vector<Uint32> argb_;
    Console* con_ = nullptr;
    int x_fd_ = -1;
    bool audio_ok_ = false;
    SDL_AudioDeviceID audio_ = 0;
    std::vector<Sint16> tone_;
    Uint64 quiet_since_ = 0;
    uint64_t shown_changes_ = ~uint64_t(0);
    uint64_t shown_title_changes_ = 0;
    bool damaged_ = true;
    bool quit_ = false;
    bool fullscreen_ = false;
    unsigned steps_ = 0;
    uint64_t delivered_ = 0;
    Uint64 last_present_ = 0, last_service_ = 0, note_until_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(Console& con) {
    std::unique_ptr<ScriptRunner> script = load_script(con);
    // The program ends in order on Ctrl-C itself; SDL would only turn it into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
    SDL_Window* w = SDL_CreateWindow(window_name, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, initial_w,
                                     initial_h, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
    if (w && !r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* t = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_w, screen_h)
                       : nullptr;
    if (!t) {
        if (r) SDL_DestroyRenderer(r);
        if (w) SDL_DestroyWindow(w);
        SDL_Quit();
        return nullptr;
    }
    return std::make_unique<WindowBackend>(std::move(script), w, r, t);
}

}  // namespace gv
