// How the window shows the 640 x 200 picture: where it goes, how large, and how it is scaled so
// that every pixel column and row keeps the same width. Plain arithmetic, no SDL, so that the
// tests can check every window size without a display.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "machine/screen.h"

namespace gv {

// The screen the picture was made for showed it at 4:3, each pixel 2.4 times as tall as wide.
// Exact: a whole pair (across, down) within 2 % of that which fits the window is shown as it
// is. Sharp: otherwise the picture is the largest exact 4:3 box; it is made with the smallest
// whole pair that reaches at least its size (nearest neighbour) and then brought down to it
// linearly, so a pixel's edge blurs over at most one physical pixel.
struct PictureLayout {
    int win_w = 0, win_h = 0;      // the window's drawable size
    int x = 0, y = 0, w = 0, h = 0;  // the picture in it
    int across = 1, down = 1;      // the whole factors
    bool exact = false;
    int bar_x = 0, bar_y = 0, bar_w = 0, bar_h = 0;  // the progress bar below it; bar_h 0: none
};

// The picture's two colours: white on black, or at night dark red on black, which keeps the
// eyes used to the dark as astronomers' and pilots' lamps do.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};
constexpr Rgb night_ink{0x90, 0x00, 0x00};
// The colour of v/256 of the ink over the black paper.
Rgb picture_colour(int v, bool night);

constexpr double exact_tolerance = 0.02;
constexpr int bar_margin = 8;     // physical rows kept below the picture while a bar is shown
constexpr int bar_gap = 2, bar_height = 4;

// bar: keep the margin for the progress bar below the picture.
PictureLayout lay_out_picture(int win_w, int win_h, bool bar);

// For each physical column (row) of the picture: the two screen columns (rows) it mixes and the
// weight of the second, 0..256.
struct PictureTap {
    int16_t a = 0, b = 0;
    uint16_t w = 0;
};
struct PictureScaler {
    std::vector<PictureTap> cols, rows;
    // For each physical column, the grey (0..256) of its mix for the four ways its two screen
    // pixels can be lit (first * 2 + second): made once per window size, so that a row mixes
    // by table.
    std::vector<std::array<uint16_t, 4>> col_grey;
};
PictureScaler make_scaler(const PictureLayout& l);

// The physical span [first, end) of the picture, along one axis, that screen pixels lo..hi
// reach: touched, every physical pixel they enter (for redrawing); otherwise the ones they
// dominate (what the eye sees as theirs).
struct Span {
    int first = 0, end = 0;
};
Span physical_span(const std::vector<PictureTap>& taps, int lo, int hi, bool touched);

// Draws screen pixels [sx0, sx1] x [sy0, sy1] of pic (640 x 200 bytes, 0 or 1, row by row) into
// out, a 32-bit image of the window's size with pitch pixels a row; grey[v] is the pixel for
// v/256 of white. Returns the physical rectangle drawn, in window coordinates.
struct PhysRect {
    int x = 0, y = 0, w = 0, h = 0;
};
PhysRect scale_picture(const uint8_t* pic, const PictureLayout& l, const PictureScaler& s, int sx0, int sy0, int sx1,
                       int sy1, uint32_t* out, int pitch, const uint32_t* grey);

}  // namespace gv
