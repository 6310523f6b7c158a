// Stub until its subsystem is built.
#include "console/console.h"

namespace gv {

std::string environment(const std::string&) { return {}; }
void list_files(Console&, const std::string&) {}

}  // namespace gv
