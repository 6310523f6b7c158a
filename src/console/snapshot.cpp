// Stub until its subsystem is built.
#include "console/snapshot.h"

namespace gv {

bool write_png(const Screen&, const std::string&) { return false; }
bool write_snapshot(const Screen&, const std::string&, const std::string&) { return false; }

}  // namespace gv
