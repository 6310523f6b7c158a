// The two backends: the SDL2 window and the headless twin.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "machine/console.h"

namespace gv {

// Headless: the screen lives in memory; keys come only from the script (options.script).
// Raises std::runtime_error when the script cannot be read.
std::unique_ptr<Backend> make_headless_backend(Console& con);
// The window; nullptr when no display can be opened. A script, when given, types first.
std::unique_ptr<Backend> make_window_backend(Console& con);

// What both backends share.
// Sleeps until one of fds is readable (or hung up) or timeout_ms (-1: no limit) has passed;
// true when one of fds is. wake_fd readable and a stop signal also end the sleep.
bool poll_readable(const std::vector<int>& fds, int timeout_ms, int wake_fd = -1);
// Ctrl-C and SIGTERM only set a flag while a backend lives; the backend ends the program in
// order at its next step or wait. Counted, so that nested backends (tests) restore correctly.
void catch_stop_signals();
void release_stop_signals();
bool stop_requested();   // and forgets the request
// The window was closed or a stop was requested: the program ends as F10 ends it, taking what
// has arrived into its files first (end_program closes every channel).
[[noreturn]] void quit_program(Console& con);
// UTF-8 to the program's 8-bit characters: code points above 255 are dropped, bytes that are
// not UTF-8 are taken as they are.
std::string latin1_from_utf8(const std::string& text);

}  // namespace gv
