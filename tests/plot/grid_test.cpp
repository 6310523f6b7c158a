// The plot frame with its dotted grid, its solid wiping pass, and the gauges.
#include "plot_fixture.h"

namespace gv::test {
namespace {

using PlotGrid = PlotTest;

// Pixels of the plot rectangle that differ from the dotted set-up drawing.
int differences_from_setup(const Screen& s) {
    int n = 0;
    for (int y = 24; y <= 199; ++y)
        for (int x = 55; x <= 463; ++x) n += pixel_at(s, x, y) != grid_pixel(x, y);
    return n;
}

TEST_F(PlotGrid, SetupDrawsSolidFrameAndDottedLines) {
    EXPECT_EQ(differences_from_setup(s), 0);
    // Spot checks of the pattern's phase: two on, two off, from the left and top ends.
    EXPECT_TRUE(pixel_at(s, 56, 59));
    EXPECT_FALSE(pixel_at(s, 57, 59));
    EXPECT_FALSE(pixel_at(s, 58, 59));
    EXPECT_TRUE(pixel_at(s, 59, 59));
    EXPECT_TRUE(pixel_at(s, 106, 25));
    EXPECT_FALSE(pixel_at(s, 106, 26));
    EXPECT_TRUE(pixel_at(s, 106, 28));
    // Nothing outside the frame.
    EXPECT_FALSE(pixel_at(s, 54, 100));
    EXPECT_FALSE(pixel_at(s, 464, 100));
    EXPECT_FALSE(pixel_at(s, 200, 23));
}

TEST_F(PlotGrid, SolidBackgroundPassWipesTheLinesAndTheDottedPassRestoresThem) {
    set_pixel(s, 200, 94, 14);  // a track point on a grid line, at a gap of the dots
    set_pixel(s, 200, 95, 14);  // and one beside it
    g.grid_colour = 0;
    g.grid_style = 0xFFFF;
    draw_plot_grid(p);
    int lit_on_lines = 0;
    for (int y = 24; y <= 199; ++y)
        for (int x = 55; x <= 463; ++x)
            if (on_inner_line(x, y)) lit_on_lines += pixel_at(s, x, y);
    EXPECT_EQ(lit_on_lines, 0);  // including where the lines meet the frame
    EXPECT_TRUE(pixel_at(s, 55, 100));
    EXPECT_TRUE(pixel_at(s, 463, 24));
    EXPECT_TRUE(pixel_at(s, 200, 95));

    g.grid_colour = 7;
    g.grid_style = 0xCCCC;
    draw_plot_grid(p);
    clear_rect(s, 200, 95, 200, 95);
    EXPECT_EQ(differences_from_setup(s), 0);  // the point on the line is gone for good
}

TEST_F(PlotGrid, PlainRedrawNeverRemovesForeground) {
    fill_box(s, 56, 25, 462, 198, 15);
    draw_plot_grid(p);
    for (int y = 24; y <= 199; ++y)
        for (int x = 55; x <= 463; ++x) ASSERT_TRUE(pixel_at(s, x, y)) << x << "," << y;
}

TEST_F(PlotGrid, GaugeFramesMarksAndLabels) {
    clear_screen(s);
    draw_gauge_scales(p);
    for (int y = 40; y <= 199; ++y) {
        EXPECT_TRUE(pixel_at(s, 25, y) && pixel_at(s, 50, y)) << y;
        EXPECT_TRUE(pixel_at(s, 468, y) && pixel_at(s, 493, y)) << y;
    }
    for (int x : {25, 50, 468, 493}) EXPECT_FALSE(pixel_at(s, x, 39));
    for (int x = 25; x <= 50; ++x) EXPECT_TRUE(pixel_at(s, x, 40) && pixel_at(s, x, 199));
    EXPECT_FALSE(pixel_at(s, 30, 100));  // frames, not filled boxes

    // Marks every 16 pixels from 55 to 199, left of the speed gauge and right of the height one.
    // The labels are written after the marks, so their cells are checked as text below.
    auto in_label = [](int x, int y) {
        return (x <= 23 && y >= 112 && y <= 119) || (x >= 16 && x <= 23 && y >= 192) ||
               (x >= 496 && ((y >= 80 && y <= 87) || (y >= 128 && y <= 135) || (y >= 160 && y <= 167)));
    };
    for (int y = 40; y <= 199; ++y) {
        const bool mark = y >= 55 && (y - 39) % 16 == 0;
        for (int x : {20, 21, 22, 23, 24, 494, 495, 496, 497, 498})
            if (!in_label(x, y)) {
                EXPECT_EQ(pixel_at(s, x, y), mark) << x << "," << y;
            }
    }
    EXPECT_FALSE(pixel_at(s, 19, 55));
    EXPECT_FALSE(pixel_at(s, 499, 55));

    EXPECT_EQ(row_text(s, 15).substr(0, 3), "100");
    EXPECT_EQ(row_text(s, 25).substr(0, 3), "  0");
    EXPECT_EQ(row_text(s, 11).substr(62, 4), "+600");
    EXPECT_EQ(row_text(s, 17).substr(62, 2), " 0");
    EXPECT_EQ(row_text(s, 21).substr(62, 4), "-400");
    // No line end on row 25: nothing scrolled, so the top mark is still on pixel row 55.
    EXPECT_TRUE(pixel_at(s, 20, 55));
    EXPECT_EQ(cursor_row(s), 22);
    EXPECT_EQ(cursor_col(s), 1);
}

}  // namespace
}  // namespace gv::test
