// The status line: its place below the picture and its text.
#include "host/window_status.h"

#include <algorithm>

#include "machine/screen.h"

namespace gv {

namespace {

constexpr int status_gap = 2;     // physical rows between the picture (or the bar) and the line
constexpr int font_w = 8, font_h = 8;

StatusLayout line_size(int win_w) {
    StatusLayout s;
    // One font pixel a physical pixel up to about 1000 pixels across, then larger with the
    // window, so that a long title still fits on the line.
    s.sx = std::clamp(win_w / 960, 1, 4);
    s.sy = 2 * s.sx;
    s.pad = s.sx;
    s.h = font_h * s.sy + 2 * s.pad;
    return s;
}

int bottom_of(const PictureLayout& p) { return p.bar_h > 0 ? p.bar_y + p.bar_h : p.y + p.h; }

}  // namespace

WindowLayout lay_out_window(int win_w, int win_h, bool bar) {
    WindowLayout l;
    l.status = line_size(win_w);
    l.picture = lay_out_picture(win_w, win_h, bar);
    if (win_h - bottom_of(l.picture) < l.status.h + status_gap) {
        l.picture = lay_out_picture(win_w, win_h - l.status.h - status_gap, bar);
        l.picture.win_h = win_h;
        // Never fewer physical columns than the screen has: the picture then keeps the width
        // and is a little flatter than 4:3.
        PictureLayout& p = l.picture;
        if (p.w < screen_w && win_w >= screen_w) {
            p.w = screen_w;
            p.x = (win_w - screen_w) / 2;
            p.across = 1;
            p.exact = false;
            if (p.bar_h > 0) {
                p.bar_x = p.x;
                p.bar_w = p.w;
            }
        }
    }
    l.status.x = l.picture.x;
    l.status.w = std::max(0, std::min(l.picture.w, win_w - l.status.x));
    l.status.y = bottom_of(l.picture) + status_gap;
    if (l.status.y + l.status.h > win_h || l.status.w <= 0) l.status.h = 0;  // a window too small for it
    return l;
}

int status_columns(const StatusLayout& l) { return l.w / (font_w * l.sx); }

void draw_status(const std::string& text, const StatusLayout& l, uint32_t* out, int pitch, uint32_t ink,
                 uint32_t paper) {
    for (int y = 0; y < l.h; ++y) std::fill_n(out + static_cast<size_t>(l.y + y) * pitch + l.x, l.w, paper);
    const int n = std::min(static_cast<int>(text.size()), status_columns(l));
    for (int i = 0; i < n; ++i) {
        const uint8_t* glyph = &font_glyphs[size_t{8} * static_cast<unsigned char>(text[static_cast<size_t>(i)])];
        for (int gy = 0; gy < font_h; ++gy)
            for (int gx = 0; gx < font_w; ++gx) {
                if (!((glyph[gy] >> (7 - gx)) & 1u)) continue;
                for (int dy = 0; dy < l.sy; ++dy) {
                    uint32_t* row = out + static_cast<size_t>(l.y + l.pad + gy * l.sy + dy) * pitch;
                    std::fill_n(row + l.x + (i * font_w + gx) * l.sx, l.sx, ink);
                }
            }
    }
}

}  // namespace gv
