// Logging: log file naming and writing state, comment file and comment entry.
#pragma once
#include "program/program.h"

namespace gv {

void make_log_file_name(Program& p);
void open_log(Program& p);                // serial mode, during open_channels
void toggle_log_writing(Program& p);      // F5
void switch_log_writing(Program& p);      // the toggle itself, also at the first fix
void write_log_record(Program& p);        // the log write of the record turn
// A record line that arrived but whose turn never came, as that turn would have logged it
// (the program is ending); a failure is said on standard error.
void log_on_the_way_out(Program& p, const std::string& line);
// A comment entry, the record line and the comment, in one write; false after a failure,
// which is shown on row 24 when show is set.
bool write_comment_entry(Program& p, const std::string& record, const std::string& comment, bool show);
// False when it cannot be made (said on row 24 when show).
bool open_comment_file(Program& p, bool show);
void enter_comment(Program& p);           // F2

// --gpx-live (gpx_live.cpp): the logged record as a track point, a line logged on the way out
// as one, an F2 comment as a waypoint. The file is opened (and an unclosed one closed) with
// the first of them.
void gpx_live_record(Program& p);
void gpx_live_line(Program& p, const std::string& line);
void gpx_live_comment(Program& p, const std::string& record, const std::string& comment);

}  // namespace gv
