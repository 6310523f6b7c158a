// The grid locator: single-precision steps, the letters and digits, odd positions.
#include <gtest/gtest.h>

#include <cmath>

#include "display/display.h"

namespace gv {
namespace {

struct Position {
    float lat_deg, lat_min, lat_sec, lon_deg, lon_min, lon_sec;
};

std::string locator_of(const Position& at) {
    Program p;
    p.fix.lat_deg = at.lat_deg;
    p.fix.lat_min = at.lat_min;
    p.fix.lat_sec = at.lat_sec;
    p.fix.lon_deg = at.lon_deg;
    p.fix.lon_min = at.lon_min;
    p.fix.lon_sec = at.lon_sec;
    show_grid_locator(p);
    return p.fix.grid_locator;
}

TEST(GridLocator, KnownPositions) {
    struct Case {
        Position at;
        const char* locator;
    } cases[] = {
        {{35, 39, 29.1f, 139, 44, 28.8f}, "PM95UP"},
        {{35, 0, 0, 135, 0, 0}, "PM75MA"},   // subsquare letters are uppercase
        {{0, 0, 0, 0, 0, 0}, "JJ00AA"},
        {{0, 0, 0, 180, 0, 0}, "SJ00AA"},    // one beyond the last field letter: no limit
        {{90, 0, 0, 0, 0, 0}, "JS00AA"},
        {{95, 0, 0, 0, 0, 0}, "JS05AA"},     // beyond the pole the arithmetic simply goes on
        {{48, 8, 0, 11, 34, 0}, "JN58SD"},
        {{59, 59, 0, 179, 58, 0}, "RO99XX"},
        // Exactly on a subsquare edge: in single precision 10' lands just below it and 20'
        // just above (double precision would give "JJ00AE" and "JJ00AH").
        {{0, 10, 0, 0, 0, 0}, "JJ00AD"},
        {{0, 20, 0, 0, 0, 0}, "JJ00AI"},
    };
    for (const Case& c : cases) EXPECT_EQ(locator_of(c.at), c.locator);
    // Again backwards and each twice: a position that repeats one axis of the one before, or
    // both, gives its own locator all the same.
    for (size_t i = std::size(cases); i-- > 0;) {
        EXPECT_EQ(locator_of(cases[i].at), cases[i].locator);
        EXPECT_EQ(locator_of(cases[i].at), cases[i].locator);
    }
}

TEST(GridLocator, WritesRowTwoFromColumn40) {
    Program p;
    p.fix.lat_deg = 35;
    p.fix.lon_deg = 135;
    show_grid_locator(p);
    EXPECT_EQ(row_text(p.con.screen, 2).substr(39, 9), "GL=PM75MA");
    EXPECT_EQ(row_text(p.con.screen, 2).substr(38, 1), " ");
    EXPECT_EQ(row_text(p.con.screen, 2).substr(48, 1), " ");
}

TEST(GridLocator, ValuesFarOutsideTheGridStaySafe) {
    // NaN counts as 0 and huge values saturate; the characters stay within 0..255.
    EXPECT_EQ(locator_of({std::nanf(""), 0, 0, 0, 0, 0}), "JA00AA");
    std::string far = locator_of({0, 0, 0, 1e30f, 0, 0});
    ASSERT_EQ(far.size(), 6u);
    EXPECT_EQ(static_cast<unsigned char>(far[0]), 255);
    std::string below = locator_of({-1e30f, 0, 0, 0, 0, 0});
    EXPECT_EQ(static_cast<unsigned char>(below[1]), 0);
}

}  // namespace
}  // namespace gv
