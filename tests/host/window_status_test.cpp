// The window's status line without a display: where it goes under the picture at many window
// sizes, and the title's text on it in the program's font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/window_status.h"
#include "machine/screen.h"

namespace gv {
namespace {

struct Size {
    int w, h;
    bool bar;
};

// The smallest window, full screens with no margin below the picture, windows with one, odd
// sizes, with and without the replay's bar.
const Size sizes[] = {
    {640, 480, false},  {640, 480, true},   {640, 508, true},   {800, 600, false},  {1024, 768, true},
    {1366, 768, false}, {1366, 768, true},  {1600, 1200, false}, {1920, 1080, true}, {1920, 1400, false},
    {3840, 2160, true}, {901, 677, false},  {1000, 480, true},  {640, 1000, false},
};

int bottom(const PictureLayout& p) { return p.bar_h > 0 ? p.bar_y + p.bar_h : p.y + p.h; }

TEST(WindowStatus, UnderThePictureInTheWindowAndThePictureKeepsEveryPixel) {
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + (s.bar ? " with the bar" : ""));
        const WindowLayout l = lay_out_window(s.w, s.h, s.bar);
        const PictureLayout alone = lay_out_picture(s.w, s.h, s.bar);
        EXPECT_EQ(l.picture.win_w, s.w);
        EXPECT_EQ(l.picture.win_h, s.h);
        ASSERT_GT(l.status.h, 0);
        EXPECT_GE(l.status.y, bottom(l.picture));
        EXPECT_LE(l.status.y + l.status.h, s.h);
        EXPECT_EQ(l.status.x, l.picture.x);
        EXPECT_EQ(l.status.w, l.picture.w);
        EXPECT_EQ(l.picture.bar_h > 0, s.bar);
        // Where the margin holds the line the picture is where it would be without it; else it
        // gives up at most the line's height, and never a column or a row of the screen.
        if (s.h - bottom(alone) >= l.status.h + 2) {
            EXPECT_EQ(l.picture.y, alone.y);
            EXPECT_EQ(l.picture.h, alone.h);
        }
        EXPECT_GE(l.picture.h, alone.h - l.status.h - 2 - 1);
        // 4:3 and centred across; only a picture held at 640 columns is flatter, by the line.
        EXPECT_LE(std::abs(2 * l.picture.x + l.picture.w - s.w), 1);
        if (l.picture.w > screen_w)
            EXPECT_LE(std::abs(l.picture.w - static_cast<int>(std::lround(l.picture.h * 4.0 / 3))), 1);
        const PictureScaler scaler = make_scaler(l.picture);
        for (int x = 0; x < screen_w; ++x) {
            const Span span = physical_span(scaler.cols, x, x, false);
            ASSERT_LT(span.first, span.end) << "column " << x;
        }
        for (int y = 0; y < screen_h; ++y) {
            const Span span = physical_span(scaler.rows, y, y, false);
            ASSERT_LT(span.first, span.end) << "row " << y;
        }
    }
}

TEST(WindowStatus, TheTitleInTheFontScaledAndCutAtTheRightEdge) {
    struct Case {
        int win_w;
        std::string text;
    };
    const Case cases[] = {{640, "kent-run.log - 14/05/10 07:21:34"}, {1920, "link /dev/ttyS1 down"},
                          {640, std::string(200, 'W').c_str()}};
    constexpr uint32_t ink = 0xC0C0C0, paper = 0x000000, outside = 0x123456;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.win_w));
        const std::string& text = c.text;
        const WindowLayout l = lay_out_window(c.win_w, c.win_w * 3 / 4, false);
        const StatusLayout& st = l.status;
        std::vector<uint32_t> px(static_cast<size_t>(c.win_w) * (c.win_w * 3 / 4), outside);
        draw_status(text, st, px.data(), c.win_w, ink, paper);
        const int columns = status_columns(st);
        for (int y = 0; y < c.win_w * 3 / 4; ++y)
            for (int x = 0; x < c.win_w; ++x) {
                const uint32_t got = px[static_cast<size_t>(y) * c.win_w + x];
                const bool inside = x >= st.x && x < st.x + st.w && y >= st.y && y < st.y + st.h;
                if (!inside) {
                    ASSERT_EQ(got, outside) << x << "," << y;
                    continue;
                }
                // The font pixel this physical pixel belongs to, if any.
                const int fx = (x - st.x) / st.sx, fy = (y - st.y - st.pad);
                bool lit = false;
                if (fy >= 0 && fy < 8 * st.sy && fx / 8 < std::min<int>(columns, static_cast<int>(text.size()))) {
                    const unsigned char ch = static_cast<unsigned char>(text[static_cast<size_t>(fx / 8)]);
                    lit = (font_glyphs[8 * ch + fy / st.sy] >> (7 - fx % 8)) & 1u;
                }
                ASSERT_EQ(got, lit ? ink : paper) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace gv
