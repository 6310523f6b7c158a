// The virtual clock of --clock and the machine's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "machine/clock.h"

namespace {

using gv::Clock;

TEST(ClockVirtual, StartTexts) {
    // A refused row needs only its text and false; the defaults fill the fields that the loop then
    // never reads.
    struct Case {
        const char* text;
        bool good;
        const char* date = "";
        float seconds = 0;
    } cases[] = {
        {"2024-02-29T12:34:56.78", true, "02-29-2024", 45296.78f},
        {"1999-12-31T23:59:59", true, "12-31-1999", 86399.0f},
        {"2000-01-01T00:00:00.5", true, "01-01-2000", 0.5f},
        {"1969-07-20T20:17:40", true, "07-20-1969", 73060.0f},
        {"2023-02-29T00:00:00", false},
        {"1900-02-29T00:00:00", false},
        {"2024-04-31T00:00:00", false},
        {"2024-13-01T00:00:00", false},
        {"2024-00-10T00:00:00", false},
        {"2024-01-00T00:00:00", false},
        {"2024-01-01T24:00:00", false},
        {"2024-01-01T00:60:00", false},
        {"2024-01-01T00:00:60", false},
        {"2024-01-01 00:00:00", false},
        {"2024-1-01T00:00:00", false},
        {"2024-01-01T00:00:00.", false},
        {"2024-01-01T00:00:00.123", false},
        {"2024-01-01T00:00:00Z", false},
        {"2024-01-01T0a:00:00", false},
        {"2024-01-01", false},
        {"", false},
    };
    for (const Case& c : cases) {
        Clock clock;
        EXPECT_EQ(gv::set_virtual_clock(clock, c.text), c.good) << c.text;
        // A refused text must leave the clock on the machine's time, so the flag has to agree with
        // the return value.
        EXPECT_EQ(clock.is_virtual, c.good) << c.text;
        if (!c.good) continue;
        EXPECT_EQ(gv::date_text(clock), c.date) << c.text;
        // The comparison is exact in single precision: 12:34:56.78 is 43200 + 2040 + 56.78 =
        // 45296.78.
        EXPECT_EQ(gv::seconds_since_midnight(clock), c.seconds) << c.text;
    }
}

// Steps carry over midnight, month ends and years, and backwards too: 0.25 s into 1 March 2024
// less 0.5 s is 86399.75 on 29 February. 366 days and 1.5 s from the start of 2024, a leap year,
// end 1.5 s into 2025.
TEST(ClockVirtual, AdvanceTurnsTheDate) {
    struct Case {
        const char* start;
        double by;
        const char* date;
        float seconds;
    } cases[] = {
        {"2023-12-31T23:59:59.99", 0.01, "01-01-2024", 0.0f},
        {"2024-02-28T23:00:00", 3600, "02-29-2024", 0.0f},
        {"2023-02-28T12:00:00", 86400, "03-01-2023", 43200.0f},
        {"1900-02-28T12:00:00", 86400, "03-01-1900", 43200.0f},
        {"2000-02-28T12:00:00", 86400, "02-29-2000", 43200.0f},
        {"2024-04-30T23:59:59", 1, "05-01-2024", 0.0f},
        {"2024-01-31T23:59:59", 1, "02-01-2024", 0.0f},
        {"2024-01-01T00:00:00", 366 * 86400.0 + 1.5, "01-01-2025", 1.5f},
        {"2024-03-01T00:00:00.25", -0.5, "02-29-2024", 86399.75f},
        {"2024-03-01T10:00:00", 0.004, "03-01-2024", 36000.0f},  // below a hundredth
    };
    for (const Case& c : cases) {
        Clock clock;
        ASSERT_TRUE(gv::set_virtual_clock(clock, c.start));
        gv::advance_clock(clock, c.by);
        EXPECT_EQ(gv::date_text(clock), c.date) << c.start << " + " << c.by;
        EXPECT_EQ(gv::seconds_since_midnight(clock), c.seconds) << c.start << " + " << c.by;
    }
}

TEST(ClockVirtual, ManySmallStepsDoNotDrift) {
    Clock clock;
    ASSERT_TRUE(gv::set_virtual_clock(clock, "2024-06-01T23:00:00"));
    // 0.01 has no exact binary form, so errors could add up over the 720000 steps. They make 7200
    // s, which takes 23:00 to 01:00 the next day, or 3600 s, and the reading must match exactly.
    for (int i = 0; i < 720000; ++i) gv::advance_clock(clock, 0.01);  // two hours in hundredths
    EXPECT_EQ(gv::date_text(clock), "06-02-2024");
    EXPECT_EQ(gv::seconds_since_midnight(clock), 3600.0f);
}

TEST(ClockVirtual, NonsenseStepsLeaveItWhole) {
    Clock clock;
    ASSERT_TRUE(gv::set_virtual_clock(clock, "2024-06-01T12:00:00"));
    // Neither value can be turned into a count of time, so the date and the time must stay as they
    // were set.
    gv::advance_clock(clock, std::numeric_limits<double>::quiet_NaN());
    gv::advance_clock(clock, std::numeric_limits<double>::infinity());
    EXPECT_EQ(gv::date_text(clock), "06-01-2024");
    EXPECT_EQ(gv::seconds_since_midnight(clock), 43200.0f);
    gv::advance_clock(clock, 1e300);  // bounded, no overflow
    float s = gv::seconds_since_midnight(clock);
    // Only the range is checked, as the step is bounded and no particular time is promised; a NaN
    // reading would fail both comparisons.
    EXPECT_TRUE(s >= 0 && s < 86400);
}

TEST(ClockReal, LocalDateAndTime) {
    // A clock that was given no start text reads the machine's time, so the checks below cover
    // form and range instead of fixed values.
    Clock clock;
    EXPECT_TRUE(std::regex_match(gv::date_text(clock), std::regex(R"(\d\d-\d\d-\d{4})")));
    float s = gv::seconds_since_midnight(clock);
    EXPECT_GE(s, 0.0f);
    EXPECT_LT(s, 86400.0f);
    // Hundredths: a whole number of hundredths within single precision.
    EXPECT_NEAR(s * 100, std::round(s * 100), 1.0);
    gv::advance_clock(clock, 3600);  // the machine's clock is not moved
    // The flag is what can be tested here: the machine's time runs on between two readings, so
    // they could not be compared for equality.
    EXPECT_FALSE(clock.is_virtual);
}

}  // namespace
