// Error recovery: one handler that decides by the place and the code of an error.
#pragma once
#include "program/program.h"

namespace gv {

// Places the recovery tells apart.
enum class ErrorPlace { other, waypoint_open, waypoint_read, replay_open, serial_read, log_write };
// Thrown to start the set-up sequence again without the scale prompt.
struct RestartSetup {};
void on_error(Program& p, bool install);
// Handles err at place. Returns when the failed read should run again (codes 57 and 69 while
// reading the receiver) or be skipped (waypoint places); otherwise ends the program or throws
// RestartSetup.
void recover(Program& p, const ConsoleError& err, ErrorPlace place);
// The default report: the error and where it happened, then the program ends with status 1.
[[noreturn]] void default_error_report(Program& p, const ConsoleError& err, const char* where);

}  // namespace gv
