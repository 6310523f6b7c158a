// Logging: log file naming and writing state, comment file and comment entry.
#pragma once
#include "program/program.h"

namespace gv {

void make_log_file_name(Program& p);
void open_log(Program& p);                // serial mode, during open_channels
void toggle_log_writing(Program& p);      // F5
void switch_log_writing(Program& p);      // the toggle itself, also at the first fix
void write_log_record(Program& p);        // the log write of the record turn
void open_comment_file(Program& p);
void enter_comment(Program& p);           // F2

}  // namespace gv
