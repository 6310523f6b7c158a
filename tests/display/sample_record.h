// A full 108-character receiver record and a way to change single fields of it, for the
// record and display tests.
#pragma once
#include <string>

#include "program/program.h"
#include "receiver/receiver.h"

namespace gv::test {

// Field by field: identifier, date and time (95-01-03, UTC Wednesday, 09:05:07), latitude,
// longitude, height, speed, heading, field 8, DOP letter, satellites used, datum, eight
// satellite groups, fields 20 to 23.
inline const std::string sample_fields[24] = {
    "",         "SONY73",   "9501033090507", "N3539291", "E13944288", "  -25", "100",
    "045",      "ABCDEFGHIJKLM", "C",      "4",         "A",         "DJSFM", "bbaAB",
    "AAAAA",    "AAAAA",    "AAAAA",         "AAAAA",    "AAAAA",     "AAAAA", "1",
    "23",       "4",        "5",
};

inline std::string sample_line() {
    std::string line;
    for (int n = 1; n <= 23; ++n) line += sample_fields[n];
    return line;
}

// The sample record with field n replaced (same width expected) and cut into p.rec.
inline void load_record(Program& p, const std::string& line = sample_line()) {
    p.rec.record_line = line;
    cut_fields(p.rec);
}

inline std::string with_field(int n, const std::string& value) {
    std::string line;
    for (int k = 1; k <= 23; ++k) line += k == n ? value : sample_fields[k];
    return line;
}

// What the turn's displays need set before a record is shown: the weekday names, the factors,
// the needle's dial, the speed bar and the plot scale; no valid fix yet, so the plot stays out
// of it; no log and no link.
inline void set_up_turn(Program& p) {
    p.fix.weekday_names = {"", "SUN", "MON", "TUE", "WED", "THE", "FRI", "SAT", "", "", ""};
    p.fix.degree_factor = 0.0174553f;
    p.fix.distance_unit_factor = 1.0f;
    p.fix.first_display_pass = 1;
    p.ind.heading_dial_x = 602;
    p.ind.heading_dial_y = 23;
    p.ind.heading_needle_len_x = 28;
    p.ind.heading_needle_len_y = 13;
    p.ind.speed_bar_top = 199;
    p.plot.plot_scale_km = 10;
    p.plot.awaiting_first_fix = 1;
    p.log.log_frozen = 1;
    p.link.aux_link_state = 0;
}

}  // namespace gv::test
