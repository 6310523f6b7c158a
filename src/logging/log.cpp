// The log file: its name from the start date and second, the writing state shown on row 2,
// and the per-record write.
#include <cmath>
#include <cstdio>

#include "machine/console.h"
#include "program/hemisphere.h"
#include "program/recovery.h"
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

// The record's own time of day, hh:mm:ss, as characters 8 to 13 of field 2 give it.
std::string record_time(const std::string& line) {
    std::string t = piece(line, 13, 6);
    if (t.size() < 6) return "(no time)";
    return t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
}

// The line and its line end in one write: the log holds whole records only.
void log_line(Program& p, const std::string& line) {
    write_line_to(p.con, log_channel, line);
    p.live.last_logged_time = record_time(line);
}

std::string last_whole_record(const Program& p) {
    return p.live.last_logged_time.empty() ? "no record written yet"
                                           : "last whole record " + p.live.last_logged_time;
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
    try {
        open_file(p.con, p.setup.data_dir + p.log.log_file_name, OpenMode::append, log_channel);
    } catch (const ConsoleError& e) {
        p.live.log_failed = true;
        default_error_report(p, e, "opening the log");
    }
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
    p.live.turn_logged = true;
    if (p.log.log_frozen == 1 || p.setup.input_mode != 1 || p.plot.awaiting_first_fix != 0)
        return;
    try {
        log_line(p, p.rec.record_line);
        gpx_live_record(p);
    } catch (const ConsoleError& e) {
        // A full disk, a file-size limit, a failing disk: the run cannot keep its records, and
        // the operator is told which file, why, and up to which record it is whole.
        p.live.log_failed = true;
        default_error_report(p, e, ("writing the log, " + last_whole_record(p)).c_str());
    }
}

void log_on_the_way_out(Program& p, const std::string& line) {
    if (p.live.log_failed || p.setup.input_mode != 1 || !channel_open(p.con, log_channel)) return;
    // The turn that would have read it: its first valid fix (N or S in column 20, the
    // latitude's letter, tested as the turn tests it) starts the log.
    if (p.plot.awaiting_first_fix == 1 && valid_fix_letter(piece(line, 19, 1))) {
        p.plot.awaiting_first_fix = 0;
        p.log.log_frozen = p.log.log_frozen == 0 ? 1 : 0;
    }
    if (p.log.log_frozen == 1 || p.plot.awaiting_first_fix != 0) return;
    try {
        log_line(p, line);
        gpx_live_line(p, line);
    } catch (const ConsoleError& e) {
        p.live.log_failed = true;
        std::fprintf(stderr, "gpsview: %s; the log is whole up to its %s\n", e.what(), last_whole_record(p).c_str());
    }
}

}  // namespace gv
