// Replay at the pace of the log's own clock. Each record is due a step of the log's time after
// the one before (divided by the rate), counted from when that one was due rather than from
// when it was drawn, so that the drawing time does not add up over a long replay.
#include <algorithm>
#include <cmath>

#include "export/pace.h"
#include "program/keys.h"

namespace gv {

namespace {

// A replay that has fallen this far behind (slow drawing, an operator prompt) goes on from
// now instead of rushing through the records it missed.
constexpr double late_limit_s = 1.0;
constexpr int longest_step_s = 60;


}  // namespace

int log_clock_step_s(int previous, int now) {
    int step = ((now - previous) % 86400 + 86400) % 86400;
    return step <= longest_step_s ? step : -1;
}

void pace_by_clock(Program& p, const std::string& line) {
    double rate = p.con.options.pace_clock;
    if (!(rate > 0) || p.setup.input_mode != 0) return;
    int tod = line.size() >= 19 ? record_time_of_day(line.substr(6, 13)) : -1;
    if (tod < 0) return;
    ExportState& s = export_state(p);
    double now = monotonic_seconds(p.con.clock), due = now;
    if (s.clock_paced_before) {
        int step = log_clock_step_s(s.previous_time_of_day, tod);
        if (step >= 0) due = s.previous_due_s + step / rate;
        if (due < now - late_limit_s) due = now;
        // The wait sleeps in the console, so the window stays alive and keys keep arriving;
        // their handlers run at the boundaries between the sleeps. The player's pause holds
        // the record here (after it the replay goes on from then); a seek ends the wait.
        while (replay_waits(p, now, due)) {
            console_wait(p.con, {}, replay_wait_ms(p, now, due));
            wait_boundary(p);
            now = monotonic_seconds(p.con.clock);
            if (due < now - late_limit_s) due = now;
        }
    }
    s.clock_paced_before = true;
    s.previous_time_of_day = tod;
    s.previous_due_s = due;
}

}  // namespace gv
