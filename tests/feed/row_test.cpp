// A logged record as a row of the table: its time in UTC, its signed position, its fix, and
// the SQL that keeps a station's name from breaking the insert.
#include <gtest/gtest.h>

#include "feed/feed.h"
#include "serial/rig.h"

using namespace gv;

namespace {

// The sample record with some columns (1-based) written over.
std::string with(std::vector<std::pair<int, std::string>> changes) {
    // The sample record is set to 12:03:10, and each change then overwrites characters in place.
    // Column 20 is index 19, and exactly as many characters go out as come in, so later columns
    // keep their places and one case can change several fields.
    serialtest::Fix f;
    f.time_s = 12 * 3600 + 3 * 60 + 10;
    std::string line = serialtest::record(f);
    for (const auto& [col, text] : changes) line.replace(static_cast<size_t>(col - 1), text.size(), text);
    return line;
}

// What feed_row must give for one altered record; weeks is passed on to it as the number of weeks
// to add to the record's date.
struct RowCase {
    const char* what;
    std::vector<std::pair<int, std::string>> changes;
    int weeks;
    const char* time;
    double lat, lon;
    int fix_mode, sats;
    double dop;
};

// Column 13 holds the letter that tells which time the record carries, and a local time comes out
// without the "+00". A lower-case letter in column 20 lowers the fix mode to 1 but keeps the
// position. In the last case 1024 weeks are 7168 days, which takes 3 January 1995 to 19 August
// 2014.
const RowCase row_cases[] = {
    {"UTC", {}, 0, "1995-01-03 12:03:10+00", 35.658083, 139.741333, 3, 4, 3},
    // GPS time was 10 s ahead of UTC in January 1995; the second runs back over midnight.
    {"GPS time", {{13, "C000005"}}, 0, "1995-01-02 23:59:55+00", 35.658083, 139.741333, 3, 4, 3},
    {"local time", {{13, "c"}}, 0, "1995-01-03 12:03:10", 35.658083, 139.741333, 3, 4, 3},
    {"south and west", {{20, "S"}, {28, "W"}}, 0, "1995-01-03 12:03:10+00", -35.658083, -139.741333, 3, 4, 3},
    {"no valid position", {{20, "n"}}, 0, "1995-01-03 12:03:10+00", 35.658083, 139.741333, 1, 4, 3},
    {"two-dimensional", {{61, "Q3"}}, 0, "1995-01-03 12:03:10+00", 35.658083, 139.741333, 2, 3, 100},
    {"DOP class beyond Q", {{61, "Z"}}, 0, "1995-01-03 12:03:10+00", 35.658083, 139.741333, 3, 4, -1},
    {"moved over the week rollover", {}, 1024, "2014-08-19 12:03:10+00", 35.658083, 139.741333, 3, 4, 3},
};

}  // namespace

TEST(FeedRow, RecordsAsRows) {
    for (const RowCase& c : row_cases) {
        FeedRow row;
        std::string why;
        // A refused record ends the test here, as the row would hold nothing worth comparing.
        ASSERT_TRUE(feed_row(with(c.changes), c.weeks, row, why)) << c.what << ": " << why;
        EXPECT_EQ(row.time, c.time) << c.what;
        // The wanted degrees are rounded to six decimals, hence a tolerance instead of equality.
        EXPECT_NEAR(row.lat, c.lat, 1e-6) << c.what;
        EXPECT_NEAR(row.lon, c.lon, 1e-6) << c.what;
        EXPECT_EQ(row.fix_mode, c.fix_mode) << c.what;
        EXPECT_EQ(row.sats_used, c.sats) << c.what;
        EXPECT_EQ(row.dop, c.dop) << c.what;
        // No case touches height, speed or course, so these stay the sample's own values.
        EXPECT_EQ(row.height_m, 123) << c.what;
        EXPECT_EQ(row.speed_kmh, 12) << c.what;
        EXPECT_EQ(row.course_deg, 90) << c.what;
    }
}

// Each change breaks one field: a blank in the month, month 13, 30 February, hour 25, latitude 95,
// 60 minutes of latitude, longitude 181.
TEST(FeedRow, RecordsWithoutTimeOrPosition) {
    const std::pair<const char*, std::vector<std::pair<int, std::string>>> bad[] = {
        {"no date and time", {{7, "95 103"}}},   {"no date and time", {{9, "13"}}},
        {"no date and time", {{9, "0230"}}},     {"no date and time", {{14, "25"}}},
        {"no position", {{21, "9"}}},            {"no position", {{23, "60"}}},
        {"no position", {{29, "181"}}},
    };
    for (const auto& [why_wanted, changes] : bad) {
        FeedRow row;
        std::string why;
        EXPECT_FALSE(feed_row(with(changes), 0, row, why)) << with(changes);
        EXPECT_EQ(why, why_wanted) << with(changes);
    }
    FeedRow row;
    std::string why;
    // A record cut off after its date must be refused as well; the wording of the reason is left
    // open.
    EXPECT_FALSE(feed_row("SONY73950103", 0, row, why));
}

TEST(FeedRow, InsertQuotesTheStationAndPassesOverDuplicates) {
    FeedRow row;
    std::string why;
    ASSERT_TRUE(feed_row(with({}), 0, row, why));
    const std::string sql = insert_sql("O'Brien's van", {row, row});
    // The point takes longitude before latitude, the reverse of the record's order.
    EXPECT_NE(sql.find("('O''Brien''s van', '1995-01-03 12:03:10+00', 'SRID=4326;POINT Z (139.741333333 35.658083333 123)', "
                       "12, 90, 3, 4, 3), ('O''Brien''s van'"),
              std::string::npos)
        << sql;
    EXPECT_NE(sql.find("ON CONFLICT (station, time) DO NOTHING"), std::string::npos);
}

TEST(FeedRow, TableColumnsChecked) {
    using Columns = std::vector<std::vector<std::string>>;
    const Columns ours = {{"id", "int8"},       {"station", "text"},     {"time", "timestamptz"},
                          {"geom", "geometry"}, {"speed_kmh", "float4"}, {"course_deg", "float4"},
                          {"fix_mode", "int2"}, {"sats_used", "int2"},   {"dop", "float4"},
                          {"comment", "text"}};
    EXPECT_EQ(columns_mismatch(ours), "");
    Columns more = ours;
    more.push_back({"driver", "text"});
    EXPECT_EQ(columns_mismatch(more), "") << "a column of the club's own is left alone";
    Columns other = ours;
    other[3] = {"geom", "text"};
    other.erase(other.begin() + 9);
    // Faults are listed in the table's column order, joined by commas.
    EXPECT_EQ(columns_mismatch(other), "geom is text, not geometry, comment missing");
    // rfind with position 0 tests only the beginning, since the list goes on with the other
    // columns.
    EXPECT_EQ(columns_mismatch({{"name", "text"}}).rfind("id missing, station missing", 0), 0u);
}
