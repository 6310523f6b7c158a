// The window's picture: its place and size, and the sharp scaling into the window.
#include "host/window_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gv {

namespace {

// The largest whole pair (across, down) that fits and is within the tolerance of 4:3; across
// is then about 5/12 of down. False when none is.
bool exact_pair(int area_w, int area_h, PictureLayout& l) {
    long best = 0;
    for (int down = area_h / screen_h; down >= 1; --down) {
        for (int across = down * 5 / 12; across <= down * 5 / 12 + 1; ++across) {
            if (across < 1 || across * screen_w > area_w) continue;
            double shape = 3.0 * (across * screen_w) / (4.0 * (down * screen_h));
            if (std::fabs(shape - 1) > exact_tolerance) continue;
            long area = static_cast<long>(across) * down;
            if (area <= best) continue;
            best = area;
            l.across = across;
            l.down = down;
        }
    }
    if (best == 0) return false;
    l.exact = true;
    l.w = l.across * screen_w;
    l.h = l.down * screen_h;
    return true;
}

// The taps of one axis: out physical pixels showing src screen pixels through an image of
// src * factor pixels (nearest neighbour), sampled linearly at the centre of each physical one.
std::vector<PictureTap> axis_taps(int out, int src, int factor) {
    std::vector<PictureTap> taps(static_cast<size_t>(std::max(out, 0)));
    const long big = static_cast<long>(src) * factor;
    for (int i = 0; i < out; ++i) {
        // The centre of physical pixel i in the big image, less half a pixel, times 2 * out.
        long num = (2L * i + 1) * big - out, den = 2L * out;
        long at = 0, frac = 0;
        if (num > 0) {
            at = num / den;
            frac = (num % den) * 256 / den;
        }
        // Never an even mix: the physical pixel then leans to the screen pixel it shows.
        if (frac == 128) frac = 127;
        if (at >= big - 1) {
            at = big - 1;
            frac = 0;
        }
        PictureTap& t = taps[static_cast<size_t>(i)];
        t.a = static_cast<int16_t>(at / factor);
        t.b = static_cast<int16_t>(frac ? (at + 1) / factor : t.a);
        t.w = t.a == t.b ? 0 : static_cast<uint16_t>(frac);
    }
    return taps;
}

}  // namespace

Rgb picture_colour(int v, bool night) {
    auto part = [v](int full) { return static_cast<uint8_t>((v * full + 128) / 256); };
    if (night) return Rgb{part(night_ink.r), part(night_ink.g), part(night_ink.b)};
    return Rgb{part(255), part(255), part(255)};
}

PictureLayout lay_out_picture(int win_w, int win_h, bool bar) {
    PictureLayout l;
    l.win_w = win_w;
    l.win_h = win_h;
    const int area_w = win_w, area_h = win_h - (bar ? bar_margin : 0);
    if (area_w <= 0 || area_h <= 0) return l;
    if (!exact_pair(area_w, area_h, l)) {
        // The largest 4:3 box, its other side rounded; rounding never passes the window's.
        if (area_w * 3 <= area_h * 4) {
            l.w = area_w;
            l.h = std::max(1, (area_w * 3 + 2) / 4);
        } else {
            l.h = area_h;
            l.w = std::max(1, (area_h * 4 + 1) / 3);
        }
        l.across = (l.w + screen_w - 1) / screen_w;
        l.down = (l.h + screen_h - 1) / screen_h;
    }
    l.x = (win_w - l.w) / 2;
    l.y = (area_h - l.h) / 2;
    if (bar) {
        l.bar_x = l.x;
        l.bar_w = l.w;
        l.bar_y = l.y + l.h + bar_gap;
        l.bar_h = bar_height;
    }
    return l;
}

PictureScaler make_scaler(const PictureLayout& l) {
    PictureScaler s;
    s.cols = axis_taps(l.w, screen_w, l.across);
    s.rows = axis_taps(l.h, screen_h, l.down);
    for (const PictureTap& c : s.cols) {
        const uint16_t w = c.w;
        s.col_grey.push_back({0, w, static_cast<uint16_t>(256 - w), 256});
    }
    return s;
}

Span physical_span(const std::vector<PictureTap>& taps, int lo, int hi, bool touched) {
    // The first and the last screen pixel a physical one shows grow along the axis.
    auto last = [touched](const PictureTap& t) { return touched ? (t.w ? t.b : t.a) : (t.w >= 128 ? t.b : t.a); };
    auto first = [touched](const PictureTap& t) { return touched ? t.a : (t.w >= 128 ? t.b : t.a); };
    auto begin = std::partition_point(taps.begin(), taps.end(), [&](const PictureTap& t) { return last(t) < lo; });
    auto end = std::partition_point(begin, taps.end(), [&](const PictureTap& t) { return first(t) <= hi; });
    return Span{static_cast<int>(begin - taps.begin()), static_cast<int>(end - taps.begin())};
}

PhysRect scale_picture(const uint8_t* pic, const PictureLayout& l, const PictureScaler& s, int sx0, int sy0, int sx1,
                       int sy1, uint32_t* out, int pitch, const uint32_t* grey) {
    const Span xs = physical_span(s.cols, sx0, sx1, true), ys = physical_span(s.rows, sy0, sy1, true);
    const size_t width = static_cast<size_t>(std::max(xs.end - xs.first, 0));
    const PictureTap* cols = s.cols.data();
    const std::array<uint16_t, 4>* mix = s.col_grey.data();
    const uint32_t* made = nullptr;  // the last row made, and its tap
    PictureTap made_tap;
    for (int y = ys.first; y < ys.end; ++y) {
        const PictureTap& r = s.rows[static_cast<size_t>(y)];
        uint32_t* o = out + static_cast<size_t>(l.y + y) * pitch + l.x;
        // Most physical rows show the same screen rows as the one above them: a copy.
        if (made && r.a == made_tap.a && r.b == made_tap.b && r.w == made_tap.w) {
            std::memcpy(o + xs.first, made + xs.first, width * sizeof(uint32_t));
            continue;
        }
        const uint8_t* top = pic + static_cast<size_t>(r.a) * screen_w;
        const uint8_t* bottom = pic + static_cast<size_t>(r.b) * screen_w;
        if (r.w == 0) {
            for (int x = xs.first; x < xs.end; ++x) {
                const PictureTap& c = cols[x];
                o[x] = grey[mix[x][top[c.a] * 2 + top[c.b]]];
            }
        } else {
            const int wy = r.w;
            for (int x = xs.first; x < xs.end; ++x) {
                const PictureTap& c = cols[x];
                const int up = mix[x][top[c.a] * 2 + top[c.b]];
                const int down = mix[x][bottom[c.a] * 2 + bottom[c.b]];
                o[x] = grey[(up * (256 - wy) + down * wy) >> 8];
            }
        }
        made = o;
        made_tap = r;
    }
    return PhysRect{l.x + xs.first, l.y + ys.first, xs.end - xs.first, ys.end - ys.first};
}

}  // namespace gv
