// The GPS week rollover: which dates move on, and by how much.
#include "receiver/week_fix.h"

#include <cstdio>

#include "machine/calendar.h"

namespace gv {

namespace {

// Decides whether a record's date is moved on by whole rollovers, working in day numbers so that
// month and year ends need no care. The date text becomes a day, the live or the replay rule
// compares it with the clock's day, and a moved day is written back as text. week_fix_record keeps
// the last answer in p.weeks, so the rules run again only when the date characters change.
constexpr long long rollover_days = rollover_weeks * 7LL;

bool two_digits(const std::string& s, size_t at, int& v) {
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
    v = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
}

std::string yymmdd(long long day) {
    long long y;
    int m, d;
    civil_from_days(day, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", static_cast<int>(y % 100), m, d);
    return buf;
}

}  // namespace

bool record_date_day(const std::string& field2, long long& day) {
    int yy, mo, dd;
    if (!two_digits(field2, 0, yy) || !two_digits(field2, 2, mo) || !two_digits(field2, 4, dd)) return false;
    // "99" becomes 1999 and "79" becomes 2079; the full year is needed before the day is checked,
    // for the length of February.
    int year = yy >= 80 ? 1900 + yy : 2000 + yy;
    if (mo < 1 || mo > 12 || dd < 1 || dd > days_in_month(year, mo)) return false;
    day = days_from_civil(year, mo, dd);
    return true;
}

long long clock_day(const Clock& c) {
    if (c.is_virtual) return c.virtual_day;
    // "mm-dd-yyyy", the date the log's name is made from.
    const std::string d = date_text(c);
    int m = 0, dd = 0, y = 0;
    std::sscanf(d.c_str(), "%d-%d-%d", &m, &dd, &y);
    return days_from_civil(y, m, dd);
}

int live_rollover_weeks(long long day, long long today) {
    // The windows lie 7168 days apart and reach only 7 days each way, so at most one distance
    // fits.
    auto near = [&](long long d) { return d >= today - 7 && d <= today + 7; };
    if (near(day)) return 0;
    for (int n : {1, 2})
        if (near(day + n * rollover_days)) return n * rollover_weeks;
    return 0;
}

int replay_rollover_weeks(long long day, long long today) {
    // The longer move is tried first, to find the most that fits: with a clock in 2020, 1999-08-22
    // plus 2048 weeks is 2038, too late, so 1024 is taken.
    for (int n : {2, 1})
        if (day + n * rollover_days <= today) return n * rollover_weeks;
    return 0;
}

int moved_on_date(const Program& p, std::string& date) {
    const int16_t mode = p.setup.week_fix;
    const bool live = p.setup.input_mode == 1;
    long long day = 0;
    // Mode 1 moves live dates only; a replay needs 2 or more. On a return of 0 the caller's date
    // is left untouched.
    if (mode == 0 || (!live && mode < 2) || !record_date_day(p.rec.field[2], day)) return 0;
    const long long today = clock_day(p.con.clock);
    const int weeks = live ? live_rollover_weeks(day, today) : replay_rollover_weeks(day, today);
    if (weeks != 0) date = yymmdd(day + weeks * 7LL);
    return weeks;
}

int week_fix_record(Program& p) {
    WeekState& w = p.weeks;
    if (p.setup.week_fix == 0 || (p.setup.input_mode != 1 && p.setup.week_fix < 2)) return 0;
    const std::string& when = p.rec.field[2];
    // made tells a kept answer from none yet, since an empty field would equal the empty first
    // key. A kept 0 counts too, also for characters that are no date.
    if (w.made && when.compare(0, 6, w.key) == 0) return w.weeks;
    w.made = true;
    w.key.assign(when, 0, 6);
    w.weeks = moved_on_date(p, w.date);
    if (w.weeks != 0 && !w.title_said) {
        w.title_said = true;
        set_title_part(p.con, TitlePart::note,
                       "dates moved on " + std::to_string(w.weeks) + " weeks (GPS week rollover)");
    }
    return w.weeks;
}

}  // namespace gv
