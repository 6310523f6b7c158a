// Dates across the GPS week rollover. A receiver counts the GPS week in ten bits, so every
// 1024 weeks (19.6 years: 1999-08-22, 2019-04-07, 2038-11-21) its dates fall back to where its
// count began: the old receiver shows 1999 for 2019. Whole weeks keep the weekday and the time
// of day; only the date moves. The record line, and so the log, keeps the date as received.
//
// A live receiver: a date that lands within a week of the clock's date when moved on 1024 or
// 2048 weeks is moved on; every other date is shown as received. A replay has no "now" of its
// own, so its dates move only with --week-fix: by 1024 or 2048 weeks, the most that keep the
// date on or before the clock's date, since a log was recorded before it is replayed.
#pragma once
#include <string>

#include "program/program.h"

namespace gv {

constexpr int rollover_weeks = 1024;

// The day (since 1970-01-01) of the YYMMDD that field 2 begins with, two-digit years 80..99
// in the 1900s as everywhere else; false when the characters are no date.
bool record_date_day(const std::string& field2, long long& day);
// The clock's date as days since 1970-01-01: the machine's, or --clock's virtual one.
long long clock_day(const Clock& c);
// How far to move a date on, in weeks: 0, 1024 or 2048.
int live_rollover_weeks(long long day, long long today);
int replay_rollover_weeks(long long day, long long today);

// The current record's date by the rule for its input and p.setup.week_fix, without keeping
// anything: the weeks it is moved on, and when they are not 0, the moved YYMMDD in `date`.
int moved_on_date(const Program& p, std::string& date);
// The same for every record's turn, made once a day: the moved YYMMDD is p.weeks.date. The
// first date moved on says so in the window title.
int week_fix_record(Program& p);

}  // namespace gv
