// Stub until its subsystem is built.
#include "frame/frame.h"

namespace gv {

void on_error(Program&, bool) {}
void recover(Program&, const ConsoleError& e, ErrorPlace) { throw e; }
void default_error_report(Program& p, const ConsoleError&, const char*) { end_program(p.con, 1); }

}  // namespace gv
