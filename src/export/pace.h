// --pace-clock X: a replay paced by the records' own times, X times real time.
#pragma once
#include <string>

#include "export/export.h"

namespace gv {

// Seconds of the log's clock from one record to the next, by their times of day, or -1 when
// the step is not one to wait for: a step back, or a gap of more than a minute (the receiver
// was off, or the log was joined from pieces). Midnight is a step of one second like any other.
int log_clock_step_s(int previous_time_of_day, int time_of_day);
// Called by read_record for each accepted line before it becomes the current record (file
// mode only): waits until the line is due. A line without a readable time goes on at once.
void pace_by_clock(Program& p, const std::string& line);

}  // namespace gv
