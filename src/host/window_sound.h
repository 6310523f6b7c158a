// The window's beep (window_sound.cpp): a short tone through SDL's audio. The device is opened
// for a beep and closed again, with SDL's audio, after a second of quiet: while open, SDL's audio
// keeps a thread waking ten times a second to look for devices.
#pragma once
#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

namespace gv {

class WindowSound {
public:
    WindowSound();
    ~WindowSound();  // after SDL_Quit: lets alsa-lib go
    WindowSound(const WindowSound&) = delete;
    WindowSound& operator=(const WindowSound&) = delete;

    // Plays the tone unless one is still sounding. Without a sound device it is silent from
    // then on, and tell hears why, once.
    void beep(const std::function<void(const std::string&)>& tell);
    // Closes a device that has been quiet long enough.
    void tend(Uint64 now);
    bool open() const { return device_ != 0; }
    void close();  // before SDL_Quit

private:
    void* alsa_ = nullptr;
    bool failed_ = false, told_ = false;
    SDL_AudioDeviceID device_ = 0;
    std::vector<Sint16> tone_;
    Uint64 quiet_since_ = 0;
};

}  // namespace gv
