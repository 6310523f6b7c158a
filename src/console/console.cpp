// Stub until its subsystem is built.
#include "console/console.h"

namespace gv {

void console_step(Console&) {}
void console_wait(Console&, const std::vector<int>&, int) {}
void beep(Console&) {}
void log_event(Console&, const std::string&) {}
void end_program(Console& con, int status) { close_all(con); throw EndProgram{status}; }

}  // namespace gv
