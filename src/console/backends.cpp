// Stub until its subsystem is built.
#include "console/backends.h"

namespace gv {

std::unique_ptr<Backend> make_headless_backend(Console&) { return nullptr; }
std::unique_ptr<Backend> make_window_backend(Console&) { return nullptr; }

}  // namespace gv
