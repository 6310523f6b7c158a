// The night switch's sun: where the sun crosses 6 degrees below the horizon (civil twilight)
// against published and independently computed times, within 2 minutes.
#include <gtest/gtest.h>

#include <ctime>

#include "machine/sun.h"

namespace {

struct Twilight {
    const char* place;
    double lat, lon;
    const char* dawn;  // UTC: civil twilight begins (the day picture)
    const char* dusk;  // UTC: civil twilight ends (the night picture)
};

// Decorah, Iowa, September: the U.S. Naval Observatory's civil twilight as Luther College's
// weather pages give it, in CDT (UTC-5), here in UTC, for 2024. The others: Perl's
// DateTime::Event::Sunrise (altitude -6, iterated), Debian's libdatetime-event-sunrise-perl.
const Twilight table[] = {
    {"Decorah", 43.3033, -91.7857, "2024-09-01T11:02", "2024-09-02T01:11"},
    {"Decorah", 43.3033, -91.7857, "2024-09-05T11:07", "2024-09-06T01:03"},
    {"Decorah", 43.3033, -91.7857, "2024-09-10T11:13", "2024-09-11T00:54"},
    {"Decorah", 43.3033, -91.7857, "2024-09-15T11:19", "2024-09-16T00:45"},
    {"Decorah", 43.3033, -91.7857, "2024-09-20T11:24", "2024-09-21T00:36"},
    {"Decorah", 43.3033, -91.7857, "2024-09-25T11:30", "2024-09-26T00:27"},
    {"Decorah", 43.3033, -91.7857, "2024-09-30T11:36", "2024-10-01T00:18"},
    {"London", 51.5074, -0.1278, "2024-06-21T02:55", "2024-06-21T21:09"},
    {"London", 51.5074, -0.1278, "2024-12-21T07:24", "2024-12-21T16:34"},
    {"Sydney", -33.8688, 151.2093, "2024-06-20T20:32", "2024-06-21T07:22"},
    {"Sydney", -33.8688, 151.2093, "2024-12-20T18:12", "2024-12-21T09:35"},
    {"Quito", -0.1807, -78.4678, "2024-03-20T10:57", "2024-03-20T23:45"},
    {"Tokyo", 35.6762, 139.6503, "2024-12-20T21:19", "2024-12-21T08:00"},
    {"New York", 40.7128, -74.0060, "2025-09-01T09:56", "2025-09-01T23:56"},
};

int64_t utc(const char* text) {
    std::tm tm{};
    strptime(text, "%Y-%m-%dT%H:%M", &tm);
    return static_cast<int64_t>(timegm(&tm));
}

// The one moment within an hour either side of `around` where the night begins (or ends).
int64_t crossing(const Twilight& t, int64_t around, bool to_night) {
    for (int64_t s = around - 3600; s < around + 3600; s += 10)
        if (gv::civil_night(s, t.lat, t.lon) != to_night && gv::civil_night(s + 10, t.lat, t.lon) == to_night)
            return s + 10;
    return 0;
}

TEST(Sun, CivilTwilightWithinTwoMinutesOfTheTables) {
    for (const Twilight& t : table) {
        SCOPED_TRACE(std::string(t.place) + " " + t.dawn);
        const int64_t dawn = utc(t.dawn), dusk = utc(t.dusk);
        // The tables give whole minutes: the minute itself, and 2 minutes either side of it.
        EXPECT_NEAR(static_cast<double>(crossing(t, dawn, false)), static_cast<double>(dawn + 30), 150);
        EXPECT_NEAR(static_cast<double>(crossing(t, dusk, true)), static_cast<double>(dusk + 30), 150);
        EXPECT_FALSE(gv::civil_night((dawn + dusk) / 2, t.lat, t.lon)) << "midday";
    }
}

TEST(Sun, NoNightInAnArcticSummerNoDayInItsWinter) {
    for (int64_t s = utc("2024-06-21T00:00"); s < utc("2024-06-22T00:00"); s += 600)
        ASSERT_FALSE(gv::civil_night(s, 78.2232, 15.6267)) << s;  // Longyearbyen
    for (int64_t s = utc("2024-12-21T00:00"); s < utc("2024-12-22T00:00"); s += 600)
        ASSERT_TRUE(gv::civil_night(s, 78.2232, 15.6267)) << s;
}

}  // namespace
