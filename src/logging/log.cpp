// The log file: its name from the start date and second, the writing state shown on row 2,
// and the per-record write.
#include <cmath>
#include <cstdio>

#include "console/console.h"
#include "program/recovery.h"
#include "logging/guarded.h"
#include "logging/logging.h"

namespace gv {

namespace {

constexpr int log_channel = 2;

std::string piece(const std::string& s, size_t pos, size_t n) {
    return pos < s.size() ? s.substr(pos, n) : std::string();
}

void show_log_state(Program& p, const char* text) {
    place_cursor(p.con.screen, 2, 62);
    write_line(p.con.screen, text);
}

}  // namespace

void make_log_file_name(Program& p) {
    // "mm-dd-yyyy" becomes yymmdd; then the second of the day as five digits, split 2 + 3
    // around the dot of an 8.3 name.
    std::string d = date_text(p.con.clock);
    std::string name = piece(d, 8, 2) + piece(d, 0, 2) + piece(d, 3, 2);
    double s = std::floor(static_cast<double>(seconds_since_midnight(p.con.clock)));
    int second = s < 0 ? 0 : s > 86399 ? 86399 : static_cast<int>(s);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05d", second);
    std::string t = digits;
    p.log.log_file_name = name + t.substr(0, 2) + "." + t.substr(2, 3);
}

void open_log(Program& p) {
    // Appended to, never emptied: a second run started in the same second of the same day
    // gets the same name and would otherwise destroy the earlier recording. A log that is
    // appended to is still a valid replay file, since it holds nothing but record lines.
    guarded(p, [&] {
        open_file(p.con, p.setup.data_dir + p.log.log_file_name, OpenMode::append, log_channel);
    });
    p.log.log_frozen = 1;
    place_cursor(p.con.screen, 2, 62);
    write_text(p.con.screen, "[Waiting]");
}

void toggle_log_writing(Program& p) {
    if (p.setup.input_mode == 0) return;   // file mode has no log
    if (p.plot.awaiting_first_fix == 1) {
        // Before the first fix nothing is written either way; the first fix toggles once more.
        // The indicator says now what that will bring: frozen, or writing (still waiting).
        p.log.log_frozen = p.log.log_frozen == 0 ? 1 : 0;
        show_log_state(p, p.log.log_frozen == 0 ? "[FREEZE ]" : "[Waiting]");
        return;
    }
    switch_log_writing(p);
}

void switch_log_writing(Program& p) {
    if (p.setup.input_mode == 0) return;
    if (p.log.log_frozen == 0) {
        show_log_state(p, "[FREEZE ]");
        p.log.log_frozen = 1;
    } else {
        show_log_state(p, "[Writing]");
        p.log.log_frozen = 0;
    }
}

void write_log_record(Program& p) {
    if (p.log.log_frozen == 1 || p.setup.input_mode != 1 || p.plot.awaiting_first_fix != 0)
        return;
    guarded(p, [&] { write_line_to(p.con, log_channel, p.rec.record_line); });
}

}  // namespace gv
