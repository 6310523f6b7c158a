// The heading needle, the speed bar and the height marker: where they land and what each
// erases before it draws.
#include <gtest/gtest.h>

#include <functional>

#include "display/display.h"

namespace gv {
namespace {

class Indicators : public ::testing::Test {
public:
    void SetUp() override {
        p.ind.heading_dial_x = 602;
        p.ind.heading_dial_y = 23;
        p.ind.heading_needle_len_x = 28;  // 13 / 0.47, rounded
        p.ind.heading_needle_len_y = 13;
        p.ind.speed_bar_top = 199;
        p.fix.degree_factor = 0.0174553f;
        p.fix.first_display_pass = 1;
    }
    bool px(int x, int y) { return pixel_at(p.con.screen, x, y); }
    // Every pixel of the row x1..x2 at y is set (or, with on false, clear).
    bool row_is(int x1, int x2, int y, bool on) {
        for (int x = x1; x <= x2; ++x)
            if (px(x, y) != on) return false;
        return true;
    }
    void needle(int heading) {
        p.fix.heading_deg = static_cast<int16_t>(heading);
        show_heading_needle(p);
        p.fix.first_display_pass = 0;
    }
    void bar(int speed) {
        p.fix.speed_shown = static_cast<int16_t>(speed);
        show_speed_bar(p);
    }
    void marker(int height, int sats = 4) {
        p.fix.height_m = static_cast<int16_t>(height);
        p.fix.sats_used = static_cast<int16_t>(sats);
        show_height_marker(p);
    }
    Program p;
};

TEST_F(Indicators, NeedleTipsAndTheirErase) {
    needle(0);
    EXPECT_EQ(p.ind.needle_tip_x, 602);
    EXPECT_EQ(p.ind.needle_tip_y, 10);
    EXPECT_TRUE(px(602, 10));
    EXPECT_TRUE(px(602, 22));
    EXPECT_EQ(row_text(p.con.screen, 1).substr(75, 1), "N");

    needle(180);
    EXPECT_EQ(p.ind.needle_tip_x, 602);
    EXPECT_EQ(p.ind.needle_tip_y, 36);
    EXPECT_FALSE(px(602, 10));  // the old needle is gone
    EXPECT_TRUE(px(602, 36));

    needle(90);
    EXPECT_EQ(p.ind.needle_tip_x, 630);
    EXPECT_EQ(p.ind.needle_tip_y, 23);
    EXPECT_FALSE(px(602, 36));
    EXPECT_TRUE(px(630, 23));
}

TEST_F(Indicators, PlotModeOneKeepsTheDialEmpty) {
    p.setup.plot_mode = 1;
    needle(0);
    needle(90);
    EXPECT_EQ(p.ind.needle_tip_x, 630);  // still computed
    EXPECT_FALSE(px(602, 10));
    EXPECT_FALSE(px(630, 23));
    EXPECT_FALSE(px(610, 23));
    EXPECT_EQ(row_text(p.con.screen, 1).substr(75, 1), "N");
}

TEST_F(Indicators, TheFirstNeedleAfterASkippedFirstPassDrawsNoLineFromTheOrigin) {
    set_pixel(p.con.screen, 0, 0, 15);
    p.fix.first_display_pass = 1;
    show_heading_needle(p);
    EXPECT_TRUE(px(0, 0));  // the first pass erases nothing

    // A first pass that was skipped leaves the starting tip (0, 0): no needle to erase, and the
    // title row between (0, 0) and the dial keeps its pixels.
    p.con.screen = Screen{};
    set_pixel(p.con.screen, 0, 0, 15);
    set_pixel(p.con.screen, 301, 11, 15);   // on the line from (0, 0) to the dial centre
    p.ind.needle_tip_x = 0;
    p.ind.needle_tip_y = 0;
    p.fix.first_display_pass = 0;
    show_heading_needle(p);
    EXPECT_TRUE(px(0, 0));
    EXPECT_TRUE(px(301, 11));
    EXPECT_TRUE(px(602, 23)) << "the needle itself is drawn";
    // From then on each needle erases the one before.
    p.fix.heading_deg = 180;
    show_heading_needle(p);
    EXPECT_FALSE(px(602, 10));
    EXPECT_TRUE(px(602, 36));
}

TEST_F(Indicators, SpeedBarHeights) {
    struct Case {
        int speed, top;
    } cases[] = {
        // The bar stops below the frame's top edge (row 40); a negative speed shows none.
        {0, 199}, {1, 199}, {2, 198}, {100, 119}, {197, 42}, {198, 41}, {199, 41}, {200, 41}, {250, 41}, {999, 41},
        {-1, 199}, {-5, 199}, {-999, 199},
    };
    for (const Case& c : cases) {
        SetUp();
        p.con.screen = Screen{};
        bar(c.speed);
        EXPECT_EQ(p.ind.speed_bar_top, c.top) << "speed " << c.speed;
        if (c.top == 199) {
            EXPECT_TRUE(row_is(26, 49, 199, false)) << "speed " << c.speed;
        } else {
            EXPECT_TRUE(row_is(26, 49, c.top, true)) << "speed " << c.speed;
            EXPECT_TRUE(row_is(26, 49, 199, true)) << "speed " << c.speed;
            EXPECT_TRUE(row_is(26, 49, c.top - 1, false)) << "speed " << c.speed;
            EXPECT_FALSE(px(25, c.top) || px(50, c.top)) << "speed " << c.speed;
        }
    }
}

TEST_F(Indicators, SpeedBarErasesAllButTheBottomRow) {
    bar(100);
    bar(2);
    EXPECT_TRUE(row_is(26, 49, 119, false));
    EXPECT_TRUE(row_is(26, 49, 197, false));
    EXPECT_TRUE(row_is(26, 49, 198, true));
    bar(0);
    EXPECT_TRUE(row_is(26, 49, 198, false));
    EXPECT_TRUE(row_is(26, 49, 199, true));  // the gauge frame's bottom edge stays
    EXPECT_EQ(p.ind.speed_bar_top, 199);
    // Up and down again: every row from the top to the bottom lit, none above.
    for (int speed : {2, 100, 150, 149, 40, 200, 1, 120}) {
        bar(speed);
        const int top = p.ind.speed_bar_top;
        for (int y = 40; y <= 199; ++y) EXPECT_EQ(row_is(26, 49, y, true), y >= top) << "speed " << speed << " row " << y;
        for (int y = 40; y < top; ++y) EXPECT_TRUE(row_is(26, 49, y, false)) << "speed " << speed << " row " << y;
    }
}

TEST_F(Indicators, HeightMarker) {
    marker(0);
    EXPECT_EQ(p.ind.height_mark_y, 135);
    EXPECT_TRUE(row_is(469, 492, 135, true));
    EXPECT_FALSE(px(468, 135) || px(493, 135));
    EXPECT_TRUE(row_is(468, 493, 199, true));  // the base line

    marker(600, 3);  // no three-dimensional fix: the marker stays
    EXPECT_EQ(p.ind.height_mark_y, 135);
    EXPECT_TRUE(row_is(469, 492, 135, true));

    marker(600);
    EXPECT_EQ(p.ind.height_mark_y, 87);
    EXPECT_TRUE(row_is(469, 492, 135, false));
    EXPECT_TRUE(row_is(469, 492, 87, true));

    marker(-400);
    EXPECT_EQ(p.ind.height_mark_y, 167);
    marker(-800);
    EXPECT_EQ(p.ind.height_mark_y, 199);
}

TEST_F(Indicators, AMarkerAtTheTopIsNeverErased) {
    marker(1687);
    EXPECT_EQ(p.ind.height_mark_y, 0);
    EXPECT_TRUE(row_is(469, 492, 0, true));
    marker(1688);
    EXPECT_EQ(p.ind.height_mark_y, 0);
    marker(0);
    EXPECT_TRUE(row_is(469, 492, 0, true));  // 0 stands for "no marker drawn"
    EXPECT_TRUE(row_is(469, 492, 135, true));
}

TEST_F(Indicators, HeightsOffTheGaugeDrawNothingAndDoNotWrap) {
    marker(2000);  // above the screen
    EXPECT_EQ(p.ind.height_mark_y, -25);
    marker(32767);  // 32767 + 800 saturates at 32767 instead of wrapping to a negative height
    EXPECT_EQ(p.ind.height_mark_y, -2422);
    marker(-3000);  // below the screen
    EXPECT_EQ(p.ind.height_mark_y, 375);
    for (int y = 0; y < 199; ++y) EXPECT_TRUE(row_is(469, 492, y, false)) << "y " << y;
}

// An indicator drawn again with the values it shows is left alone; whatever drew over it in
// between, it is drawn whole again.
TEST_F(Indicators, DrawnOverTheyComeBackWithTheSameValues) {
    struct Case {
        const char* what;
        std::function<void(Indicators&)> show;
        int x, y;  // a pixel of the drawing
    };
    const Case cases[] = {
        {"needle", [](Indicators& t) { t.needle(90); }, 620, 23},
        {"speed bar", [](Indicators& t) { t.bar(100); }, 30, 150},
        {"height marker", [](Indicators& t) { t.marker(600); }, 480, 87},
        {"base line", [](Indicators& t) { t.marker(600, 3); }, 480, 199},
    };
    for (const Case& c : cases) {
        p.con.screen = Screen{};
        p.ind = IndicatorState{};
        SetUp();
        c.show(*this);
        c.show(*this);
        ASSERT_TRUE(px(c.x, c.y)) << c.what;
        fill_box(p.con.screen, c.x - 3, c.y - 1, c.x + 3, c.y + 1, 0);
        c.show(*this);
        EXPECT_TRUE(px(c.x, c.y)) << c.what << " after a wipe";
        place_cursor(p.con.screen, c.y / 8 + 1, c.x / 8 + 1);
        write_text(p.con.screen, " ");
        c.show(*this);
        EXPECT_TRUE(px(c.x, c.y)) << c.what << " after a blank written over it";
    }
}

// Moving a marker off row 199 takes a piece of the base line away with the old marker; the
// record after that draws the base line whole again.
TEST_F(Indicators, TheBaseLineStaysWholeWhenAMarkerLeavesTheBottomRow) {
    marker(-800);
    EXPECT_EQ(p.ind.height_mark_y, 199);
    marker(-200);
    EXPECT_EQ(p.ind.height_mark_y, 151);
    EXPECT_TRUE(row_is(468, 493, 199, true));
    EXPECT_TRUE(row_is(469, 492, 151, true));
    marker(-900);   // below the gauge: clipped away, the base line stays
    EXPECT_TRUE(row_is(468, 493, 199, true));
    EXPECT_TRUE(row_is(469, 492, 151, false));
}

}  // namespace
}  // namespace gv
