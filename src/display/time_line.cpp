// The date and time line on row 2: date, weekday, time of day and time reference.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "machine/format.h"
#include "machine/numbers.h"
#include "machine/text.h"
#include "display/display.h"
#include "display/status_rows.h"
#include "receiver/week_fix.h"

namespace gv {

namespace {

// The date changes once a day: its text is made again only when its six characters change.
// Same tells whether it is the text of the date before.
const std::string& date_text(DisplayCache& cache, const std::string& when, bool& same) {
    const size_t n = std::min<size_t>(when.size(), 6);
    same = cache.date_made && starts_as(when, n, cache.date_key);
    if (!same) {
        cache.date_key.assign(when, 0, n);
        cache.date_text = format_fields(*cache.formats, "DATE..TIME=##/##/## (",
                             {to_number(chars(when, 1, 2)), to_number(chars(when, 3, 2)), to_number(chars(when, 5, 2))});
        cache.date_made = true;
    }
    return cache.date_text;
}

// The first and one past the last place at which two texts of 16 characters differ (first 16
// when they are the same), a word of eight at a time.
std::pair<size_t, size_t> differing(const std::array<char, 16>& a, const std::array<char, 16>& b) {
    if constexpr (std::endian::native != std::endian::little) {
        size_t first = 0, last = 16;
        while (first < 16 && a[first] == b[first]) ++first;
        while (last > first && a[last - 1] == b[last - 1]) --last;
        return {first, last};
    }
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), 8), std::memcpy(&a1, a.data() + 8, 8);
    std::memcpy(&b0, b.data(), 8), std::memcpy(&b1, b.data() + 8, 8);
    const uint64_t d0 = a0 ^ b0, d1 = a1 ^ b1;  // character i in bits 8i to 8i + 7
    if ((d0 | d1) == 0) return {16, 16};
    const size_t first = d0 != 0 ? std::countr_zero(d0) / 8 : 8 + std::countr_zero(d1) / 8;
    const size_t last = d1 != 0 ? 16 - std::countl_zero(d1) / 8 : 8 - std::countl_zero(d0) / 8;
    return {first, last};
}

// The time of day changes on every record, mostly in its last digit: a text (of n characters,
// 0 after them) that its cells show already gets only the characters from the first to the
// last that differ, and the cursor ends where writing it whole leaves it.
void show_time(Program& p, const std::array<char, 16>& time, size_t n) {
    StatusRows& st = p.cache.status;
    Screen& s = p.con.screen;
    const int row = s.row, col = s.col;
    if (piece_shown(p, time_piece, n == st.time_n)) {
        const auto [first, last] = differing(time, st.time);
        if (first < n) {
            const int end = s.col;
            s.col = col + static_cast<int>(first);
            write_text(s, std::string_view(time.data() + first, last - first));
            s.col = end;
            piece_written(p, time_piece, row, col);
        }
    } else {
        write_text(s, std::string_view(time.data(), n));
        piece_written(p, time_piece, row, col);
    }
    st.time = time;
    st.time_n = n;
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

void time_line(Program& p) {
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
    StatusRows& st = p.cache.status;
    bool same_date;
    const std::string& date_part = date_text(p.cache, date, same_date);
    show_piece(p, date_piece, same_date && idx == st.weekday, [&](Screen& s) {
        write_text(s, date_part);
        write_text(s, weekday);
    });
    st.weekday = idx;
    // ") hh:mm:ss " and the reference word, at most 12 + 3 characters; of a whole field at once.
    std::array<char, 16> time{};
    if (when.size() == 13 && fix.time_ref_word.size() == 3) {
        const std::string& w = fix.time_ref_word;
        time = {')', ' ', when[7], when[8], ':', when[9], when[10], ':', when[11], when[12], ' ', w[0], w[1], w[2]};
        show_time(p, time, 14);
        return end_line(s);
    }
    char* q = time.data();
    *q++ = ')';
    *q++ = ' ';
    for (size_t i = 7; i < 9 && i < when.size(); ++i) *q++ = when[i];
    for (size_t from : {9u, 11u}) {
        *q++ = ':';
        for (size_t i = from; i < from + 2; ++i) *q++ = i < when.size() ? when[i] : ' ';
    }
    *q++ = ' ';
    for (size_t i = 0; i < fix.time_ref_word.size() && i < 3; ++i) *q++ = fix.time_ref_word[i];
    show_time(p, time, static_cast<size_t>(q - time.data()));
    end_line(s);
}

void show_time_line(Program& p) {
    if (!p.setup.plain_drawing) watch_status_rows(p);
    time_line(p);
}

}  // namespace gv
