// Screen watches: a display settles its watch on what it drew and may leave its drawing alone
// while the watch is untouched. Every way the pixels under it can change must touch it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "machine/screen.h"

namespace gv {
namespace {

// A watch settled on the box (100, 40)-(139, 55): text cells 13..18 of rows 6..7.
struct Watched {
    Screen s;
    int w;
    Watched() {
        w = take_watch(s);
        settle_watch(s, w, 100, 40, 139, 55);
    }
};

struct Change {
    const char* what;
    std::function<void(Screen&)> act;
    bool touches;
};

TEST(ScreenWatch, ChangesUnderTheBoxTouchItAndOthersDoNot) {
    const Change changes[] = {
        {"a pixel inside", [](Screen& s) { set_pixel(s, 120, 50, 15); }, true},
        {"a pixel in a cell the box only partly covers", [](Screen& s) { set_pixel(s, 141, 50, 15); }, true},
        {"a pixel in the next cell", [](Screen& s) { set_pixel(s, 144, 50, 15); }, false},
        {"a pixel cleared that was clear", [](Screen& s) { set_pixel(s, 120, 50, 0); }, true},
        {"a line across", [](Screen& s) { draw_line(s, 0, 0, 300, 100); }, true},
        {"a line elsewhere", [](Screen& s) { draw_line(s, 0, 100, 300, 100); }, false},
        {"a box round it", [](Screen& s) { draw_box(s, 96, 32, 150, 70, 15); }, true},
        {"a filled box", [](Screen& s) { fill_box(s, 130, 50, 200, 60, 15); }, true},
        {"a circle through it", [](Screen& s) { draw_circle(s, 120, 48, 10, 15, 1.0); }, true},
        {"a block put over it", [](Screen& s) { put_block(s, 90, 30, save_block(s, 0, 0, 20, 20)); }, true},
        {"new text in its cells", [](Screen& s) { place_cursor(s, 6, 14); write_text(s, "AB"); }, true},
        {"text beside it", [](Screen& s) { place_cursor(s, 6, 19); write_text(s, "AB"); }, false},
        {"a glyph drawn in it", [](Screen& s) { draw_glyph(s, 7, 13, 'x'); }, true},
        {"a scroll", [](Screen& s) { place_cursor(s, 25, 1); write_line(s, ""); }, true},
        {"the screen cleared", [](Screen& s) { clear_screen(s); }, true},
        {"another drawing area", [](Screen& s) { set_drawing_area(s, 10, 10, 200, 100); }, true},
        {"a saved block", [](Screen& s) { save_block(s, 100, 40, 139, 55); }, false},
    };
    for (const Change& c : changes) {
        Watched t;
        ASSERT_TRUE(watch_untouched(t.s, t.w)) << c.what;
        c.act(t.s);
        EXPECT_EQ(!watch_untouched(t.s, t.w), c.touches) << c.what;
    }
}

TEST(ScreenWatch, TextRewrittenWithItsOwnCharactersLeavesItUntouched) {
    Screen s;
    place_cursor(s, 6, 13);
    write_text(s, "SV 12");
    const int w = take_watch(s);
    settle_watch(s, w, 96, 40, 135, 47);
    place_cursor(s, 6, 13);
    write_text(s, "SV 12");
    EXPECT_TRUE(watch_untouched(s, w));
    place_cursor(s, 6, 13);
    write_text(s, "SV 13");
    EXPECT_FALSE(watch_untouched(s, w));
}

TEST(ScreenWatch, StartsTouchedAndSettlesAgainOnTheNewBox) {
    Screen s;
    const int w = take_watch(s);
    EXPECT_FALSE(watch_untouched(s, w));  // nothing drawn under it is known yet
    settle_watch(s, w, 0, 0, 7, 7);
    EXPECT_TRUE(watch_untouched(s, w));
    settle_watch(s, w, 200, 100, 207, 107);
    set_pixel(s, 3, 3, 15);  // the old box no longer counts
    EXPECT_TRUE(watch_untouched(s, w));
    set_pixel(s, 203, 103, 15);
    EXPECT_FALSE(watch_untouched(s, w));
    drop_watch(s, w);
    EXPECT_FALSE(watch_untouched(s, w));
}

TEST(ScreenWatch, ABoxInDrawingAreaCoordinatesAndABoxOffTheScreen) {
    Screen s;
    set_drawing_area(s, 300, 100, 400, 150);
    const int w = take_watch(s);
    settle_watch(s, w, 0, 0, 7, 7);  // the screen's (300, 100)-(307, 107)
    set_pixel(s, 2, 2, 15);
    EXPECT_FALSE(watch_untouched(s, w));
    settle_watch(s, w, 0, 0, 7, 7);
    set_drawing_area(s, 0, 0, screen_w - 1, screen_h - 1);
    set_pixel(s, 2, 2, 15);
    set_drawing_area(s, 300, 100, 400, 150);
    EXPECT_TRUE(watch_untouched(s, w));

    // Nothing of a box off the clip box is drawn, so nothing can touch it but a new area.
    settle_watch(s, w, -50, -50, -10, -10);
    fill_box(s, -1000, -1000, 1000, 1000, 15);
    EXPECT_TRUE(watch_untouched(s, w));
    settle_watch(s, w);
    clear_rect(s, 0, 0, 100, 50);
    EXPECT_TRUE(watch_untouched(s, w));
}

// Settling again on the box it was settled on is the common case; under another drawing area
// the same numbers are other cells, and the watch must follow them.
TEST(ScreenWatch, TheSameBoxUnderAnotherAreaCoversTheCellsThere) {
    Screen s;
    const int w = take_watch(s);
    settle_watch(s, w, 0, 0, 7, 7);
    set_drawing_area(s, 300, 100, 400, 150);
    settle_watch(s, w, 0, 0, 7, 7);  // the screen's (300, 100)-(307, 107)
    set_drawing_area(s, 0, 0, screen_w - 1, screen_h - 1);
    set_pixel(s, 3, 3, 15);
    set_drawing_area(s, 300, 100, 400, 150);
    EXPECT_TRUE(watch_untouched(s, w));
    set_pixel(s, 3, 3, 15);
    EXPECT_FALSE(watch_untouched(s, w));
    // Back on the whole screen, the first box again.
    set_drawing_area(s, 0, 0, screen_w - 1, screen_h - 1);
    settle_watch(s, w, 0, 0, 7, 7);
    set_pixel(s, 303, 103, 15);
    EXPECT_TRUE(watch_untouched(s, w));
    set_pixel(s, 4, 4, 15);
    EXPECT_FALSE(watch_untouched(s, w));
}

TEST(ScreenWatch, WatchesRunOutAndAreNeverUntouchedThen) {
    Screen s;
    for (int i = 0; i < Screen::max_watches; ++i) EXPECT_EQ(take_watch(s), i);
    EXPECT_EQ(take_watch(s), -1);
    settle_watch(s, -1, 0, 0, 7, 7);
    EXPECT_FALSE(watch_untouched(s, -1));
    // A watch far past the taken ones is no watch either.
    EXPECT_FALSE(watch_untouched(s, 1000));
}

}  // namespace
}  // namespace gv
