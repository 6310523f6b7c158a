// Rewriting a text with the characters it shows already leaves a cell alone only when its
// pixels are the glyph: graphics drawn over the cell by any operation must give way to the
// rewritten text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "machine/screen.h"

namespace {

struct Overdraw {
    const char* name;
    // Touches the cell at row 3, column 5 (x 32..39, y 16..23) and nothing outside the cells
    // of "ABC" (columns 4 to 6, x 24..47), which the text then writes again.
    std::function<void(gv::Screen&)> draw;
};

class CellGlyph : public ::testing::TestWithParam<Overdraw> {};

TEST_P(CellGlyph, TextWrittenAgainReplacesGraphicsInItsCell) {
    gv::Screen s;
    gv::place_cursor(s, 3, 4);
    gv::write_text(s, "ABC");
    const std::string shown = gv::row_text(s, 3);
    GetParam().draw(s);
    ASSERT_NE(gv::row_text(s, 3), shown) << "the drawing must change the row for the test to mean anything";
    gv::place_cursor(s, 3, 4);
    gv::write_text(s, "ABC");
    EXPECT_EQ(gv::row_text(s, 3), shown);
}

INSTANTIATE_TEST_SUITE_P(
    EveryDrawingOperation, CellGlyph,
    ::testing::Values(
        Overdraw{"pixel", [](gv::Screen& s) { gv::set_pixel(s, 33, 17, gv::pixel_at(s, 33, 17) ? 0 : 15); }},
        Overdraw{"level_line", [](gv::Screen& s) { gv::draw_line(s, 24, 23, 47, 23); }},
        Overdraw{"upright_line", [](gv::Screen& s) { gv::draw_line(s, 39, 16, 39, 23); }},
        Overdraw{"sloped_line", [](gv::Screen& s) { gv::draw_line(s, 24, 16, 47, 23); }},
        Overdraw{"dotted_line", [](gv::Screen& s) { gv::draw_line(s, 24, 23, 47, 23, 15, 0xAAAA); }},
        Overdraw{"circle", [](gv::Screen& s) { gv::draw_circle(s, 36, 20, 3, 15, 1.0); }},
        Overdraw{"box", [](gv::Screen& s) { gv::draw_box(s, 34, 18, 37, 21, 15); }},
        Overdraw{"filled_box", [](gv::Screen& s) { gv::fill_box(s, 30, 16, 45, 23, 15); }},
        Overdraw{"cleared_box", [](gv::Screen& s) { gv::clear_rect(s, 32, 16, 39, 23); }},
        Overdraw{"area_relative", [](gv::Screen& s) {
                     gv::set_drawing_area(s, 30, 10, 100, 100);
                     gv::fill_box(s, 2, 6, 9, 13, 15);
                     gv::set_drawing_area(s, 0, 0, gv::screen_w - 1, gv::screen_h - 1);
                 }},
        Overdraw{"block", [](gv::Screen& s) {
                     gv::put_block(s, 32, 16, gv::filled_block(8, 8, true));
                 }},
        Overdraw{"glyph", [](gv::Screen& s) { gv::draw_glyph(s, 3, 5, 'Z'); }},
        Overdraw{"clear_screen", [](gv::Screen& s) { gv::clear_screen(s); }},
        Overdraw{"scroll", [](gv::Screen& s) {
                     gv::place_cursor(s, 4, 4);
                     gv::write_text(s, "xyz");
                     gv::place_cursor(s, 25, 1);
                     gv::write_line(s, "");  // row 4 moves up into row 3
                 }}),
    [](const ::testing::TestParamInfo<Overdraw>& info) { return std::string(info.param.name); });

// A copy of the screen is a screen of its own: text written on it again replaces its graphics.
TEST(CellGlyphCopy, CopiedScreenKeepsTextAndGraphicsApart) {
    gv::Screen s;
    gv::place_cursor(s, 1, 1);
    gv::write_text(s, "Q");
    gv::Screen t = s;
    gv::fill_box(t, 0, 0, 7, 7, 15);
    gv::place_cursor(t, 1, 1);
    gv::write_text(t, "Q");
    EXPECT_EQ(gv::row_text(t, 1), gv::row_text(s, 1));
}

}  // namespace
