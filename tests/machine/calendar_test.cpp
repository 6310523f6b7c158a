/*
 * Checks the conversions between a calendar date and a day count whose day 0 is 1970-01-01, and
 * the GPS minus UTC offset by month. Weekday and the way back are computed from each row's
 * expected count, not from the forward result, so every function is judged on its own.
 */
#include <gtest/gtest.h>

#include "machine/calendar.h"

namespace gv {
namespace {

TEST(Calendar, DaysWeekdaysAndBackAcrossLeapYearsAndCenturies) {
    struct Case {
        long long y;
        int m, d;
        long long days;
        int weekday;  // 0 = Sunday
    } cases[] = {
        {1970, 1, 1, 0, 4},      {1969, 12, 31, -1, 3},   {1991, 12, 20, 8023, 5}, {2000, 2, 29, 11016, 2},
        {2000, 3, 1, 11017, 3},  {1900, 3, 1, -25508, 4}, {2100, 2, 28, 47540, 0}, {2019, 4, 6, 17992, 6},
        {1600, 1, 1, -135140, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y * 10000 + c.m * 100 + c.d);
        EXPECT_EQ(days_from_civil(c.y, c.m, c.d), c.days);
        EXPECT_EQ(weekday(c.days), c.weekday);
        long long y;
        int m, d;
        civil_from_days(c.days, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
    // 1900 divides by 100 but not by 400 and has no leap day; 2000 divides by 400 and has one.
    EXPECT_EQ(days_in_month(1900, 2), 28);
    EXPECT_EQ(days_in_month(2000, 2), 29);
    EXPECT_EQ(days_in_month(2024, 2), 29);
    EXPECT_EQ(days_in_month(2023, 12), 31);
}

TEST(Calendar, LeapSecondsStepOnTheFirstOfTheirMonth) {
    struct Case {
        long long y;
        int m, offset;
    } cases[] = {{1980, 1, 0}, {1981, 6, 0}, {1981, 7, 1}, {1998, 12, 12}, {1999, 1, 13},
                 {2016, 12, 17}, {2017, 1, 18}, {2027, 1, 18}};
    // The rows sit on both sides of a step: June 1981 still gives 0, July 1981 gives 1.
    for (const Case& c : cases) EXPECT_EQ(gps_minus_utc_s(c.y, c.m), c.offset) << c.y << "-" << c.m;
}

}  // namespace
}  // namespace gv
