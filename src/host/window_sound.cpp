/*
 * Synthesises one tone up front and queues it on an SDL audio device that exists only around
 * beeps. A beep opens the device if needed, regular calls to tend close it after a quiet spell,
 * and the next beep reopens it. The alsa-lib handle outlives these cycles and is released only on
 * destruction.
 */
#include "host/window_sound.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

#include "host/window_open.h"

namespace gv {

namespace {

constexpr Uint64 keep_ms = 1000;  // an idle device is closed after this
constexpr int rate = 22050, tone_hz = 800, tone_ms = 120;

}  // namespace

// A short tone for the audio queue, faded in and out over 5 ms so that it does not click.
WindowSound::WindowSound() {
    int n = rate * tone_ms / 1000, fade = rate / 200;
    tone_.resize(n);
    for (int i = 0; i < n; ++i) {
        // With n = 2646 and fade = 110, the factor is 0 at both end samples and 1 from i = 110 to
        // 2535.
        double env = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
        tone_[i] = static_cast<Sint16>(8000 * env * std::sin(2 * M_PI * tone_hz * i / rate));
    }
}

WindowSound::~WindowSound() {
    if (alsa_) dlclose(alsa_);
}

void WindowSound::beep(const std::function<void(const std::string&)>& tell) {
    if (!device_ && !failed_) {
        // Must precede SDL's audio start, which may already make alsa-lib complain.
        if (!alsa_) alsa_ = quiet_alsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{};
            want.freq = rate;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 512;
            // Allowed changes are 0, so SDL converts for the hardware and the samples in tone_
            // always fit.
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
            if (device_ && !told_) tell(std::string("sound through SDL's ") + SDL_GetCurrentAudioDriver() + " audio driver");
            told_ = true;
        }
        if (!device_) {
            tell(std::string("no sound device (") + SDL_GetError() + "): the beep is silent");
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            failed_ = true;
        }
    }
    if (!device_) return;
    Uint32 bytes = static_cast<Uint32>(tone_.size() * sizeof(tone_[0]));
    // One whole tone (5292 bytes) may still wait, so at most two are queued.
    if (SDL_GetQueuedAudioSize(device_) > bytes) return;  // beeps in a row do not pile up
    SDL_QueueAudio(device_, tone_.data(), bytes);
    SDL_PauseAudioDevice(device_, 0);
    quiet_since_ = SDL_GetTicks64();
}

// now must come from SDL_GetTicks64, the clock beep stamps quiet_since_ with.
void WindowSound::tend(Uint64 now) {
    if (!device_) return;
    if (SDL_GetQueuedAudioSize(device_) > 0)
        quiet_since_ = now;
    else if (now - quiet_since_ >= keep_ms)
        close();
}

void WindowSound::close() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
}

}  // namespace gv
