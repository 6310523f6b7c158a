// The two backends: the SDL2 window and the headless twin.
#pragma once
#include <memory>
#include <string>

#include "console/console.h"

namespace gv {

// Headless: the screen lives in memory; keys come only from the script (options.script).
// Raises std::runtime_error when the script cannot be read.
std::unique_ptr<Backend> make_headless_backend(Console& con);
// The window; nullptr when no display can be opened. A script, when given, types first.
std::unique_ptr<Backend> make_window_backend(Console& con);

}  // namespace gv
