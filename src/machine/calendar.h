// The calendar: Gregorian dates as days since 1970-01-01, weekdays, and the leap seconds
// between GPS time and UTC. One copy for the clock, the NMEA converter and the exports.
#pragma once
#include <cstdint>

namespace gv {

bool leap_year(long long y);
int days_in_month(long long y, int m);  // m 1..12
long long days_from_civil(long long y, int m, int d);
void civil_from_days(long long z, long long& y, int& m, int& d);
void civil_from_days(long long z, int& y, int& m, int& d);
// 0 (Sunday) .. 6 of a day counted from 1970-01-01, also before it.
int weekday(long long days);
// GPS time runs ahead of UTC by the leap seconds since 1980: the count from the first of a
// month on (every step so far fell on the first of January or July).
int gps_minus_utc_s(long long year, int month);

}  // namespace gv
