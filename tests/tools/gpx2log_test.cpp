// The GPX-to-log converter. Its code is a separate program; the test takes it in by path
// so that nothing beyond this file has to know about it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <string>

#include "../../tools/gpx2log.h"
#include "../../tools/gpx2log_lib.cpp"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string fixtures = std::string(GPSVIEW_SOURCE_DIR) + "/tests/tools/fixtures/";

std::string gpx_with(const std::string& points) {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><trkseg>\n" + points + "\n</trkseg></trk></gpx>\n";
}

// The comparison covers whole records, satellite groups included, so a change to the simulated sky
// means a new tiny.log as well.
TEST(Gpx2log, TinyTrackGivesTheExpectedLog) {
    auto records = gpx2log::make_records(gpx2log::read_gpx(read_file(fixtures + "tiny.gpx")));
    std::string log;
    for (const auto& r : records) log += r + "\r\n";
    EXPECT_EQ(log, read_file(fixtures + "tiny.log"));
}

// Checks the layout in two passes: first the form of each record, then the values of chosen ones.
// Eight satellite groups of five characters follow the first 63 columns, starting at 63, 68 and so
// on up to 98.
TEST(Gpx2log, RecordsHaveTheFixedColumns) {
    auto records = gpx2log::make_records(gpx2log::read_gpx(read_file(fixtures + "tiny.gpx")));
    ASSERT_EQ(records.size(), 5u);
    for (const auto& r : records) {
        ASSERT_EQ(r.size(), gpx2log::record_length);
        EXPECT_EQ(r.substr(0, 6), "SONY73");
        EXPECT_EQ(r.substr(62, 1), "A");  // datum
        EXPECT_NE(std::string("BCDFJ").find(r[60]), std::string::npos) << r;
        EXPECT_TRUE(r[61] == '3' || r[61] == '4') << r;
        std::set<char> numbers;
        for (int k = 0; k < 8; ++k) {
            std::string g = r.substr(63 + 5 * k, 5);
            // The first letter of a group names the satellite. Collecting the letters in a set
            // drops repeats, so eight entries at the end mean eight different satellites.
            numbers.insert(g[0]);
            EXPECT_TRUE((g[0] >= 'A' && g[0] <= 'X') || (g[0] >= 'a' && g[0] <= 'h')) << g;
            EXPECT_TRUE(g[1] >= 'A' && g[1] <= 'J') << g;
            EXPECT_TRUE((g[2] >= 'A' && g[2] <= 'S') || (g[2] >= 'a' && g[2] <= 'q')) << g;
            EXPECT_TRUE(g[3] >= 'A' && g[3] <= 'F') << g;
            EXPECT_TRUE(g[4] >= 'A' && g[4] <= 'Q') << g;
        }
        EXPECT_EQ(numbers.size(), 8u) << "two channels on one satellite: " << r;
    }
    // Field by field: time, latitude, longitude, height, speed, heading.
    const std::string& r = records[1];
    // The date 140511, the weekday 0 for Sunday, then 00:00:01.
    EXPECT_EQ(r.substr(6, 13), "1405110000001");
    // Degrees, minutes and tenths of a second run together: 51 22' 36.6". Longitude has three
    // digits for the degrees, so the next field reads 0 43' 53.2".
    EXPECT_EQ(r.substr(19, 8), "N5122366");
    EXPECT_EQ(r.substr(27, 9), "E00043532");
    EXPECT_EQ(r.substr(36, 5), "    9");
    EXPECT_EQ(r.substr(41, 3), " 32");
    EXPECT_EQ(r.substr(44, 3), " 37");
    EXPECT_EQ(records[2].substr(36, 5), "     ");  // no height in the track
    EXPECT_EQ(records[2].substr(41, 3), "999");    // faster than the field: the largest it holds
    // Three fields in one piece: height "  -26", speed "999", heading "358". No time has passed
    // since the record before, so there is nothing to divide a distance by.
    EXPECT_EQ(records[3].substr(36, 11), "  -26999358");  // the same second again: speed and heading kept
    EXPECT_EQ(records[4].substr(41, 6), "  0358");        // standing still: heading kept
}

// Between the two seeds only the text from column 63 on is compared, so the difference has to lie
// in the satellite groups; one elsewhere in the record would not satisfy the test.
TEST(Gpx2log, SameSeedSameLogOtherSeedOtherSky) {
    auto points = gpx2log::read_gpx(read_file(fixtures + "tiny.gpx"));
    EXPECT_EQ(gpx2log::make_records(points, 7), gpx2log::make_records(points, 7));
    EXPECT_NE(gpx2log::make_records(points, 7)[0].substr(63), gpx2log::make_records(points, 8)[0].substr(63));
}

TEST(Gpx2log, SatellitesMoveSlowlyAndMostlyInUse) {
    // An hour at one point a second.
    std::string points;
    for (int s = 0; s < 3600; ++s) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "<trkpt lat=\"51.3\" lon=\"0.7\"><time>2014-05-10T%02d:%02d:%02dZ</time></trkpt>\n",
                      8 + s / 3600, s / 60 % 60, s % 60);
        points += buf;
    }
    auto records = gpx2log::make_records(gpx2log::read_gpx(gpx_with(points)));
    ASSERT_EQ(records.size(), 3600u);
    int moves = 0, in_use = 0;
    for (size_t i = 0; i < records.size(); ++i)
        for (int k = 0; k < 8; ++k) {
            // Within a group, offsets 1 and 2 hold the elevation and azimuth letters, and an 'F'
            // at offset 3 counts as in use. A move is a change in either of the two letters
            // against the same slot one record earlier, so another satellite taking over the slot
            // usually counts too.
            size_t at = 63 + 5 * static_cast<size_t>(k);
            in_use += records[i][at + 3] == 'F';
            if (i > 0 && records[i].substr(at + 1, 2) != records[i - 1].substr(at + 1, 2)) ++moves;
        }
    EXPECT_GT(moves, 20);   // something moves within the hour ...
    EXPECT_LT(moves, 400);  // ... but not every few seconds
    // There are 3600 x 8 = 28800 groups, so more than 14400 of them must be in use.
    EXPECT_GT(in_use, 3600 * 8 / 2);
}

// For a text that must be refused, field stays empty and is not looked at.
struct TimeCase {
    std::string text;
    bool ok;
    std::string field;  // of the time rounded to whole seconds
};

TEST(Gpx2log, TimesAreReadAsUtcAndWrittenWithTheWeekday) {
    // The field is year, month, day, weekday from 0 for Sunday, then the time: 140510 6 072055 for
    // the first case. A zone offset is taken off to reach UTC, so 01:30 at +02:00 on the 11th
    // becomes 23:30 on the 10th, and the weekday goes back with it.
    const TimeCase cases[] = {
        {"2014-05-10T07:20:55.000Z", true, "1405106072055"},  // a Saturday
        {"2014-05-11T00:00:00Z", true, "1405110000000"},      // a Sunday
        {"2014-05-10T23:59:59.5Z", true, "1405110000000"},    // rounds into the next day
        {"2014-05-10T23:59:59.4999Z", true, "1405106235959"},
        {"2014-05-11T01:30:00+02:00", true, "1405106233000"},
        {"2014-05-10T22:30:00-01:30", true, "1405110000000"},
        {" 1999-12-31T23:59:59 ", true, "9912315235959"},     // no zone: UTC
        {"2000-02-29T12:00:00Z", true, "0002292120000"},      // a Tuesday
        {"1970-01-01T00:00:00Z", true, "7001014000000"},      // a Thursday
        {"2014-05-10", false, ""},
        {"2014-05-10T07:20Z", false, ""},
        {"2014-13-10T07:20:55Z", false, ""},
        {"2014-02-30T07:20:55Z", false, ""},
        {"2013-02-29T07:20:55Z", false, ""},
        {"2014-05-10T24:00:00Z", false, ""},
        {"2014-05-10T07:20:55.Z", false, ""},
        {"2014-05-10T07:20:55ZZ", false, ""},
        {"2014-05-10T07:20:55+0200", false, ""},
        {"2014-+5-10T07:20:55Z", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        double t = -1;
        ASSERT_EQ(gpx2log::parse_utc_time(c.text, t), c.ok) << c.text;
        if (c.ok) {
            // Adding a half before floor rounds to the nearest second with halves going up: 59.5 s
            // moves on to the next day, while 59.4999 s stays at 59.
            EXPECT_EQ(gpx2log::time_field(static_cast<int64_t>(std::floor(t + 0.5))), c.field) << c.text;
        }
    }
}

struct PositionCase {
    double deg;
    std::string lat, lon;
};

TEST(Gpx2log, PositionsInDegreesMinutesAndTenthsOfSeconds) {
    // Rounding to tenths of a second must carry through minutes and degrees. 12.9999862 degrees is
    // 467999.5 tenths, which rounds to 468000, or 13 degrees exactly; 12.99998 is 467999.3 and
    // stays at 12 59' 59.9".
    const PositionCase cases[] = {
        {0, "N0000000", "E00000000"},
        {35.6580833, "N3539291", "E03539291"},      // 35 39' 29.1"
        {51.376730, "N5122362", "E05122362"},
        {59.99999, "N6000000", "E06000000"},  // 59 59' 59.96" carries
        {12.9999862, "N1300000", "E01300000"},      // 59.95" up to the next degree
        {12.99998, "N1259599", "E01259599"},        // 59.93" stays
        {-33.856789, "S3351244", "W03351244"},
        {139.7455, "", "E13944438"},
        {-180, "", "W18000000"},
    };
    for (const auto& c : cases) {
        // Longitudes beyond 90 degrees have no meaning as a latitude, so those cases leave lat
        // empty and skip this check.
        if (std::fabs(c.deg) <= 90) {
            EXPECT_EQ(gpx2log::latitude_field(c.deg), c.lat) << c.deg;
        }
        EXPECT_EQ(gpx2log::longitude_field(c.deg), c.lon) << c.deg;
    }
}

TEST(Gpx2log, LettersFollowTheReceiverCode) {
    EXPECT_EQ(gpx2log::satellite_letter(1), 'A');
    EXPECT_EQ(gpx2log::satellite_letter(24), 'X');
    EXPECT_EQ(gpx2log::satellite_letter(25), 'a');
    EXPECT_EQ(gpx2log::satellite_letter(32), 'h');
    EXPECT_EQ(gpx2log::elevation_letter(0), 'A');
    // Elevation is cut down to whole tens, not rounded: 44.9 still belongs to the letter for 40.
    // Below the horizon it is held at 'A'.
    EXPECT_EQ(gpx2log::elevation_letter(44.9), 'E');
    EXPECT_EQ(gpx2log::elevation_letter(90), 'J');
    EXPECT_EQ(gpx2log::elevation_letter(-3), 'A');
    // Azimuth is rounded to the nearest ten after wrapping into one turn: 356 goes up to 360 and
    // so to 'A', and 725 wraps to 5, which rounds to 10 and gives 'B'. Capitals run upward from 0
    // to 180, but the lowercase letters run backward, from 'a' for 350 to 'q' for 190. With 'q' as
    // code 113, the display gets 1320 - 1130 = 190.
    const std::pair<double, char> azimuths[] = {
        {0, 'A'}, {4.9, 'A'}, {90, 'J'}, {180, 'S'}, {190, 'q'}, {270, 'i'},
        {350, 'a'}, {356, 'A'}, {360, 'A'}, {-10, 'a'}, {-90, 'i'}, {725, 'B'},
    };
    for (const auto& [deg, letter] : azimuths) EXPECT_EQ(gpx2log::azimuth_letter(deg), letter) << deg;
    // The display's own reading of the lowercase letters: 1320 - 10 x code.
    for (int tens = 19; tens <= 35; ++tens) EXPECT_EQ(1320 - 10 * gpx2log::azimuth_letter(tens * 10.0), tens * 10);
}

TEST(Gpx2log, DistanceAndBearing) {
    gpx2log::TrackPoint a, b;
    a.lat = 51.0;
    a.lon = 0.0;
    b = a;
    b.lat = 51.001;  // a thousandth of a degree north: 111.2 m
    // The figure is 0.001 degree of arc on a sphere of radius 6371 km. The tolerance of a
    // centimetre rules out the equatorial radius of 6378 km, which would give 111.32 m.
    EXPECT_NEAR(gpx2log::distance_m(a, b), 111.195, 0.01);
    EXPECT_NEAR(gpx2log::bearing_deg(a, b), 0, 1e-9);
    EXPECT_NEAR(gpx2log::bearing_deg(b, a), 180, 1e-9);
    b = a;
    b.lon = -0.001;
    // A degree of longitude shrinks with the cosine of the latitude, so the same thousandth is
    // only about 70 m at 51 degrees.
    EXPECT_NEAR(gpx2log::distance_m(a, b), 111.195 * std::cos(51.0 * std::numbers::pi / 180), 0.01);
    // The tolerance is wider here because the shortest way to a point on the same parallel sets
    // out slightly poleward, at about 270.0004 degrees.
    EXPECT_NEAR(gpx2log::bearing_deg(a, b), 270, 1e-3);
}

struct BadGpxCase {
    std::string points;
    std::string message;
};

TEST(Gpx2log, BadPointsAreRefusedWithTheirLine) {
    const BadGpxCase cases[] = {
        {"<trkpt lat=\"51\" lon=\"0\"><ele>8</ele></trkpt>", "line 3: track point without <time>"},
        {"<trkpt lat=\"51\" lon=\"0\"/>", "line 3: track point without <time>"},
        {"<trkpt lon=\"0\"><time>2014-05-10T07:20:55Z</time></trkpt>", "line 3: track point without lat and lon"},
        {"<trkpt lat=\"91\" lon=\"0\"><time>2014-05-10T07:20:55Z</time></trkpt>", "line 3: latitude \"91\" is not -90..90"},
        {"<trkpt lat=\"51\" lon=\"east\"><time>2014-05-10T07:20:55Z</time></trkpt>",
         "line 3: longitude \"east\" is not -180..180"},
        {"<trkpt lat=\"51\" lon=\"0\">\n<time>yesterday</time></trkpt>", "line 4: time \"yesterday\" is not a UTC time"},
        {"<trkpt lat=\"51\" lon=\"0\"><ele>high</ele><time>2014-05-10T07:20:55Z</time></trkpt>",
         "line 3: height \"high\" is not a number"},
        {"<trkpt lat=\"51\" lon=\"0\"><time>2014-05-10T07:20:55Z</time>", "line 3: track point not closed"},
        {"<trkpt lat=\"51\" lon=\"0\"", "line 3: unterminated tag"},
    };
    for (const auto& c : cases) {
        try {
            gpx2log::read_gpx(gpx_with(c.points));
            // Records the failure without leaving the loop, so the remaining cases still run. An
            // exception of another type is not caught below and fails the test.
            ADD_FAILURE() << "accepted: " << c.points;
        } catch (const gpx2log::GpxError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A text without points, even an empty one, is not an error: reading gives an empty list, and
// making records from an empty list must work too.
TEST(Gpx2log, AGpxWithoutTrackPointsGivesNone) {
    EXPECT_TRUE(gpx2log::read_gpx("").empty());
    EXPECT_TRUE(gpx2log::read_gpx(gpx_with("<!-- nothing -->")).empty());
    EXPECT_TRUE(gpx2log::make_records({}).empty());
}

}  // namespace
