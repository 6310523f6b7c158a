// The window's picture without a display: its place and size at many window sizes, and the
// sharp scaling that keeps every pixel column and row the same width.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/window_picture.h"

namespace gv {
namespace {

struct Size {
    int w, h;
    bool bar;
};

// Common screens and windows, the smallest window, odd sizes, and sizes with the progress bar.
const Size sizes[] = {
    {640, 480, false},   {640, 488, true},   {641, 481, false},  {800, 600, false},  {764, 573, false},
    {988, 741, false},   {1024, 768, false}, {1280, 1000, false}, {1280, 720, false}, {1366, 768, false},
    {1366, 768, true},   {1564, 1173, false}, {1600, 1200, false}, {1920, 1080, false}, {1920, 1200, true},
    {2560, 1440, false}, {3840, 2160, false}, {901, 677, false},  {1000, 480, false}, {640, 1000, false},
};

// The physical columns (rows) each screen column (row) shows as its own.
std::vector<Span> dominant_spans(const std::vector<PictureTap>& taps, int n) {
    std::vector<Span> spans;
    for (int i = 0; i < n; ++i) spans.push_back(physical_span(taps, i, i, false));
    return spans;
}

// The spans follow one another without gap or overlap, cover the whole side, and differ in
// width by at most one physical pixel.
void expect_even_spans(const std::vector<Span>& spans, int side, const char* axis) {
    int lo = 1 << 30, hi = 0, at = 0;
    for (const Span& s : spans) {
        EXPECT_EQ(s.first, at) << axis;
        at = s.end;
        lo = std::min(lo, s.end - s.first);
        hi = std::max(hi, s.end - s.first);
    }
    EXPECT_EQ(at, side) << axis;
    EXPECT_GE(lo, 1) << axis;
    EXPECT_LE(hi - lo, 1) << axis;
}

TEST(WindowPicture, IsFourByThreeCentredAndEvenAtEverySize) {
    for (const Size& z : sizes) {
        SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h) + (z.bar ? " with bar" : ""));
        PictureLayout l = lay_out_picture(z.w, z.h, z.bar);
        const int area_h = z.h - (z.bar ? bar_margin : 0);
        // In the window, centred, and as large as 4:3 allows: one side fills the window.
        EXPECT_GE(l.x, 0);
        EXPECT_GE(l.y, 0);
        EXPECT_LE(l.x + l.w, z.w);
        EXPECT_LE(l.y + l.h, area_h);
        EXPECT_LE(std::abs(2 * l.x + l.w - z.w), 1);
        EXPECT_LE(std::abs(2 * l.y + l.h - area_h), 1);
        if (l.exact) {
            EXPECT_EQ(l.w, l.across * screen_w);
            EXPECT_EQ(l.h, l.down * screen_h);
            EXPECT_LE(std::fabs(3.0 * l.w / (4.0 * l.h) - 1), exact_tolerance);
        } else {
            EXPECT_LE(std::abs(l.w - std::lround(l.h * 4.0 / 3)), 1);
            EXPECT_TRUE(l.w == z.w || l.h == area_h);
            // The whole-number picture it is made from is at least as large, and the smallest such.
            EXPECT_GE(l.across * screen_w, l.w);
            EXPECT_GE(l.down * screen_h, l.h);
            EXPECT_LT((l.across - 1) * screen_w, l.w);
            EXPECT_LT((l.down - 1) * screen_h, l.h);
        }
        if (z.bar) {
            EXPECT_EQ(l.bar_x, l.x);
            EXPECT_EQ(l.bar_w, l.w);
            EXPECT_GE(l.bar_y, l.y + l.h + 1);  // never over the picture
            EXPECT_LE(l.bar_y + l.bar_h, z.h);
            EXPECT_GT(l.bar_h, 0);
        } else {
            EXPECT_EQ(l.bar_h, 0);
        }
        PictureScaler s = make_scaler(l);
        expect_even_spans(dominant_spans(s.cols, screen_w), l.w, "columns");
        expect_even_spans(dominant_spans(s.rows, screen_h), l.h, "rows");
    }
}

// Going down linearly from a whole-number picture, the edge between two screen pixels blurs
// over at most one physical pixel; a plain linear stretch would blur it over several.
TEST(WindowPicture, AnEdgeBlursOverOnePhysicalPixelAtMost) {
    for (const Size& z : sizes) {
        SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
        PictureScaler s = make_scaler(lay_out_picture(z.w, z.h, z.bar));
        for (const auto* taps : {&s.cols, &s.rows}) {
            std::vector<int> mixed(screen_w, 0);  // physical pixels mixing screen pixel i and i + 1
            for (const PictureTap& t : *taps) {
                if (t.w == 0) {
                    EXPECT_EQ(t.a, t.b);
                    continue;
                }
                ASSERT_EQ(t.b, t.a + 1);
                ++mixed[t.a];
            }
            for (int i = 0; i < screen_w; ++i) EXPECT_LE(mixed[i], 1) << "edge after " << i;
        }
    }
}

TEST(WindowPicture, WholeNumberPairsNearFourByThreeAreShownAsTheyAre) {
    struct Case {
        int w, h;
        bool exact;
        int across, down;
    } cases[] = {
        {3200, 2400, true, 5, 12},   // exactly 4:3
        {3300, 2500, true, 5, 12},   // and room to spare
        {3199, 2400, false, 5, 12},  // one column short: sharp from 5 x 12
        {1280, 1000, false, 2, 5},   // 2 x 5 is 4 % off 4:3: sharp
        {1920, 1400, false, 3, 7},   // 3 x 7 is 2.9 % off: sharp (1866 x 1400 from 3 x 7)
        {4480, 3400, true, 7, 17},   // 7 x 17: 1.2 % off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        PictureLayout l = lay_out_picture(c.w, c.h, false);
        EXPECT_EQ(l.exact, c.exact);
        EXPECT_EQ(l.across, c.across);
        EXPECT_EQ(l.down, c.down);
        if (!l.exact) continue;
        PictureScaler s = make_scaler(l);
        for (const auto* taps : {&s.cols, &s.rows})
            for (size_t i = 0; i < taps->size(); ++i) {
                const PictureTap& t = (*taps)[i];
                ASSERT_EQ(t.w, 0);
                ASSERT_EQ(t.a, static_cast<int>(i) / (taps == &s.cols ? c.across : c.down));
            }
    }
}

// What scale_picture draws: an exact picture pure black and white, a sharp one grey only
// where an edge falls; only the rectangle it reports is touched.
TEST(WindowPicture, DrawsTheScreenPixelsAndOnlyTheRectangleAsked) {
    std::vector<uint8_t> pic(screen_w * screen_h, 0);
    for (int y = 0; y < screen_h; ++y)
        for (int x = 0; x < screen_w; ++x) pic[static_cast<size_t>(y) * screen_w + x] = (x + y) % 3 == 0;
    uint32_t grey[257];
    for (int v = 0; v <= 256; ++v) grey[v] = static_cast<uint32_t>(v);
    for (const Size& z : {Size{3200, 2400, false}, Size{1366, 768, false}, Size{640, 480, false}}) {
        SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
        PictureLayout l = lay_out_picture(z.w, z.h, false);
        PictureScaler s = make_scaler(l);
        const uint32_t untouched = 999;
        std::vector<uint32_t> out(static_cast<size_t>(z.w) * z.h, untouched);
        PhysRect r = scale_picture(pic.data(), l, s, 100, 50, 109, 57, out.data(), z.w, grey);
        Span xs = physical_span(s.cols, 100, 109, true), ys = physical_span(s.rows, 50, 57, true);
        EXPECT_EQ(r.x, l.x + xs.first);
        EXPECT_EQ(r.y, l.y + ys.first);
        EXPECT_EQ(r.w, xs.end - xs.first);
        EXPECT_EQ(r.h, ys.end - ys.first);
        int wrong = 0;
        for (int y = 0; y < z.h; ++y)
            for (int x = 0; x < z.w; ++x) {
                uint32_t v = out[static_cast<size_t>(y) * z.w + x];
                bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                if (!inside) {
                    wrong += v != untouched;
                    continue;
                }
                const PictureTap& c = s.cols[static_cast<size_t>(x - l.x)];
                const PictureTap& t = s.rows[static_cast<size_t>(y - l.y)];
                int sx = c.w >= 128 ? c.b : c.a, sy = t.w >= 128 ? t.b : t.a;
                bool on = pic[static_cast<size_t>(sy) * screen_w + sx];
                if (l.exact) wrong += v != (on ? 256u : 0u);
                else if (c.w == 0 && t.w == 0) wrong += v != (on ? 256u : 0u);
                else if (c.w == 0 || t.w == 0) wrong += on ? v < 128 : v > 128;  // the eye sees it as the pixel's
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Every physical pixel is the linear mix of the four screen pixels its taps name, at every
// window size, for the whole picture and for a band of it: the row copies and the mixing
// tables give what the weights say.
TEST(WindowPicture, EveryPixelIsTheMixItsTapsName) {
    std::vector<uint8_t> pic(screen_w * screen_h);
    uint32_t seed = 12345;
    for (uint8_t& v : pic) {
        seed = seed * 1103515245u + 12345u;
        v = (seed >> 16) & 1;
    }
    uint32_t grey[257];
    for (int v = 0; v <= 256; ++v) grey[v] = static_cast<uint32_t>(v * 3 + 1);
    struct Region {
        int x0, y0, x1, y1;
    };
    for (const Size& z : sizes) {
        const PictureLayout l = lay_out_picture(z.w, z.h, z.bar);
        const PictureScaler s = make_scaler(l);
        for (const Region& g : {Region{0, 0, screen_w - 1, screen_h - 1}, Region{37, 61, 300, 69}}) {
            SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h) + " from " + std::to_string(g.x0));
            std::vector<uint32_t> out(static_cast<size_t>(z.w) * z.h, 0);
            const PhysRect r = scale_picture(pic.data(), l, s, g.x0, g.y0, g.x1, g.y1, out.data(), z.w, grey);
            int wrong = 0;
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) {
                    const PictureTap& c = s.cols[static_cast<size_t>(x - l.x)];
                    const PictureTap& t = s.rows[static_cast<size_t>(y - l.y)];
                    auto at = [&](int sx, int sy) { return static_cast<int>(pic[static_cast<size_t>(sy) * screen_w + sx]); };
                    const int up = at(c.a, t.a) * (256 - c.w) + at(c.b, t.a) * c.w;
                    const int down = at(c.a, t.b) * (256 - c.w) + at(c.b, t.b) * c.w;
                    wrong += out[static_cast<size_t>(y) * z.w + x] != grey[(up * (256 - t.w) + down * t.w) >> 8];
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
}  // namespace gv
