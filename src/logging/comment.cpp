// Stub until its subsystem is built.
#include "logging/logging.h"

namespace gv {

void open_comment_file(Program&) {}
void enter_comment(Program&) {}

}  // namespace gv
