// The date and time line on row 2: date, weekday, time of day and time reference.
#include <algorithm>

#include "machine/format.h"
#include "machine/numbers.h"
#include "machine/text.h"
#include "display/display.h"
#include "receiver/week_fix.h"

namespace gv {

namespace {

// The date changes once a day: its text is made again only when its six characters change.
const std::string& date_text(DisplayCache& cache, const std::string& when) {
    const size_t n = std::min<size_t>(when.size(), 6);
    if (!cache.date_made || !starts_as(when, n, cache.date_key)) {
        cache.date_key.assign(when, 0, n);
        cache.date_text = format_fields(*cache.formats, "DATE..TIME=##/##/## (",
                             {to_number(chars(when, 1, 2)), to_number(chars(when, 3, 2)), to_number(chars(when, 5, 2))});
        cache.date_made = true;
    }
    return cache.date_text;
}

// The line drawn plainly: the date through its format, the minutes and seconds each through
// a two-character text field.
[[gnu::cold, gnu::noinline]] void plain_time_line(Screen& s, const std::string& date, const std::string& when,
                                                  const std::string& weekday, const std::string& reference) {
    write_formatted(s, "DATE..TIME=##/##/## (",
                    {to_number(chars(date, 1, 2)), to_number(chars(date, 3, 2)), to_number(chars(date, 5, 2))});
    write_text(s, weekday);
    write_text(s, ") ");
    write_text(s, chars(when, 8, 2));
    write_formatted(s, ":\\\\", {chars(when, 10, 2)});
    write_formatted(s, ":\\\\", {chars(when, 12, 2)});
    write_text(s, " ");
    write_line(s, reference);
}

}  // namespace

void show_time_line(Program& p) {
    FixState& fix = p.fix;
    const std::string& when = p.rec.field[2];
    // A record that ends before the reference character counts as local time.
    set_text(fix.time_ref_char, when.size() >= 7 ? std::string_view(when).substr(6, 1) : std::string_view("a"));

    // One character picks both the time reference and the weekday: "0".."6" UTC, "A".."G"
    // GPS time, "a".."g" local time, each Sunday to Saturday. Everything between falls into
    // the next range up by its code.
    int code = static_cast<unsigned char>(fix.time_ref_char[0]);
    if (code <= '6') {
        set_text(fix.time_ref_word, "UTC");
        fix.weekday_index = code - 47;
    } else if (code <= 'G') {
        set_text(fix.time_ref_word, "GPS");
        fix.weekday_index = code - 64;
    } else {
        set_text(fix.time_ref_word, "Loc");
        fix.weekday_index = code - 'a' + 1;
    }
    // The weekday table holds 0..10 with only 1..7 filled; an index beyond it (a blank gives a
    // negative one, "k" and later letters one above 10) shows an empty weekday like the
    // table's own empty entries.
    int idx = fix.weekday_index;
    static const std::string no_weekday;
    const std::string& weekday = idx >= 0 && idx <= 10 ? fix.weekday_names[static_cast<size_t>(idx)] : no_weekday;

    // The date and weekday, then the time of day as received, never converted, in
    // two-character fields after the hours, and the reference word: written one after the
    // other at the cursor, as one line.
    // A date from before the receiver's week rollover is shown moved on (whole weeks: the
    // weekday stays); the time of day is never touched.
    const std::string& date = week_fix_record(p) != 0 ? p.weeks.date : when;
    Screen& s = p.con.screen;
    place_cursor(s, 2, 1);
    if (p.setup.plain_drawing) [[unlikely]]
        return plain_time_line(s, date, when, weekday, fix.time_ref_word);
    write_text(s, date_text(p.cache, date));
    write_text(s, weekday);
    // ") hh:mm:ss " and the reference word, at most 12 + 3 characters.
    char time[15];
    char* q = time;
    *q++ = ')';
    *q++ = ' ';
    for (size_t i = 7; i < 9 && i < when.size(); ++i) *q++ = when[i];
    for (size_t from : {9u, 11u}) {
        *q++ = ':';
        for (size_t i = from; i < from + 2; ++i) *q++ = i < when.size() ? when[i] : ' ';
    }
    *q++ = ' ';
    for (size_t i = 0; i < fix.time_ref_word.size() && i < 3; ++i) *q++ = fix.time_ref_word[i];
    write_line(s, std::string_view(time, static_cast<size_t>(q - time)));
}

}  // namespace gv
