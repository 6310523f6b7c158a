// Days from and to civil dates by the era arithmetic of the proleptic Gregorian calendar, exact
// for every 64-bit day count a program meets.
#include "machine/calendar.h"

namespace gv {

bool leap_year(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(long long y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

long long days_from_civil(long long y, int m, int d) {
    // The year is counted from March, so the leap day falls at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so 399 is taken off first to round down: year -1 gives era
    // -1 and yoe 399.
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    // Days before the month, from March: April gives (153 + 2) / 5 = 31.
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(long long z, long long& y, int& m, int& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    // Leap days come out before the division: day 1460, a 29 February, gives 1459 / 365 = 3, still
    // the fourth year.
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

void civil_from_days(long long z, int& y, int& m, int& d) {
    long long year;
    civil_from_days(z, year, m, d);
    y = static_cast<int>(year);
}

// The remainder may be negative; 11 lifts it above zero and adds Thursday's 4: day -1 gives 10 % 7
// = 3, Wednesday.
int weekday(long long days) { return static_cast<int>((days % 7 + 11) % 7); }  // 1970-01-01 was a Thursday

int gps_minus_utc_s(long long year, int month) {
    static constexpr int steps[][3] = {{1981, 7, 1},  {1982, 7, 2},  {1983, 7, 3},  {1985, 7, 4},  {1988, 1, 5},
                                       {1990, 1, 6},  {1991, 1, 7},  {1992, 7, 8},  {1993, 7, 9},  {1994, 7, 10},
                                       {1996, 1, 11}, {1997, 7, 12}, {1999, 1, 13}, {2006, 1, 14}, {2009, 1, 15},
                                       {2012, 7, 16}, {2015, 7, 17}, {2017, 1, 18}};
    int n = 0;
    // Rows must stay in date order, since the last one reached wins: December 2016 gives 17,
    // January 2017 gives 18.
    for (const auto& s : steps)
        if (year > s[0] || (year == s[0] && month >= s[1])) n = s[2];
    return n;
}

}  // namespace gv
