// The status line in the window's margin under the picture: what the title says, in the
// program's own font, so that it is read in full screen and without a window manager's title
// bar too. Plain arithmetic, no SDL, so that the tests check it without a display.
#pragma once
#include <cstdint>
#include <string>

#include "host/window_picture.h"

namespace gv {

// The line's place; each font pixel is sx physical pixels wide and sy high (twice sx, as the
// screen's own pixels are taller than wide). pad rows of paper above and below the glyphs.
struct StatusLayout {
    int x = 0, y = 0, w = 0, h = 0;
    int sx = 1, sy = 2, pad = 1;
};

struct WindowLayout {
    PictureLayout picture;
    StatusLayout status;
};

// The picture (and the bar) as lay_out_picture places them, and the status line just below;
// when the margin there is too narrow for the line, the picture is laid out in the window less
// the line's height, so it moves up and shrinks by at most that much (keeping 640 physical
// columns at least, a little flatter then than 4:3). win_w and win_h stay the window's own.
WindowLayout lay_out_window(int win_w, int win_h, bool bar);

// The characters of text that fit on the line, for its width.
int status_columns(const StatusLayout& l);

// Fills the line with paper and writes text (Latin-1, one glyph a byte) in ink from its left,
// cut at the right edge. out is a 32-bit image of the window's size, pitch pixels a row.
void draw_status(const std::string& text, const StatusLayout& l, uint32_t* out, int pitch, uint32_t ink,
                 uint32_t paper);

}  // namespace gv
