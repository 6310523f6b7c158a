// The date and time line on row 2: date, weekday, time of day and time reference.
#include "console/format.h"
#include "console/numbers.h"
#include "console/text.h"
#include "display/display.h"

namespace gv {

void show_time_line(Program& p) {
    FixState& fix = p.fix;
    const std::string& when = p.rec.field[2];
    std::string year = chars(when, 1, 2), month = chars(when, 3, 2), day = chars(when, 5, 2);
    fix.time_ref_char = chars(when, 7, 1);
    // A record that ends before the reference character counts as local time.
    if (fix.time_ref_char.empty()) fix.time_ref_char = "a";

    // One character picks both the time reference and the weekday: "0".."6" UTC, "A".."G"
    // GPS time, "a".."g" local time, each Sunday to Saturday. Everything between falls into
    // the next range up by its code.
    int code = static_cast<unsigned char>(fix.time_ref_char[0]);
    if (code <= '6') {
        fix.time_ref_word = "UTC";
        fix.weekday_index = code - 47;
    } else if (code <= 'G') {
        fix.time_ref_word = "GPS";
        fix.weekday_index = code - 64;
    } else {
        fix.time_ref_word = "Loc";
        fix.weekday_index = code - 'a' + 1;
    }
    // The weekday table holds 0..10 with only 1..7 filled; an index beyond it (a blank gives a
    // negative one, "k" and later letters one above 10) shows an empty weekday like the
    // table's own empty entries.
    int idx = fix.weekday_index;
    static const std::string no_weekday;
    const std::string& weekday = idx >= 0 && idx <= 10 ? fix.weekday_names[static_cast<size_t>(idx)] : no_weekday;

    Screen& s = p.con.screen;
    place_cursor(s, 2, 1);
    write_formatted(s, "DATE..TIME=##/##/## (", {to_number(year), to_number(month), to_number(day)});
    write_text(s, weekday);
    write_text(s, ") ");
    // The time of day is shown as received, never converted.
    write_text(s, chars(when, 8, 2));
    write_formatted(s, ":\\\\", {chars(when, 10, 2)});
    write_formatted(s, ":\\\\", {chars(when, 12, 2)});
    write_text(s, " ");
    write_line(s, fix.time_ref_word);
}

}  // namespace gv
