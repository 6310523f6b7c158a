/*
 * Draws on a 640 x 200 Screen through the gv calls and reads the result back, as pixels through
 * pixel_at or as text through row_text and screen_text. Pixels are only seen as set or clear, so
 * lit() turns a screen into a set of points that can be compared with a list or a formula. The
 * drawing area, the cursor and the change count live in the Screen, so a fresh one starts each
 * independent case. Pixel coordinates start at 0 and text rows and columns at 1, with cells of 8 x
 * 8 pixels. The drawing area shifts what is drawn, but pixel_at keeps to whole-screen coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "machine/screen.h"

namespace {

using gv::Screen;
using Point = std::pair<int, int>;
using Points = std::set<Point>;

// The foreground pixels, of the whole screen or of its top-left w x h corner.
Points lit(const Screen& s, int w = gv::screen_w, int h = gv::screen_h) {
    // A set makes the order of drawing and repeated pixels irrelevant to a comparison. With a
    // smaller w and h, pixels outside that corner go unseen, so callers must keep their drawing
    // within it.
    Points p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (gv::pixel_at(s, x, y)) p.insert({x, y});
    return p;
}

size_t lit_count(const Screen& s) { return lit(s).size(); }

// True when the cell at (row, col) shows exactly the glyph of c.
bool cell_shows(const Screen& s, int row, int col, unsigned char c) {
    // Both colours are compared, so a leftover foreground pixel in the cell fails just as a
    // missing one does.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // A glyph is 8 bytes, top row first, with the leftmost pixel in the top bit: x = 0
            // shifts by 7 and x = 7 by 0. Cell (25, 80) therefore starts at pixel (632, 192).
            const bool bit = (gv::font_glyphs[8 * c + y] >> (7 - x)) & 1;
            if (gv::pixel_at(s, 8 * (col - 1) + x, 8 * (row - 1) + y) != bit) return false;
        }
    return true;
}

// Foreground pixels reachable from p through 8-neighbours.
Points component(const Points& all, Point p) {
    Points seen{p}, todo{p};
    while (!todo.empty()) {
        const Point q = *todo.begin();
        todo.erase(todo.begin());
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const Point n{q.first + dx, q.second + dy};
                // insert reports false for a point seen before, which also disposes of the dx = dy
                // = 0 case.
                if (all.count(n) && seen.insert(n).second) todo.insert(n);
            }
    }
    return seen;
}

// Whether background pixel `from` reaches `to` through 4-neighbours inside the box x1..x2 by
// y1..y2 (the box keeps the search small).
bool background_path(const Screen& s, int x1, int y1, int x2, int y2, Point from, Point to) {
    // Moving only sideways and up or down is what makes this a test of closure: an outline whose
    // pixels touch just at corners still stops such a path, while diagonal steps would slip
    // through it. The start itself is not checked for colour or for lying in the box.
    std::set<Point> seen{from};
    std::vector<Point> todo{from};
    while (!todo.empty()) {
        const Point q = todo.back();
        todo.pop_back();
        if (q == to) return true;
        const Point next[] = {{q.first + 1, q.second}, {q.first - 1, q.second},
                              {q.first, q.second + 1}, {q.first, q.second - 1}};
        for (Point n : next)
            if (n.first >= x1 && n.first <= x2 && n.second >= y1 && n.second <= y2 &&
                !gv::pixel_at(s, n.first, n.second) && seen.insert(n).second)
                todo.push_back(n);
    }
    return false;
}

// ---- Lines ----

struct LineCase {
    // Both ends belong to the line, so equal ends mean one pixel.
    int x1, y1, x2, y2;
    Points want;
};

TEST(ScreenLine, ExactPixelsOfShortLines) {
    // The first entries cover a single point, both axes and both diagonals; the rest have pixels
    // exactly between two rows or columns. On (0,0)-(4,2), x = 1 gives y = 0.5 and x = 3 gives
    // 1.5, which must become 1 and 2.
    const LineCase cases[] = {
        {3, 3, 3, 3, {{3, 3}}},
        {2, 1, 5, 1, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {5, 1, 2, 1, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {7, 4, 7, 1, {{7, 1}, {7, 2}, {7, 3}, {7, 4}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        // Exact halves round to the larger coordinate, from either end.
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {2, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}}},
        {0, 1, 2, 0, {{0, 1}, {1, 1}, {2, 0}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
    };
    for (const auto& c : cases) {
        Screen s;
        gv::draw_line(s, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(lit(s), c.want) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST(ScreenLine, SameShapeInAllEightOctants) {
    // (0,0)-(5,2) has no exact halves, so its mirror images are exact mirrors.
    const Point base[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
    // The ideal y values at x = 1 to 4 are 0.4, 0.8, 1.2 and 1.6, which round to 0, 1, 1 and 2.
    // Two signs and the swap of axes give the eight directions.
    for (int sx : {1, -1})
        for (int sy : {1, -1})
            for (bool swap : {false, true}) {
                // The offset of 20 keeps the mirrored shapes on the screen, where the smallest
                // coordinate is 15. With sx 1, sy -1 and swap, (5,2) becomes a = 5, b = -2 and so
                // the point (18, 25).
                auto map = [&](Point p) {
                    const int a = sx * p.first, b = sy * p.second;
                    return swap ? Point{20 + b, 20 + a} : Point{20 + a, 20 + b};
                };
                Points want;
                for (Point p : base) want.insert(map(p));
                const Point end = map({5, 2});
                Screen s;
                gv::draw_line(s, 20, 20, end.first, end.second);
                EXPECT_EQ(lit(s), want) << "sx " << sx << " sy " << sy << " swap " << swap;
            }
}

TEST(ScreenLine, SamePixelsFromEitherEndAndGapFree) {
    // The fixed seed gives the same engine sequence on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, 80), y(0, 60);
    for (int k = 0; k < 300; ++k) {
        const int x1 = x(rng), y1 = y(rng), x2 = x(rng), y2 = y(rng);
        Screen a, b;
        gv::draw_line(a, x1, y1, x2, y2);
        gv::draw_line(b, x2, y2, x1, y1);
        // The ends lie in 0..80 by 0..60, so this corner holds the whole line and spares a scan of
        // the full screen 600 times.
        const Points pa = lit(a, 81, 61);
        ASSERT_EQ(pa, lit(b, 81, 61)) << x1 << "," << y1 << " - " << x2 << "," << y2;
        EXPECT_TRUE(pa.count({x1, y1}) && pa.count({x2, y2}));
        // One pixel for each step along the longer axis, ends included: a span of 10 by 4 must
        // light 11 pixels. More would mean doubled steps, fewer a gap.
        EXPECT_EQ(pa.size(), size_t(std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1));
        // Equality with the whole set means that each pixel can be reached from the first end
        // through touching neighbours.
        EXPECT_EQ(component(pa, {x1, y1}), pa);
    }
}

TEST(ScreenLine, StyleStartsWithTopBitAtFirstPoint) {
    struct Case {
        int x1, x2;
        uint16_t style;
        std::vector<int> want;  // lit columns on row 5
    };
    // The 16-bit pattern is used from its top bit down, one bit for each pixel, and then repeats.
    // 0x8000 lights offsets 0, 16 and 32, which are columns 39, 23 and 7 when the line starts at
    // 39. 0x1000 lights offset 3, so a start at x = -3 puts its first dot on column 0.
    const Case cases[] = {
        {0, 39, 0x8000, {0, 16, 32}},
        {39, 0, 0x8000, {39, 23, 7}},
        {0, 19, 0x0001, {15}},
        {10, 25, 0xF0F0, {10, 11, 12, 13, 18, 19, 20, 21}},
        {0, 0, 0x7FFF, {}},
        // Clipped pixels still count: the first bit falls on x = -3.
        {-3, 20, 0x8000, {13}},
        {-3, 20, 0x1000, {0, 16}},
    };
    for (const auto& c : cases) {
        Screen s;
        gv::draw_line(s, c.x1, 5, c.x2, 5, 15, c.style);
        Points want;
        for (int x : c.want) want.insert({x, 5});
        EXPECT_EQ(lit(s), want) << c.x1 << "-" << c.x2 << " style " << std::hex << c.style;
    }
}

TEST(ScreenLine, DottedLineLeavesZeroBitPixelsAlone) {
    Screen s;
    gv::fill_box(s, 0, 10, 639, 10, 15);
    // 0xCCCC is 1100 repeated. Drawn in colour 0 it clears offsets 0 and 1 of each four and must
    // not touch 2 and 3, hence the x % 4 >= 2 below. Pixel 32 lies past the end of the line and
    // stays set.
    gv::draw_line(s, 0, 10, 31, 10, 0, 0xCCCC);  // clears two, keeps two
    for (int x = 0; x < 32; ++x) EXPECT_EQ(gv::pixel_at(s, x, 10), x % 4 >= 2) << x;
    EXPECT_TRUE(gv::pixel_at(s, 32, 10));

    // A dotted grid line across a solid frame: the frame pixel at each end stays set.
    Screen g;
    // The vertical grid line ends at offset 199 - 24 = 175, which is 15 mod 16 and so a zero bit.
    // The frame pixel at (106, 199) survives only because zero bits leave the screen alone instead
    // of painting background.
    gv::draw_box(g, 55, 24, 463, 199, 15);
    gv::draw_line(g, 55, 59, 463, 59, 7, 0xCCCC);
    gv::draw_line(g, 106, 24, 106, 199, 7, 0xCCCC);
    EXPECT_TRUE(gv::pixel_at(g, 55, 59) && gv::pixel_at(g, 463, 59));
    EXPECT_TRUE(gv::pixel_at(g, 106, 24) && gv::pixel_at(g, 106, 199));
    EXPECT_TRUE(gv::pixel_at(g, 56, 59) && !gv::pixel_at(g, 57, 59) && !gv::pixel_at(g, 58, 59));
    EXPECT_TRUE(gv::pixel_at(g, 106, 25) && !gv::pixel_at(g, 106, 26) &&
                !gv::pixel_at(g, 106, 27) && gv::pixel_at(g, 106, 28));
    // Colour 0 solid takes the joint away, as the view shift relies on.
    gv::draw_line(g, 55, 59, 463, 59, 0, 0xFFFF);
    EXPECT_FALSE(gv::pixel_at(g, 55, 59));
}

TEST(ScreenLine, FarEndsClipWithoutOverflow) {
    Screen s;
    // The span from INT_MIN to INT_MAX is 2^32 - 1, which an int cannot hold, so the differences
    // need a wider type. Since both axes run equally far, the line is y = x.
    gv::draw_line(s, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    Points diagonal;
    // The screen is wider than it is high, so the diagonal leaves through the bottom edge after
    // (199, 199).
    for (int i = 0; i < gv::screen_h; ++i) diagonal.insert({i, i});
    EXPECT_EQ(lit(s), diagonal);

    // 2^31 is a multiple of 16, so the pattern phase on screen is x mod 16.
    Screen t;
    gv::draw_line(t, INT_MIN, 5, INT_MAX, 5, 1, 0x8000);
    Points dots;
    for (int x = 0; x < gv::screen_w; x += 16) dots.insert({x, 5});
    EXPECT_EQ(lit(t), dots);

    // Four lines that miss the screen: one far to the right, one far below, one that passes the
    // screen's rows with x still negative, and one that starts on column 640, the first past the
    // right edge.
    Screen u;
    gv::draw_line(u, INT_MAX, INT_MIN, INT_MAX, INT_MAX);
    gv::draw_line(u, INT_MIN, INT_MAX, INT_MAX, INT_MAX);
    gv::draw_line(u, -1, -1, -100, 300);
    gv::draw_line(u, 640, 0, 2000, 199);
    EXPECT_TRUE(lit(u).empty());
}

// ---- Circles ----

struct CircleCase {
    // The aspect is the y-radius divided by the x-radius. Up to 1, r is the x-radius and ry is r
    // times aspect, so 32 at 0.47 gives 15.04 and then 15. Above 1, rx is r divided by aspect, so
    // 40 at 2.0 gives 20.
    int cx, cy;
    double r, aspect;
    int rx, ry;  // after rounding to whole pixels
};

TEST(ScreenCircle, ExtremesSymmetryAndClosedOutline) {
    const CircleCase cases[] = {
        {320, 100, 100, gv::default_aspect, 100, 42},  // the sky view's horizon
        {320, 100, 3, gv::default_aspect, 3, 1},       // the reference circle
        {320, 100, 5, gv::default_aspect, 5, 2},
        {320, 100, 10, gv::default_aspect, 10, 4},
        {256, 105, 86.6, gv::default_aspect, 87, 36},
        {256, 105, 50.0, gv::default_aspect, 50, 21},
        {602, 23, 32, 0.47, 32, 15},                   // the heading dial
        {100, 100, 10, 1.0, 10, 10},
        {100, 100, 40, 2.0, 20, 40},                   // aspect above 1: r is the y-radius
        {100, 100, 1, 1.0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " aspect " << c.aspect);
        Screen s;
        gv::draw_circle(s, c.cx, c.cy, c.r, 15, c.aspect);
        const Points p = lit(s);
        // Stops here on an empty screen, since the extremes below would otherwise keep their
        // INT_MAX and INT_MIN starting values.
        ASSERT_FALSE(p.empty());
        int x1 = INT_MAX, x2 = INT_MIN, y1 = INT_MAX, y2 = INT_MIN;
        for (auto [x, y] : p) {
            x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
            // Mirroring x about the centre is 2 * cx - x: with cx = 320, column 420 pairs with
            // column 220.
            EXPECT_TRUE(p.count({2 * c.cx - x, y}) && p.count({x, 2 * c.cy - y}))
                << "not symmetric at " << x << "," << y;
        }
        EXPECT_EQ(x1, c.cx - c.rx);
        EXPECT_EQ(x2, c.cx + c.rx);
        EXPECT_EQ(y1, c.cy - c.ry);
        EXPECT_EQ(y2, c.cy + c.ry);
        for (Point e : {Point{c.cx - c.rx, c.cy}, Point{c.cx + c.rx, c.cy},
                        Point{c.cx, c.cy - c.ry}, Point{c.cx, c.cy + c.ry}})
            EXPECT_TRUE(p.count(e)) << "extreme " << e.first << "," << e.second;
        EXPECT_EQ(component(p, {c.cx + c.rx, c.cy}), p) << "gap in the outline";
        // The search box is one pixel larger than the circle on each side, so its corner is
        // background and the search can go right round the outline. Reaching the centre from there
        // would need a hole.
        EXPECT_FALSE(background_path(s, x1 - 1, y1 - 1, x2 + 1, y2 + 1, {x1 - 1, y1 - 1},
                                     {c.cx, c.cy}))
            << "outline not closed";
    }
}

TEST(ScreenCircle, DefaultAspectIsTheDisplays) {
    // Leaving out the last two arguments must light the same pixels as colour 15 with an aspect of
    // 107/256. Since lit() sees only set or clear, this does not pin down which non-zero colour is
    // the default.
    Screen a, b;
    gv::draw_circle(a, 200, 100, 60);
    gv::draw_circle(b, 200, 100, 60, 15, 107.0 / 256.0);
    EXPECT_EQ(lit(a), lit(b));
}

TEST(ScreenCircle, RadiusZeroIsTheCentre) {
    // 0.4 rounds to a radius of 0 on both axes, so it must give the same single pixel as 0 and not
    // an empty screen.
    for (double r : {0.0, 0.4}) {
        Screen s;
        gv::draw_circle(s, 7, 9, r);
        EXPECT_EQ(lit(s), (Points{{7, 9}})) << r;
    }
}

TEST(ScreenCircle, SkyHorizonInTheDrawingArea) {
    Screen s;
    // The area's corner (56, 25) becomes the origin, so centre (200, 80) lands on (256, 105).
    // Radii of 100 and 42 then put the ends at x 156 and 356 and at y 63 and 147.
    gv::set_drawing_area(s, 56, 25, 462, 198);
    gv::draw_circle(s, 200, 80, 100, 3);
    gv::set_drawing_area(s, 0, 0, 639, 199);
    EXPECT_TRUE(gv::pixel_at(s, 356, 105));  // right-hand end, where azimuth 90 lands
    EXPECT_TRUE(gv::pixel_at(s, 156, 105));
    EXPECT_TRUE(gv::pixel_at(s, 256, 63));   // 42 up: the mark for azimuth 0 sits at y 63
    EXPECT_TRUE(gv::pixel_at(s, 256, 147));
    EXPECT_FALSE(gv::pixel_at(s, 357, 105));
}

TEST(ScreenCircle, HugeOrFarCirclesClipQuickly) {
    Screen s;
    // The centre is on the screen but the outline lies far outside it, so nothing shows. Stepping
    // along such an outline pixel by pixel would take very long, so the work has to be limited to
    // what the screen can show. A negative, NaN or infinite radius draws nothing.
    gv::draw_circle(s, 320, 100, 1e9);
    gv::draw_circle(s, INT_MAX, INT_MIN, 1e300);
    gv::draw_circle(s, INT_MIN, INT_MAX, 3);
    gv::draw_circle(s, 320, 100, -5);
    gv::draw_circle(s, 320, 100, NAN);
    gv::draw_circle(s, 320, 100, INFINITY);
    EXPECT_TRUE(lit(s).empty());

    // A circle of radius 1e9 whose top passes through the screen draws the arc there.
    Screen t;
    // The top is at 1000000100 - 1000000000 = 100. Over the 320 columns to either side the arc
    // drops by only about 320 * 320 / 2e9 = 0.00005 of a pixel, so it looks flat; the check on y
    // allows one row of rounding.
    gv::draw_circle(t, 320, 1000000100, 1e9, 15, 1.0);
    const Points p = lit(t);
    EXPECT_TRUE(p.count({320, 100}));
    for (auto [x, y] : p) EXPECT_GE(y, 99) << x;
}

// ---- Boxes ----

TEST(ScreenBox, OutlineFillAndClearInAnyCornerOrder) {
    // The corners come in reversed. The box spans 3 columns by 4 rows, and its outline is those 12
    // pixels less the 2 inside.
    Screen s;
    gv::draw_box(s, 12, 8, 10, 5, 7);
    EXPECT_EQ(lit(s), (Points{{10, 5}, {11, 5}, {12, 5}, {10, 6}, {12, 6}, {10, 7}, {12, 7},
                              {10, 8}, {11, 8}, {12, 8}}));

    Screen f;
    // Columns 11 to 20 and rows 10 to 15 make 10 x 6. The clear then takes columns 12 to 19 and
    // rows 11 to 14, which is 8 x 4, and leaves a rim of 28 pixels.
    gv::fill_box(f, 20, 15, 11, 10, 14);
    EXPECT_EQ(lit(f).size(), 10u * 6u);
    EXPECT_TRUE(gv::pixel_at(f, 11, 10) && gv::pixel_at(f, 20, 15));
    gv::clear_rect(f, 19, 14, 12, 11);  // inclusive: leaves only the rim
    EXPECT_EQ(lit(f).size(), 10u * 6u - 8u * 4u);
    gv::fill_box(f, 11, 10, 20, 15, 0);
    EXPECT_TRUE(lit(f).empty());
}

// ---- Clipping and the drawing area ----

TEST(ScreenClip, NothingOutsideTheScreenForAnyInt) {
    // Each value is off the screen both as a column and as a row. -2 is the closest that works for
    // the 2 x 2 block, which then covers -2 and -1; from -1 it would reach column 0.
    const int far[] = {INT_MIN, -1000000, -2, gv::screen_w, 1000000, INT_MAX};
    Screen s;
    for (int a : far)
        for (int b : {0, 100, INT_MIN, INT_MAX}) {
            gv::set_pixel(s, a, b, 15);
            gv::set_pixel(s, b == 100 ? 5 : b, a, 15);
            gv::draw_box(s, a, a, a, a, 15);
            gv::fill_box(s, a, INT_MIN, a, INT_MAX, 15);
            gv::put_block(s, a, b, gv::filled_block(2, 2, true));
        }
    // Row 200 and column 640 are the first ones outside, where a limit that is off by one would
    // show.
    gv::set_pixel(s, 0, 200, 1);
    gv::set_pixel(s, 640, 0, 1);
    EXPECT_TRUE(lit(s).empty());
    EXPECT_FALSE(gv::pixel_at(s, INT_MIN, INT_MAX));

    // The width here is 2^32, too large for an int, yet the box must be cut to the screen and fill
    // all of it.
    gv::fill_box(s, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 15);
    EXPECT_EQ(lit_count(s), size_t(gv::screen_w * gv::screen_h));
}

TEST(ScreenClip, DrawingAreaMakesCoordinatesRelative) {
    Screen s;
    // The area becomes columns 100 to 199 and rows 50 to 99, and relative (0, 0) is the pixel
    // (100, 50).
    gv::set_drawing_area(s, 199, 99, 100, 50);  // corners in either order
    gv::set_pixel(s, 0, 0, 15);
    gv::set_pixel(s, 100, 0, 15);  // x 200 is outside the area
    gv::draw_line(s, -1000, 10, 1000, 10);
    // Clipped to the area this covers relative columns 0 to 2 and rows 0 and 1, so (102, 51) is
    // set and (103, 51) is not. The long diagonal below passes row 51 at column 101 and does not
    // disturb that check.
    gv::fill_box(s, -5, -5, 2, 1, 15);
    gv::draw_line(s, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 15);  // still clipped: 64-bit offsets
    gv::draw_glyph(s, 1, 1, 'A');  // text ignores the area
    const Points p = lit(s);
    for (int x = 100; x <= 199; ++x) EXPECT_TRUE(p.count({x, 60})) << x;
    EXPECT_FALSE(p.count({99, 60}) || p.count({200, 60}) || p.count({200, 50}));
    EXPECT_TRUE(p.count({100, 50}) && p.count({102, 51}) && !p.count({103, 51}));
    EXPECT_TRUE(cell_shows(s, 1, 1, 'A'));
    // A lit pixel must lie in the area or in the top-left text cell, which catches spills from any
    // of the calls above.
    for (auto [x, y] : p) {
        const bool in_area = x >= 100 && x <= 199 && y >= 50 && y <= 99;
        EXPECT_TRUE(in_area || (x < 8 && y < 8)) << x << "," << y;
    }

    gv::set_drawing_area(s, 0, 0, 639, 199);
    gv::set_pixel(s, 300, 150, 15);
    EXPECT_TRUE(gv::pixel_at(s, 300, 150));
}

TEST(ScreenClip, AreaPartlyOffTheScreen) {
    Screen s;
    // The area reaches past the right and bottom edges, so both limits apply: of the filled box
    // only columns 600 to 639 and rows 190 to 199 remain, 40 x 10 pixels.
    gv::set_drawing_area(s, 600, 190, 700, 250);
    gv::fill_box(s, 0, 0, 100, 100, 15);
    EXPECT_EQ(lit(s).size(), 40u * 10u);
    EXPECT_TRUE(gv::pixel_at(s, 600, 190) && gv::pixel_at(s, 639, 199));
}

TEST(ScreenClip, GraphicsModeResetsTheAreaButClearScreenDoesNot) {
    Screen s;
    gv::set_drawing_area(s, 10, 10, 20, 20);
    gv::clear_screen(s);
    // The area outlives clear_screen, so relative (0, 0) still lands on (10, 10). After
    // set_graphics_mode the same call lands on the screen's own corner.
    gv::set_pixel(s, 0, 0, 1);
    EXPECT_TRUE(gv::pixel_at(s, 10, 10));
    gv::set_graphics_mode(s);
    EXPECT_TRUE(lit(s).empty());
    gv::set_pixel(s, 0, 0, 1);
    EXPECT_TRUE(gv::pixel_at(s, 0, 0));
}

TEST(ScreenClip, ChangesCountVisibleDrawing) {
    Screen s;
    // The checks ask only whether the count grew, not by how much, so one call may raise it by
    // more than one. Drawing that is clipped away entirely must leave it as it was.
    uint64_t before = s.changes;
    gv::set_pixel(s, 1, 1, 1);
    EXPECT_GT(s.changes, before);
    before = s.changes;
    gv::set_pixel(s, -1, 1, 1);
    gv::draw_line(s, -10, -10, -1, -1);
    gv::draw_circle(s, -100, -100, 10);
    EXPECT_EQ(s.changes, before);
    gv::draw_line(s, 0, 5, 9, 5);
    EXPECT_GT(s.changes, before);
    before = s.changes;
    gv::write_text(s, "x");
    EXPECT_GT(s.changes, before);
}

// ---- Blocks ----

TEST(ScreenBlock, RoundTripReplacesBothColours) {
    Screen s;
    gv::draw_line(s, 10, 10, 14, 14);
    gv::draw_line(s, 10, 14, 14, 10);
    // The corners are passed in reverse, and the saved block must still be upright. Both corners
    // are included, hence 5 x 5 from 10 to 14.
    const gv::Block cross = gv::save_block(s, 14, 14, 10, 10);
    ASSERT_EQ(cross.w, 5);
    ASSERT_EQ(cross.h, 5);
    gv::fill_box(s, 100, 100, 110, 110, 15);
    // The target is solid foreground, so the cross can only appear if the block's background
    // pixels clear what was there. Columns 101 and 107 are the neighbours just outside the block
    // and stay set.
    gv::put_block(s, 102, 103, cross);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(gv::pixel_at(s, 102 + x, 103 + y), x == y || x == 4 - y) << x << "," << y;
    EXPECT_TRUE(gv::pixel_at(s, 101, 103) && gv::pixel_at(s, 107, 103));
}

// Blocks of widths around a 64-bit word, saved from and put at every place within a cell:
// each pixel lands where it should, and the pixels beside the block stay as they were.
TEST(ScreenBlock, WideBlocksAtEveryOffsetInACell) {
    std::mt19937 rng(7);
    Screen src;
    for (int y = 0; y < gv::screen_h; ++y)
        for (int x = 0; x < gv::screen_w; ++x)
            if (rng() % 2) gv::set_pixel(src, x, y, 15);
    for (int w : {1, 7, 8, 9, 63, 64, 65, 127, 128, 129, 200})
        for (int from = 0; from < 8; ++from)
            for (int to = 0; to < 8; ++to) {
                // Source columns start at 16, a cell boundary, so `from` is the offset in the
                // cell. Target columns start at 300, which is 4 mod 8, and eight steps again meet
                // each offset once. Rows vary too, so that mixing up the two positions shows.
                const int sx = 16 + from, sy = 3 + to, dx = 300 + to, dy = 101 + from;
                const gv::Block b = gv::save_block(src, sx, sy, sx + w - 1, sy + 2);
                ASSERT_EQ(b.w, w);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(gv::block_pixel(b, x, y), gv::pixel_at(src, sx + x, sy + y)) << w << " " << x << "," << y;
                Screen s;
                // The surround is foreground, 9 pixels wide on each side and 1 pixel high above
                // and below, so stray background bits written beside the block show up as holes.
                gv::fill_box(s, dx - 9, dy - 1, dx + w + 8, dy + 3, 15);
                gv::put_block(s, dx, dy, b);
                for (int y = -1; y <= 3; ++y)
                    for (int x = -9; x < w + 9; ++x) {
                        const bool inside = x >= 0 && x < w && y >= 0 && y < 3;
                        ASSERT_EQ(gv::pixel_at(s, dx + x, dy + y), inside ? gv::pixel_at(src, sx + x, sy + y) : true)
                            << "w " << w << " from " << from << " to " << to << " at " << x << "," << y;
                    }
            }
}

TEST(ScreenBlock, OffScreenPartsAreZeroAndKeepTheSize) {
    Screen s;
    gv::fill_box(s, 0, 0, 1, 1, 15);
    // Saving from -2 to 2 puts screen pixel (0, 0) at block position (2, 2), so the 2 x 2 square
    // appears at 2 and 3. The missing part is padded and not cut off, which keeps positions in the
    // block in step with the request.
    const gv::Block b = gv::save_block(s, -2, -2, 2, 2);
    ASSERT_EQ(b.w, 5);
    ASSERT_EQ(b.h, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(gv::block_pixel(b, x, y), x >= 2 && x <= 3 && y >= 2 && y <= 3);

    Screen t;
    // The block covers columns 637 to 641 and rows 197 to 201, of which 3 x 3 pixels are on the
    // screen.
    gv::put_block(t, 637, 197, gv::filled_block(5, 5, true));
    EXPECT_EQ(lit(t).size(), 9u);
    gv::put_block(t, 0, 0, gv::Block{3, 3, {~uint64_t{0}, ~uint64_t{0}}});  // too few rows for its size: ignored
    EXPECT_FALSE(gv::pixel_at(t, 0, 0));

    // The sides would be 2^32 pixels long, which w and h cannot express, so the result is an empty
    // block.
    const gv::Block huge = gv::save_block(s, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(huge.w * huge.h, 0);
    // A block wholly off the screen keeps its 3 x 2 size. Its rows are each held in one 64-bit
    // word, so two zero words are expected.
    const gv::Block far = gv::save_block(s, INT_MAX - 2, 0, INT_MAX, 1);
    EXPECT_EQ(far.w, 3);
    EXPECT_EQ(far.px, std::vector<uint64_t>(2, 0));
}

TEST(ScreenBlock, RelativeToTheDrawingArea) {
    Screen s;
    // Set before the area exists, so this is a screen position. In the area it is relative (1, 1),
    // and in a block saved from (-1, -1) it is at (2, 2).
    gv::set_pixel(s, 57, 26, 1);
    gv::set_drawing_area(s, 56, 25, 462, 198);
    const gv::Block b = gv::save_block(s, -1, -1, 2, 2);  // the row and column before are outside
    ASSERT_EQ(b.w, 4);
    int lit_pixels = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) lit_pixels += gv::block_pixel(b, x, y);
    EXPECT_TRUE(gv::block_pixel(b, 2, 2));
    EXPECT_EQ(lit_pixels, 1);
    // Relative (404, 170) is screen (460, 195), so the block would reach column 463. The area ends
    // at 462, which leaves 3 columns of 4 rows, plus the single pixel from the start.
    gv::put_block(s, 404, 170, gv::filled_block(4, 4, true));
    gv::set_drawing_area(s, 0, 0, 639, 199);
    EXPECT_TRUE(gv::pixel_at(s, 460, 195) && gv::pixel_at(s, 462, 198));
    EXPECT_FALSE(gv::pixel_at(s, 463, 198));
    EXPECT_EQ(lit(s).size(), 1u + 3u * 4u);
}

// ---- Text ----

TEST(ScreenText, GlyphsLandInTheirCells) {
    struct Case {
        int row, col;
        unsigned char c;
    };
    // The cells include the first and the last, where writing must not wrap or scroll the glyph
    // away. 0xF8 is above 127, which is why the code is kept unsigned: it is used as an index into
    // the font.
    const Case cases[] = {{1, 1, 'A'}, {25, 80, 'Z'}, {13, 40, 'g'}, {2, 79, 0xF8}, {24, 2, '0'}};
    for (const auto& c : cases) {
        Screen s;
        gv::place_cursor(s, c.row, c.col);
        gv::write_text(s, std::string(1, static_cast<char>(c.c)));
        EXPECT_TRUE(cell_shows(s, c.row, c.col, c.c)) << c.row << "," << c.col;
        EXPECT_EQ(gv::row_text(s, c.row)[c.col - 1], static_cast<char>(c.c));
        // The cell is already known to match its glyph, so if the glyph's set bits add up to all
        // the lit pixels, none can be elsewhere.
        size_t on = 0;
        for (int i = 0; i < 8; ++i) on += __builtin_popcount(gv::font_glyphs[8 * c.c + i]);
        EXPECT_EQ(lit(s).size(), on) << "pixels outside the cell";
    }
}

TEST(ScreenText, CellReplacesAllItsPixels) {
    Screen s;
    gv::fill_box(s, 0, 0, 639, 199, 15);
    // Cell (3, 5) covers columns 32 to 39 and rows 16 to 23. The three neighbours checked below
    // sit just left of, right of and above it.
    gv::draw_glyph(s, 3, 5, 'x');
    EXPECT_TRUE(cell_shows(s, 3, 5, 'x'));
    EXPECT_TRUE(gv::pixel_at(s, 31, 16) && gv::pixel_at(s, 40, 16) && gv::pixel_at(s, 32, 15));
    gv::draw_glyph(s, 3, 5, ' ');
    EXPECT_TRUE(cell_shows(s, 3, 5, ' '));
    const size_t before = lit_count(s);
    // Positions off the grid are ignored here and not pulled to the nearest cell as place_cursor
    // does; otherwise an x would appear at the edge and change the count.
    gv::draw_glyph(s, 0, 1, 'x');
    gv::draw_glyph(s, 26, 1, 'x');
    gv::draw_glyph(s, 1, 81, 'x');
    gv::draw_glyph(s, INT_MIN, INT_MAX, 'x');
    EXPECT_EQ(lit_count(s), before);
}

TEST(ScreenText, PlaceCursorClampsToTheGrid) {
    struct Case {
        int row, col, want_row, want_col;
    };
    // Row and column are limited separately: a row of INT_MIN with a column of INT_MAX gives (1,
    // 80).
    const Case cases[] = {{1, 1, 1, 1}, {25, 80, 25, 80}, {0, 0, 1, 1}, {26, 81, 25, 80},
                          {INT_MIN, INT_MAX, 1, 80}, {12, -3, 12, 1}};
    for (const auto& c : cases) {
        Screen s;
        gv::place_cursor(s, c.row, c.col);
        EXPECT_EQ(gv::cursor_row(s), c.want_row) << c.row << "," << c.col;
        EXPECT_EQ(gv::cursor_col(s), c.want_col) << c.row << "," << c.col;
    }
}

TEST(ScreenText, WrapAfterColumn80) {
    Screen s;
    // The a and b take columns 79 and 80, and c goes to column 1 of the next row, leaving the
    // cursor on column 2.
    gv::place_cursor(s, 3, 79);
    gv::write_text(s, "abc");
    EXPECT_EQ(gv::row_text(s, 3).substr(78), "ab");
    EXPECT_EQ(gv::row_text(s, 4).substr(0, 2), "c ");
    EXPECT_EQ(gv::cursor_row(s), 4);
    EXPECT_EQ(gv::cursor_col(s), 2);
}

TEST(ScreenText, FullRowThenLineEndMovesDownOnce) {
    const std::string full(80, '#');
    Screen s;
    gv::place_cursor(s, 3, 1);
    gv::write_text(s, full);
    EXPECT_EQ(gv::cursor_row(s), 3);  // the wrap waits for the next character
    EXPECT_EQ(gv::cursor_col(s), 80);
    // The line end uses up the waiting wrap, so the cursor moves from row 3 to row 4. Doing the
    // wrap and then the line end would skip to row 5.
    gv::write_line(s, "");
    EXPECT_EQ(gv::cursor_row(s), 4);
    EXPECT_EQ(gv::cursor_col(s), 1);

    gv::write_line(s, full);
    EXPECT_EQ(gv::cursor_row(s), 5);
    EXPECT_EQ(gv::row_text(s, 5), std::string(80, ' '));
    // Row 5 fills up and the wrap waits; the z then carries it out and lands in the first column
    // of row 6.
    gv::write_text(s, full + "z");
    EXPECT_EQ(gv::row_text(s, 6)[0], 'z');
    EXPECT_EQ(gv::cursor_row(s), 6);
    EXPECT_EQ(gv::cursor_col(s), 2);
}

TEST(ScreenText, FillingRow25DoesNotScrollUntilTheNextCharacter) {
    Screen s;
    gv::place_cursor(s, 24, 1);
    gv::write_text(s, "above");
    gv::place_cursor(s, 25, 75);
    // Six characters from column 75 end exactly on column 80 of the last row. The cursor waits
    // there, so the row above has not moved yet.
    gv::write_text(s, " SCAN ");
    EXPECT_EQ(gv::row_text(s, 24).substr(0, 5), "above");
    EXPECT_EQ(gv::row_text(s, 25).substr(74), " SCAN ");
    // This character carries out the waiting wrap. With no row 26, everything moves up one row
    // first, and the character goes to the start of the emptied row 25.
    gv::write_text(s, "!");
    EXPECT_EQ(gv::row_text(s, 23).substr(0, 5), "above");
    EXPECT_EQ(gv::row_text(s, 24).substr(74), " SCAN ");
    EXPECT_EQ(gv::row_text(s, 25), "!" + std::string(79, ' '));
    EXPECT_EQ(gv::cursor_row(s), 25);
    EXPECT_EQ(gv::cursor_col(s), 2);
}

TEST(ScreenText, LineEndOnRow25ScrollsEverything) {
    Screen s;
    gv::place_cursor(s, 1, 1);
    gv::write_text(s, "top");
    gv::place_cursor(s, 2, 1);
    gv::write_text(s, "second");
    gv::set_pixel(s, 300, 20, 15);  // graphics on text row 3
    gv::set_pixel(s, 300, 3, 15);   // and on row 1, which leaves the screen
    gv::place_cursor(s, 25, 1);
    // A scroll moves pixels and not just characters, by one text row of 8: the dot at y = 20 goes
    // to 12, and the one at y = 3 drops off the top.
    gv::write_line(s, "bottom");
    EXPECT_EQ(gv::row_text(s, 1).substr(0, 6), "second");
    EXPECT_EQ(gv::row_text(s, 24).substr(0, 6), "bottom");
    EXPECT_EQ(gv::row_text(s, 25), std::string(80, ' '));
    EXPECT_EQ(lit(s).count({300, 12}), 1u);
    EXPECT_EQ(lit(s).count({300, 20}), 0u);
    // The row that scrolls in must be blank in its pixels too, across the full width.
    for (int x = 0; x < gv::screen_w; ++x)
        for (int y = 192; y < 200; ++y) ASSERT_FALSE(gv::pixel_at(s, x, y));
    EXPECT_EQ(gv::cursor_row(s), 25);
    EXPECT_EQ(gv::cursor_col(s), 1);
}

TEST(ScreenText, ClearScreenHomesTheCursor) {
    Screen s;
    gv::place_cursor(s, 9, 9);
    gv::write_text(s, "text");
    gv::draw_circle(s, 300, 100, 50);
    gv::clear_screen(s);
    EXPECT_TRUE(lit(s).empty());
    EXPECT_EQ(gv::cursor_row(s), 1);
    EXPECT_EQ(gv::cursor_col(s), 1);
}

// ---- The text of the screen ----

TEST(ScreenReadBack, KnownScreen) {
    Screen s;
    gv::place_cursor(s, 1, 1);
    gv::write_text(s, "Hello, 42");
    gv::place_cursor(s, 2, 3);
    // The bytes are codes of the screen's font, not UTF-8. A hex escape runs on through any hex
    // digits after it, so the characters following these must not be any; a space and a t are
    // fine.
    gv::write_text(s, "12\xF8 \x82t\xE1");          // degree sign, e acute, sharp s
    gv::draw_glyph(s, 3, 1, 196);                    // a box line shared with a control code
    gv::draw_glyph(s, 3, 2, 217);                    // the same for the corner
    gv::draw_glyph(s, 3, 3, 177);                    // the shade glyph itself
    // This is pixel (635, 196) in cell (25, 80). One dot matches no glyph, so screen_text shows
    // the cell as a shade character and row_text gives byte 1, which keeps it apart from a real
    // shade glyph.
    gv::set_pixel(s, 8 * 79 + 3, 8 * 24 + 4, 15);    // a graphics dot in the last cell
    const std::string text = gv::screen_text(s);

    std::vector<std::string> lines;
    // Only text that ends in a newline counts as a line, so 25 lines also means that the last row
    // is terminated.
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 25u);
    ASSERT_EQ(text.back(), '\n');
    EXPECT_EQ(lines[0], "Hello, 42" + std::string(71, ' '));
    // Nine cells are in use, including the two skipped at the start, so 71 blanks follow. The line
    // is longer than 80 bytes, as each accented character takes two in UTF-8.
    EXPECT_EQ(lines[1], "  12\u00B0 \u00E9t\u00DF" + std::string(71, ' '));
    EXPECT_EQ(lines[2], "\u2500\u2518\u2592" + std::string(77, ' '));
    EXPECT_EQ(lines[24], std::string(79, ' ') + "\u2592");
    for (int i = 3; i < 24; ++i) EXPECT_EQ(lines[i], std::string(80, ' ')) << i;

    // row_text keeps one byte for each cell, in the font's own codes, so positions in it match
    // columns. A row off the grid gives an empty string.
    EXPECT_EQ(gv::row_text(s, 3).substr(0, 3), "\xC4\xD9\xB1");
    EXPECT_EQ(gv::row_text(s, 25).back(), '\x01');
    EXPECT_EQ(gv::row_text(s, 0), "");
}

TEST(ScreenReadBack, EveryPrintableCharacterReadsBackAsItself) {
    Screen s;
    std::string all;
    // Codes 32 to 126 are 95 characters: 80 fill row 1 and the wrap puts the other 15 on row 2.
    for (int c = 32; c < 127; ++c) all += static_cast<char>(c);
    gv::place_cursor(s, 1, 1);
    gv::write_text(s, all);
    EXPECT_EQ(gv::row_text(s, 1) + gv::row_text(s, 2).substr(0, 15), all);
    EXPECT_EQ(gv::screen_text(s).substr(0, 80), all.substr(0, 80));
}

TEST(ScreenReadBack, UpperHalfComesOutAsUnicode) {
    // Each glyph of the upper half reads back as its character from the font's table.
    EXPECT_EQ(gv::font_unicode[0x82], 0x00E9);
    EXPECT_EQ(gv::font_unicode[0xB0], 0x2591);
    EXPECT_EQ(gv::font_unicode['A'], 'A');
    Screen s;
    // The 128 glyphs take 80 cells of row 1 and 48 of row 2. Code 248 falls on row 2, column 41,
    // so the run of four looked for below is not split by a newline.
    for (int c = 128; c < 256; ++c) gv::draw_glyph(s, 1 + (c - 128) / 80, 1 + (c - 128) % 80, c);
    const std::string text = gv::screen_text(s);
    // These first 16 characters take two bytes each in UTF-8, hence 32.
    EXPECT_EQ(text.substr(0, 32), "\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7"
                                  "\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5");
    EXPECT_NE(text.find("\u00B0\u2219\u00B7\u221A"), std::string::npos);  // 248 to 251
}

}  // namespace
