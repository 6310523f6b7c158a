// The direct cell writes the track plot and the indicators use: each against the drawing
// operations it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "machine/screen.h"

namespace {

using gv::Screen;

Screen random_screen(unsigned seed) {
    Screen s;
    std::mt19937_64 rng(seed);
    for (uint64_t& w : s.px) w = rng();
    return s;
}

// What the view shift did before: the part that stays inside saved, the rectangle cleared,
// the part put at its new place.
void move_by_blocks(Screen& s, int x1, int y1, int x2, int y2, int dx, int dy) {
    const int sx1 = std::max(x1, x1 - dx), sx2 = std::min(x2, x2 - dx);
    const int sy1 = std::max(y1, y1 - dy), sy2 = std::min(y2, y2 - dy);
    gv::Block b;
    const bool any = sx1 <= sx2 && sy1 <= sy2;
    if (any) b = gv::save_block(s, sx1, sy1, sx2, sy2);
    gv::clear_rect(s, x1, y1, x2, y2);
    if (any) gv::put_block(s, sx1 + dx, sy1 + dy, b);
}

TEST(CellBits, MoveRectIsSaveClearAndPut) {
    struct Case {
        int x1, y1, x2, y2, dx, dy;
    } cases[] = {
        {56, 25, 462, 198, -51, 0}, {56, 25, 462, 198, 51, 0},  {56, 25, 462, 198, 0, -35},
        {56, 25, 462, 198, 0, 35},  {56, 25, 462, 198, 51, 35}, {56, 25, 462, 198, -51, -35},
        {56, 25, 462, 198, 0, 0},   {0, 0, 639, 199, 8, 8},     {0, 0, 639, 199, -1, 1},
        {3, 5, 10, 12, 2, -3},      {100, 100, 107, 107, 7, 7}, {56, 25, 462, 198, 500, 0},
        {56, 25, 462, 198, -3, 300}, {1, 1, 638, 198, -17, 9},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        Screen a = random_screen(seed++);
        Screen b = a;
        move_by_blocks(a, c.x1, c.y1, c.x2, c.y2, c.dx, c.dy);
        gv::move_rect(b, c.x1, c.y1, c.x2, c.y2, c.dx, c.dy);
        EXPECT_TRUE(a.px == b.px) << c.x1 << "," << c.y1 << " " << c.dx << "," << c.dy;
    }
}

TEST(CellBits, MoveRectTouchesTheWatchesOnItsCellsOnly) {
    Screen s = random_screen(7);
    const int inside = gv::take_watch(s), outside = gv::take_watch(s);
    gv::settle_watch(s, inside, 200, 100, 201, 101);
    gv::settle_watch(s, outside, 500, 100, 501, 101);
    gv::move_rect(s, 56, 25, 462, 198, 51, 0);
    EXPECT_FALSE(gv::watch_untouched(s, inside));
    EXPECT_TRUE(gv::watch_untouched(s, outside));
}

TEST(CellBits, PutCellBitsSetsAndClearsUnderTheMaskAlone) {
    Screen s = random_screen(3);
    const Screen before = s;
    const int watch = gv::take_watch(s);
    gv::settle_watch(s, watch, 8, 0, 15, 7);  // cell 1
    const uint16_t cells[2] = {1, 85};
    const uint64_t mask[2] = {0x00FF00000000F00Fu, 0x8000000000000001u};
    const uint64_t bits[2] = {0xFFFFFFFFFFFFFFFFu, 0x0000000000000001u};
    gv::put_cell_bits(s, cells, mask, bits, 2);
    EXPECT_EQ(s.px[1], before.px[1] | mask[0]);
    EXPECT_EQ(s.px[85], (before.px[85] & ~mask[1]) | 1u);
    EXPECT_FALSE(gv::watch_untouched(s, watch));
    gv::put_cell_bits(s, cells, mask, nullptr, 2);
    EXPECT_EQ(s.px[1], before.px[1] & ~mask[0]);
    EXPECT_EQ(s.px[85], before.px[85] & ~mask[1]);
    for (size_t i = 0; i < s.px.size(); ++i)
        if (i != 1 && i != 85) EXPECT_EQ(s.px[i], before.px[i]) << i;
}


// A filled box writes whole cells at a time, narrow ones a cell column at a time and wide ones
// a cell row at a time: each must leave the pixels and touch the watches that its pixels one by
// one do, in both colours, wherever its edges fall within their cells.
TEST(CellBits, FillBoxIsItsPixelsOneByOne) {
    std::mt19937 rng(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        Screen a = random_screen(100 + static_cast<unsigned>(round));
        for (int w = 0; w < Screen::max_watches; ++w) {
            const int x = pick(0, 79) * 8, y = pick(0, 24) * 8;
            gv::settle_watch(a, gv::take_watch(a), x, y, x + 7, y + 7);
        }
        Screen b = a;
        // Widths from one pixel to the whole screen, most of them a few cells.
        const int x1 = pick(0, 639), y1 = pick(0, 199);
        const int x2 = std::min(639, x1 + (round % 3 == 0 ? pick(0, 639) : pick(0, 80)));
        const int y2 = std::min(199, y1 + pick(0, round % 2 == 0 ? 199 : 20));
        const int colour = round % 2 == 0 ? 15 : 0;
        gv::fill_box(a, x1, y1, x2, y2, colour);
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) gv::set_pixel(b, x, y, colour);
        EXPECT_TRUE(a.px == b.px) << x1 << "," << y1 << " " << x2 << "," << y2;
        EXPECT_EQ(a.touched, b.touched) << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}

}  // namespace
