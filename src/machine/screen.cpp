// The screen bitmap: pixels, lines, circles, boxes, blocks, the drawing area, and the text grid
// laid over the same pixels.
//
// Callers pass any int; a drawing-area origin added to it may not fit an int, so positions are
// carried in 64 bits from the moment the origin is added. Every shape visits only the part of
// itself that lies on the clip box, so a shape far off the screen costs no more than one on it.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "machine/screen.h"

namespace gv {

namespace {

using i64 = int64_t;

// The screen position of drawing-area (0, 0) and the inclusive box drawing is clipped to
// (the drawing area cut to the screen; empty when x1 > x2 or y1 > y2).
struct Clip {
    i64 ox, oy;
    i64 x1, y1, x2, y2;
    bool empty() const { return x1 > x2 || y1 > y2; }
    bool holds(i64 x, i64 y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

[[gnu::always_inline]] inline Clip clip_of(const Screen& s) {
    i64 ax1 = std::min(s.area_x1, s.area_x2), ax2 = std::max(s.area_x1, s.area_x2);
    i64 ay1 = std::min(s.area_y1, s.area_y2), ay2 = std::max(s.area_y1, s.area_y2);
    return {s.area_x1, s.area_y1, std::max<i64>(ax1, 0), std::max<i64>(ay1, 0),
            std::min<i64>(ax2, screen_w - 1), std::min<i64>(ay2, screen_h - 1)};
}

bool ink(int colour) { return colour != 0; }

// Where the pixel at (x, y) lives: its cell and its bit in the cell (screen coordinates,
// inside the screen).
size_t cell_of(i64 x, i64 y) { return static_cast<size_t>((y >> 3) * text_cols + (x >> 3)); }
uint64_t bit_of(i64 x, i64 y) { return uint64_t{1} << (8 * (y & 7) + 7 - (x & 7)); }

uint64_t with(uint64_t word, uint64_t mask, bool v) { return v ? word | mask : word & ~mask; }

// One pixel; the watches on its cell are touched.
void plot(Screen& s, i64 x, i64 y, bool v) {
    const size_t i = cell_of(x, y);
    s.touched |= s.cell_watchers[i];
    s.px[i] = with(s.px[i], bit_of(x, y), v);
}

// The bits of pixel columns a..b (0..7) of a cell row, and pixel rows a..b of a cell.
uint64_t columns_mask(i64 a, i64 b) { return (0xFFu >> a) & (0xFFu << (7 - b)) & 0xFFu; }
uint64_t rows_mask(i64 a, i64 b) {
    const uint64_t to_b = b == 7 ? ~uint64_t{0} : (uint64_t{1} << (8 * (b + 1))) - 1;
    return to_b & ~((uint64_t{1} << (8 * a)) - 1);
}

// A long run of whole cell rows (a cleared plot area): plain loops the compiler vectorises.
[[gnu::noinline]] uint32_t fill_run(uint64_t* cells, const uint32_t* watchers, i64 n, uint64_t rows, bool v) {
    uint32_t touched = 0;
    for (i64 c = 0; c < n; ++c) touched |= watchers[c];
    if (v)
        for (i64 c = 0; c < n; ++c) cells[c] |= rows;
    else
        for (i64 c = 0; c < n; ++c) cells[c] &= ~rows;
    return touched;
}

// The inclusive rectangle (screen coordinates, inside the screen, not empty) to v, a whole
// cell row of it at a time; the watches on its cells are touched. Most rectangles are a few
// cells wide (bars, blocks), shorter than vectorised loops' set-up pays for; a long run
// goes to fill_run. One loop for each colour, so that neither asks at every cell.
template <bool V>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void fill_cells_in(Screen& s, i64 x1, i64 y1, i64 x2, i64 y2) {
    constexpr uint64_t every_row = 0x0101010101010101u, all = ~uint64_t{0};
    const i64 c1 = x1 >> 3, c2 = x2 >> 3, r1 = y1 >> 3, r2 = y2 >> 3;
    const uint64_t left = (0xFFu >> (x1 & 7)) * every_row, right = ((0xFF00u >> (1 + (x2 & 7))) & 0xFFu) * every_row;
    const uint64_t top = all << (8 * (y1 & 7)), bottom = all >> (8 * (7 - (y2 & 7)));
    auto put = [](uint64_t& cell, uint64_t mask) { cell = V ? cell | mask : cell & ~mask; };
    uint64_t* const px = s.px.data();
    const uint32_t* const cell_watchers = s.cell_watchers.data();
    uint32_t touched = 0;
    // One cell row, under the pixel rows `rows` of each of its cells.
    auto one_row = [&](i64 r, uint64_t rows) __attribute__((always_inline)) {
        uint64_t* const cells = px + r * text_cols;
        const uint32_t* const watchers = cell_watchers + r * text_cols;
        touched |= watchers[c1];
        if (c2 == c1) {
            put(cells[c1], left & right & rows);
            return;
        }
        put(cells[c1], left & rows);
        touched |= watchers[c2];
        put(cells[c2], right & rows);
        // The cells between the two ends take the whole rows.
        if (c2 - c1 > 8) {
            touched |= fill_run(cells + c1 + 1, watchers + c1 + 1, c2 - c1 - 1, rows, V);
            return;
        }
        for (i64 c = c1 + 1; c < c2; ++c) {
            touched |= watchers[c];
            put(cells[c], rows);
        }
    };
    if (c2 - c1 <= 8) {
        // A narrow one a cell column at a time, down its rows: every cell of a column takes the
        // same pixel columns, and the rows between the first and the last take every pixel row.
        const uint64_t first_rows = r1 == r2 ? top & bottom : top;
        for (i64 c = c1; c <= c2; ++c) {
            const uint64_t cols = (c == c1 ? left : all) & (c == c2 ? right : all);
            i64 i = r1 * text_cols + c;
            touched |= cell_watchers[i];
            put(px[i], cols & first_rows);
            if (r2 == r1) continue;
            for (const i64 last = r2 * text_cols + c; (i += text_cols) < last;) {
                touched |= cell_watchers[i];
                put(px[i], cols);
            }
            touched |= cell_watchers[i];
            put(px[i], cols & bottom);
        }
        s.touched |= touched;
        return;
    }
    // The cell rows between the first and the last take every pixel row: a constant there.
    if (r1 == r2) {
        one_row(r1, top & bottom);
    } else {
        one_row(r1, top);
        for (i64 r = r1 + 1; r < r2; ++r) one_row(r, all);
        one_row(r2, bottom);
    }
    s.touched |= touched;
}

void fill_cells(Screen& s, i64 x1, i64 y1, i64 x2, i64 y2, bool v) {
    if (v)
        fill_cells_in<true>(s, x1, y1, x2, y2);
    else
        fill_cells_in<false>(s, x1, y1, x2, y2);
}

// The one line rasteriser. It walks the major axis from (x1, y1) to (x2, y2), both ends
// included; the minor coordinate is the exact one rounded to the nearest pixel with halves
// going to the larger coordinate, so a line has the same pixels whichever end it starts from.
// Style bit 15 belongs to the first point and the pattern keeps counting over clipped pixels,
// so a clipped line shows the same dots as the unclipped one.
void raster_line(Screen& s, const Clip& c, i64 x1, i64 y1, i64 x2, i64 y2, bool v,
                 uint16_t style) {
    if (c.empty()) return;
    // Solid level and upright lines (the markers, bars and frames) are runs of pixels: the same
    // pixels as the walk below gives them, without the walk.
    if (style == 0xFFFF && (y1 == y2 || x1 == x2)) {
        const bool level = y1 == y2;
        const i64 across = level ? y1 : x1;
        if (across < (level ? c.y1 : c.x1) || across > (level ? c.y2 : c.x2)) return;
        const i64 lo = std::max(std::min(level ? x1 : y1, level ? x2 : y2), level ? c.x1 : c.y1);
        const i64 hi = std::min(std::max(level ? x1 : y1, level ? x2 : y2), level ? c.x2 : c.y2);
        if (lo > hi) return;
        if (level)
            fill_cells(s, lo, across, hi, across, v);
        else
            fill_cells(s, across, lo, across, hi, v);
        ++s.changes;
        return;
    }
    const bool x_major = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    if (style == 0xFFFF && c.holds(x1, y1) && c.holds(x2, y2)) {
        // A solid line inside the clip box, as the needles are: the walk below without its tests.
        const i64 dm = x_major ? x2 - x1 : y2 - y1, dk = x_major ? y2 - y1 : x2 - x1;
        const i64 n = std::llabs(dm), ak = std::llabs(dk);
        const i64 sm = dm < 0 ? -1 : 1, sk = dk < 0 ? -1 : 1;
        const i64 wrap = n > 0 ? 2 * n : 1, step = 2 * ak;
        i64 off = (n - (dk < 0 ? 1 : 0)) / wrap, rem = (n - (dk < 0 ? 1 : 0)) % wrap;
        // Everything through locals: a store into the screen's words may change anything of the
        // same type in memory as far as the compiler knows, so it would load it all again.
        uint64_t* const px = s.px.data();
        const uint32_t* const watchers = s.cell_watchers.data();
        uint32_t touched = 0;
        // One walk per major axis, so that neither tests which one it is at every pixel.
        auto put = [&](i64 x, i64 y) {
            const size_t cell = cell_of(x, y);
            touched |= watchers[cell];
            px[cell] = with(px[cell], bit_of(x, y), v);
        };
        if (x_major) {
            for (i64 i = 0, x = x1, y = y1 + sk * off; i <= n; ++i, x += sm) {
                put(x, y);
                rem += step;
                if (rem >= wrap) rem -= wrap, y += sk;
            }
        } else {
            for (i64 i = 0, x = x1 + sk * off, y = y1; i <= n; ++i, y += sm) {
                put(x, y);
                rem += step;
                if (rem >= wrap) rem -= wrap, x += sk;
            }
        }
        s.touched |= touched;
        ++s.changes;
        return;
    }
    const i64 m1 = x_major ? x1 : y1, k1 = x_major ? y1 : x1;
    const i64 dm = x_major ? x2 - x1 : y2 - y1, dk = x_major ? y2 - y1 : x2 - x1;
    const i64 m_lo = x_major ? c.x1 : c.y1, m_hi = x_major ? c.x2 : c.y2;
    const i64 k_lo = x_major ? c.y1 : c.x1, k_hi = x_major ? c.y2 : c.x2;
    const i64 n = std::llabs(dm), ak = std::llabs(dk);
    const i64 sm = dm < 0 ? -1 : 1, sk = dk < 0 ? -1 : 1;

    // Only the steps whose major coordinate is on the clip box: at most 640 of them.
    i64 first = std::max<i64>(sm > 0 ? m_lo - m1 : m1 - m_hi, 0);
    i64 last = std::min<i64>(sm > 0 ? m_hi - m1 : m1 - m_lo, n);
    if (first > last) return;

    // Minor offset at step i: floor((2 i ak + n) / 2n) towards larger coordinates, and
    // floor((2 i ak + n - 1) / 2n) away from them, which rounds the same exact point the same
    // way. The product can exceed 64 bits for far-off ends, hence the one wide start.
    const i64 wrap = n > 0 ? 2 * n : 1, step = 2 * ak;
    const __int128 start = static_cast<__int128>(2) * first * ak + n - (dk < 0 ? 1 : 0);
    i64 off = static_cast<i64>(start / wrap), rem = static_cast<i64>(start % wrap);
    bool changed = false;
    for (i64 i = first; i <= last; ++i) {
        if ((style >> (15 - (i & 15))) & 1) {
            const i64 m = m1 + sm * i, k = k1 + sk * off;
            if (k >= k_lo && k <= k_hi) {
                if (x_major)
                    plot(s, m, k, v);
                else
                    plot(s, k, m, v);
                changed = true;
            }
        }
        rem += step;
        if (rem >= wrap) {
            rem -= wrap;
            ++off;
        }
    }
    s.changes += changed;
}

// Radii beyond this are held here: the arithmetic stays exact enough in double and 64 bits,
// and an ellipse that big looks the same on a 640-pixel screen.
constexpr i64 max_radius = i64{1} << 40;

// A radius to whole pixels: nearest, halves up; nothing below 0.
i64 radius_px(double r) {
    if (!(r > 0)) return 0;
    if (r >= static_cast<double>(max_radius)) return max_radius;
    return static_cast<i64>(std::floor(r + 0.5));
}

// Distance from the axis to the curve at offset t along the other axis, for the half-axes
// a (along t) and b (across): b * sqrt(1 - t^2 / a^2), rounded halves up. Exact at t = 0.
i64 ellipse_offset(i64 t, i64 a, i64 b) {
    if (t == 0 || a == 0) return b;
    const double across = static_cast<double>(b) *
                          std::sqrt(static_cast<double>(a - t) * static_cast<double>(a + t)) /
                          static_cast<double>(a);
    return static_cast<i64>(std::floor(across + 0.5));
}

// The kept offsets of an ellipse of moderate size, made when it is not kept yet.
Screen::EllipseOffsets* ellipse_offsets(Screen& s, i64 rx, i64 ry) {
    constexpr i64 largest_kept = 1024;
    if (rx > largest_kept || ry > largest_kept) return nullptr;
    for (Screen::EllipseOffsets& e : s.ellipses)
        if (e.rx == rx && e.ry == ry) return &e;
    Screen::EllipseOffsets& e = s.ellipses[s.next_ellipse];
    s.next_ellipse = (s.next_ellipse + 1) % s.ellipses.size();
    e.rx = rx;
    e.ry = ry;
    e.stamp_x = e.stamp_y = -1;
    e.across_column.resize(static_cast<size_t>(rx + 1));
    e.across_row.resize(static_cast<size_t>(ry + 1));
    for (i64 t = 0; t <= rx; ++t) e.across_column[static_cast<size_t>(t)] = ellipse_offset(t, rx, ry);
    for (i64 t = 0; t <= ry; ++t) e.across_row[static_cast<size_t>(t)] = ellipse_offset(t, ry, rx);
    return &e;
}

// Ellipses from this x-radius on are drawn from their outline's cells.
constexpr i64 stamp_from = 16;

// The outline of e's ellipse as cells and bits, for a centre at (x, y) within its cell: the
// pixels of raster_ellipse below, gathered by cell.
void make_stamp(Screen::EllipseOffsets& e, int x, int y) {
    using StampCell = Screen::EllipseOffsets::StampCell;
    std::vector<StampCell>& out = e.stamp;
    out.clear();
    auto put = [&](i64 dx, i64 dy) {
        const i64 px = x + dx, py = y + dy;  // from the top-left pixel of the centre's cell
        out.push_back({static_cast<int32_t>(px >> 3), static_cast<int32_t>(py >> 3), bit_of(px, py)});
    };
    for (i64 t = 0; t <= e.rx; ++t) {
        const i64 d = e.across_column[static_cast<size_t>(t)];
        put(t, -d), put(t, d), put(-t, -d), put(-t, d);
    }
    for (i64 t = 0; t <= e.ry; ++t) {
        const i64 d = e.across_row[static_cast<size_t>(t)];
        put(-d, t), put(d, t), put(-d, -t), put(d, -t);
    }
    std::sort(out.begin(), out.end(), [](const StampCell& a, const StampCell& b) {
        return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx;
    });
    size_t n = 0;
    for (const StampCell& sc : out) {
        if (n > 0 && out[n - 1].dx == sc.dx && out[n - 1].dy == sc.dy)
            out[n - 1].bits |= sc.bits;
        else
            out[n++] = sc;
    }
    out.resize(n);
    e.stamp_x = x;
    e.stamp_y = y;
}

// The one ellipse rasteriser: centre (cx, cy), half-axes rx, ry in whole pixels. Each column
// from the centre gets the nearest row on the curve, and each row the nearest column. The
// column samples alone leave gaps where the curve is steeper than 45 degrees and the row
// samples where it is flatter; together they make a closed outline whose extreme pixels are
// exactly (cx +- rx, cy) and (cx, cy +- ry). The four quarters mirror one computation, so the
// outline is symmetric. Only columns and rows on the clip box are visited.
void raster_ellipse(Screen& s, const Clip& c, i64 cx, i64 cy, i64 rx, i64 ry, bool v) {
    if (c.empty()) return;
    bool changed = false;
    auto put = [&](i64 x, i64 y) {
        if (c.holds(x, y)) {
            plot(s, x, y, v);
            changed = true;
        }
    };
    auto each = [](i64 lo, i64 hi, i64 top, auto&& f) {
        for (i64 t = std::max<i64>(lo, 0), end = std::min(hi, top); t <= end; ++t) f(t);
    };
    Screen::EllipseOffsets* kept = ellipse_offsets(s, rx, ry);
    const bool whole = kept && c.holds(cx - rx, cy - ry) && c.holds(cx + rx, cy + ry);
    if (whole && rx >= stamp_from && ry >= stamp_from / 2) {
        // A large one wholly on the clip box: its outline cell by cell, a few words for
        // hundreds of pixels.
        if (kept->stamp_x != (cx & 7) || kept->stamp_y != (cy & 7)) make_stamp(*kept, cx & 7, cy & 7);
        uint64_t* const px = s.px.data();
        const uint32_t* const watchers = s.cell_watchers.data();
        uint32_t touched = 0;
        const i64 centre_col = cx >> 3, centre_row = cy >> 3;
        for (const Screen::EllipseOffsets::StampCell& sc : kept->stamp) {
            const size_t cell = static_cast<size_t>((centre_row + sc.dy) * text_cols + centre_col + sc.dx);
            touched |= watchers[cell];
            px[cell] = with(px[cell], sc.bits, v);
        }
        s.touched |= touched;
        ++s.changes;
        return;
    }
    if (whole) {
        // Wholly on the clip box, as the circles of the sky view are: the same pixels as the
        // walks below, without their tests, and through locals (see raster_line).
        uint64_t* const px = s.px.data();
        const uint32_t* const watchers = s.cell_watchers.data();
        uint32_t touched = 0;
        // One loop for each colour, so that neither asks at every pixel.
        auto draw = [&](auto on) {
            auto plot_here = [&](i64 x, i64 y) {
                const size_t cell = cell_of(x, y);
                touched |= watchers[cell];
                if constexpr (decltype(on)::value)
                    px[cell] |= bit_of(x, y);
                else
                    px[cell] &= ~bit_of(x, y);
            };
            for (i64 x = 0; x <= rx; ++x) {
                const i64 y = kept->across_column[static_cast<size_t>(x)];
                plot_here(cx + x, cy - y), plot_here(cx + x, cy + y), plot_here(cx - x, cy - y), plot_here(cx - x, cy + y);
            }
            for (i64 y = 0; y <= ry; ++y) {
                const i64 x = kept->across_row[static_cast<size_t>(y)];
                plot_here(cx - x, cy + y), plot_here(cx + x, cy + y), plot_here(cx - x, cy - y), plot_here(cx + x, cy - y);
            }
        };
        if (v)
            draw(std::true_type{});
        else
            draw(std::false_type{});
        s.touched |= touched;
        ++s.changes;
        return;
    }
    auto down_from_axis = [&](i64 x) {
        return kept ? kept->across_column[static_cast<size_t>(x)] : ellipse_offset(x, rx, ry);
    };
    auto out_from_axis = [&](i64 y) {
        return kept ? kept->across_row[static_cast<size_t>(y)] : ellipse_offset(y, ry, rx);
    };
    each(c.x1 - cx, c.x2 - cx, rx, [&](i64 x) {
        const i64 y = down_from_axis(x);
        put(cx + x, cy - y), put(cx + x, cy + y);
    });
    each(cx - c.x2, cx - c.x1, rx, [&](i64 x) {
        const i64 y = down_from_axis(x);
        put(cx - x, cy - y), put(cx - x, cy + y);
    });
    each(c.y1 - cy, c.y2 - cy, ry, [&](i64 y) {
        const i64 x = out_from_axis(y);
        put(cx - x, cy + y), put(cx + x, cy + y);
    });
    each(cy - c.y2, cy - c.y1, ry, [&](i64 y) {
        const i64 x = out_from_axis(y);
        put(cx - x, cy - y), put(cx + x, cy - y);
    });
    s.changes += changed;
}

// The inclusive rectangle of two corners in drawing-area coordinates, cut to the clip box.
struct Rect {
    i64 x1, y1, x2, y2;
    bool empty() const { return x1 > x2 || y1 > y2; }
};

Rect clipped_rect(const Clip& c, int x1, int y1, int x2, int y2) {
    return {std::max(c.ox + std::min(x1, x2), c.x1), std::max(c.oy + std::min(y1, y2), c.y1),
            std::min(c.ox + std::max(x1, x2), c.x2), std::min(c.oy + std::max(y1, y2), c.y2)};
}

// Blocks bigger than this are not copied: nothing that large fits on the screen, and a
// rectangle spanning the whole int range must not exhaust memory.
constexpr i64 max_block_pixels = i64{1} << 22;

}  // namespace

void clear_screen(Screen& s) {
    s.px.fill(0);
    s.touched = ~0u;
    s.row = 1;
    s.col = 1;
    ++s.changes;
}

void set_graphics_mode(Screen& s) {
    clear_screen(s);
    set_drawing_area(s, 0, 0, screen_w - 1, screen_h - 1);
}

void set_pixel(Screen& s, int x, int y, int colour) {
    const Clip c = clip_of(s);
    const i64 ax = c.ox + x, ay = c.oy + y;
    if (!c.holds(ax, ay)) return;
    plot(s, ax, ay, ink(colour));
    ++s.changes;
}

void draw_line(Screen& s, int x1, int y1, int x2, int y2, int colour, uint16_t style) {
    const Clip c = clip_of(s);
    raster_line(s, c, c.ox + x1, c.oy + y1, c.ox + x2, c.oy + y2, ink(colour), style);
}

void draw_circle(Screen& s, int cx, int cy, double r, int colour, double aspect) {
    if (!(r >= 0)) return;  // a negative or undefined radius draws nothing
    const double rx = aspect > 1 ? r / aspect : r;
    const double ry = aspect > 1 ? r : r * aspect;
    const Clip c = clip_of(s);
    raster_ellipse(s, c, c.ox + cx, c.oy + cy, radius_px(rx), radius_px(ry), ink(colour));
}

void draw_box(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    const Clip c = clip_of(s);
    const i64 ax1 = c.ox + x1, ay1 = c.oy + y1, ax2 = c.ox + x2, ay2 = c.oy + y2;
    const bool v = ink(colour);
    raster_line(s, c, ax1, ay1, ax2, ay1, v, 0xFFFF);
    raster_line(s, c, ax2, ay1, ax2, ay2, v, 0xFFFF);
    raster_line(s, c, ax2, ay2, ax1, ay2, v, 0xFFFF);
    raster_line(s, c, ax1, ay2, ax1, ay1, v, 0xFFFF);
}

void fill_box(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    const Rect r = clipped_rect(clip_of(s), x1, y1, x2, y2);
    if (r.empty()) return;
    fill_cells(s, r.x1, r.y1, r.x2, r.y2, ink(colour));
    ++s.changes;
}

void clear_rect(Screen& s, int x1, int y1, int x2, int y2) { fill_box(s, x1, y1, x2, y2, 0); }

void set_drawing_area(Screen& s, int x1, int y1, int x2, int y2) {
    s.area_x1 = std::min(x1, x2);
    s.area_y1 = std::min(y1, y2);
    s.area_x2 = std::max(x1, x2);
    s.area_y2 = std::max(y1, y2);
}

Block save_block(const Screen& s, int x1, int y1, int x2, int y2) {
    Block b;
    save_block_into(s, x1, y1, x2, y2, b);
    return b;
}

Block filled_block(int w, int h, bool lit) {
    Block b;
    if (w <= 0 || h <= 0) return b;
    b.w = w;
    b.h = h;
    const size_t words = block_row_words(w);
    b.px.assign(words * static_cast<size_t>(h), 0);
    if (!lit) return b;
    const uint64_t last = w % 64 == 0 ? ~uint64_t{0} : ~(~uint64_t{0} >> (w % 64));
    for (size_t y = 0; y < static_cast<size_t>(h); ++y) {
        std::fill_n(&b.px[y * words], words - 1, ~uint64_t{0});
        b.px[y * words + words - 1] = last;
    }
    return b;
}

namespace {

// The 8 bits of a block row from bit offset o on (o may be up to 7 before the row), the first
// in bit 7; bits before or after the row are 0.
uint64_t row_byte(const uint64_t* row, size_t words, i64 o) {
    if (o < 0) return row_byte(row, words, 0) >> -o;
    const size_t i = static_cast<size_t>(o >> 6);
    const int off = static_cast<int>(o & 63);
    uint64_t v = (row[i] << off) >> 56;
    if (off > 56 && i + 1 < words) v |= row[i + 1] >> (120 - off);
    return v & 0xFFu;
}

// The 8 bits of v (bit 7 first) into a block row at bit offset o (o may be up to 7 before the
// row, for bits that are 0 there).
void or_row_byte(uint64_t* row, size_t words, i64 o, uint64_t v) {
    if (o < 0) {
        v = (v << -o) & 0xFFu;
        o = 0;
    }
    const size_t i = static_cast<size_t>(o >> 6);
    const int off = static_cast<int>(o & 63);
    if (off <= 56) {
        row[i] |= v << (56 - off);
    } else {
        row[i] |= v >> (off - 56);
        if (i + 1 < words) row[i + 1] |= v << (120 - off);
    }
}

}  // namespace

void save_block_into(const Screen& s, int x1, int y1, int x2, int y2, Block& b) {
    const Clip c = clip_of(s);
    const i64 bx = c.ox + std::min(x1, x2), by = c.oy + std::min(y1, y2);
    const i64 w = i64{std::max(x1, x2)} - std::min(x1, x2) + 1;
    const i64 h = i64{std::max(y1, y2)} - std::min(y1, y2) + 1;
    if (w > max_block_pixels || h > max_block_pixels || w * h > max_block_pixels) {
        b = Block{};
        return;
    }
    b.w = static_cast<int>(w);
    b.h = static_cast<int>(h);
    const size_t words = block_row_words(b.w);
    b.px.assign(words * static_cast<size_t>(h), 0);  // pixels off the clip box are kept as 0
    const Rect r = clipped_rect(c, x1, y1, x2, y2);
    if (r.empty()) return;
    const i64 c1 = r.x1 >> 3, c2 = r.x2 >> 3;
    const uint64_t left = columns_mask(r.x1 & 7, 7), right = columns_mask(0, r.x2 & 7);
    for (i64 y = r.y1; y <= r.y2; ++y) {
        uint64_t* dst = &b.px[static_cast<size_t>(y - by) * words];
        const uint64_t* row = &s.px[static_cast<size_t>((y >> 3) * text_cols)];
        const int shift = static_cast<int>(8 * (y & 7));
        for (i64 cx = c1; cx <= c2; ++cx) {
            uint64_t v = (row[cx] >> shift) & 0xFFu;
            if (cx == c1) v &= left;
            if (cx == c2) v &= right;
            or_row_byte(dst, words, cx * 8 - bx, v);
        }
    }
}

void put_block(Screen& s, int x, int y, const Block& b) {
    const size_t words = block_row_words(b.w);
    if (b.w <= 0 || b.h <= 0 || b.px.size() < words * static_cast<size_t>(b.h)) return;
    const Clip c = clip_of(s);
    const i64 bx = c.ox + x, by = c.oy + y;
    const Rect r = {std::max(bx, c.x1), std::max(by, c.y1), std::min(bx + b.w - 1, c.x2),
                    std::min(by + b.h - 1, c.y2)};
    if (r.empty()) return;
    // Every cell of the rectangle is touched and cleared; then the block's pixels are set.
    fill_cells(s, r.x1, r.y1, r.x2, r.y2, false);
    const i64 c1 = r.x1 >> 3, c2 = r.x2 >> 3;
    const uint64_t left = columns_mask(r.x1 & 7, 7), right = columns_mask(0, r.x2 & 7);
    for (i64 yy = r.y1; yy <= r.y2; ++yy) {
        const uint64_t* src = &b.px[static_cast<size_t>(yy - by) * words];
        uint64_t* row = &s.px[static_cast<size_t>((yy >> 3) * text_cols)];
        const int shift = static_cast<int>(8 * (yy & 7));
        for (i64 cx = c1; cx <= c2; ++cx) {
            uint64_t v = row_byte(src, words, cx * 8 - bx);
            if (cx == c1) v &= left;
            if (cx == c2) v &= right;
            row[cx] |= v << shift;
        }
    }
    ++s.changes;
}

// ---- Watches ----

namespace {

void mark_watch_cells(Screen& s, const Screen::Watch& w, uint32_t bit, bool on) {
    if (w.x1 > w.x2 || w.y1 > w.y2) return;
    for (int r = w.y1 >> 3; r <= w.y2 >> 3; ++r)
        for (int c = w.x1 >> 3; c <= w.x2 >> 3; ++c) {
            uint32_t& m = s.cell_watchers[static_cast<size_t>(r * text_cols + c)];
            m = on ? m | bit : m & ~bit;
        }
}

bool valid_watch(const Screen& s, int watch) { return watch >= 0 && watch < s.watch_count; }

}  // namespace

int take_watch(Screen& s) {
    if (s.watch_count >= Screen::max_watches) return -1;
    const int w = s.watch_count++;
    s.touched |= uint32_t{1} << w;
    return w;
}

void settle_watch_anew(Screen& s, int watch, int x1, int y1, int x2, int y2) {
    if (!valid_watch(s, watch)) return;
    const uint32_t bit = uint32_t{1} << watch;
    Screen::Watch& w = s.watches[static_cast<size_t>(watch)];
    // Only what lies on the clip box was drawn; what lies off it never changes.
    const Rect r = clipped_rect(clip_of(s), x1, y1, x2, y2);
    Screen::Watch now;
    if (!r.empty()) {
        now.x1 = static_cast<int>(r.x1), now.y1 = static_cast<int>(r.y1);
        now.x2 = static_cast<int>(r.x2), now.y2 = static_cast<int>(r.y2);
    }
    now.area_x1 = s.area_x1, now.area_y1 = s.area_y1, now.area_x2 = s.area_x2, now.area_y2 = s.area_y2;
    now.given = true;
    now.given_x1 = x1, now.given_y1 = y1, now.given_x2 = x2, now.given_y2 = y2;
    // A box clipped to the same cells as before: they are marked already.
    if (now.x1 != w.x1 || now.y1 != w.y1 || now.x2 != w.x2 || now.y2 != w.y2) {
        mark_watch_cells(s, w, bit, false);
        mark_watch_cells(s, now, bit, true);
    }
    w = now;
    w.given = true;
    w.given_x1 = x1, w.given_y1 = y1, w.given_x2 = x2, w.given_y2 = y2;
    s.touched &= ~bit;
}

void settle_watch(Screen& s, int watch) {
    // A box wholly left of and above any drawing area: nothing of it is on the screen.
    settle_watch(s, watch, INT_MIN, INT_MIN, INT_MIN, INT_MIN);
}

void drop_watch(Screen& s, int watch) {
    if (valid_watch(s, watch)) s.touched |= uint32_t{1} << watch;
}

// ---- Text ----

namespace {

constexpr int cells = text_rows * text_cols;

// Glyph pictures to character codes, sorted by picture. The font draws a few codes alike;
// the printable ASCII code wins, then a code of the upper half (the box-drawing characters),
// then a control code: among equal pictures the table keeps that order.
using GlyphCodes = std::array<std::pair<uint64_t, int>, 256>;

GlyphCodes glyph_codes() {
    GlyphCodes codes;
    size_t n = 0;
    auto add = [&](int c) { codes[n++] = {glyph_word(static_cast<unsigned char>(c)), c}; };
    for (int c = 32; c < 127; ++c) add(c);
    for (int c = 128; c < 256; ++c) add(c);
    for (int c = 0; c < 32; ++c) add(c);
    add(127);
    std::stable_sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return codes;
}

// The code whose glyph the cell shows, or -1 when it shows none.
int cell_code(const Screen& s, const GlyphCodes& codes, int row, int col) {
    const uint64_t bits = s.px[static_cast<size_t>((row - 1) * text_cols + col - 1)];
    if (bits == 0) return ' ';
    const auto it = std::lower_bound(codes.begin(), codes.end(), bits,
                                     [](const auto& e, uint64_t b) { return e.first < b; });
    return it != codes.end() && it->first == bits ? it->second : -1;
}

void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Everything moves up one text row (graphics too) and row 25 comes in empty.
void scroll_up(Screen& s) {
    std::memmove(s.px.data(), s.px.data() + text_cols, (s.px.size() - text_cols) * sizeof s.px[0]);
    std::fill(s.px.end() - text_cols, s.px.end(), uint64_t{0});
    s.touched = ~0u;
    ++s.changes;
}

// The cursor to column 1 of the next row, scrolling when there is none.
void next_line(Screen& s) {
    s.col = 1;
    if (s.row >= text_rows) {
        s.row = text_rows;
        scroll_up(s);
    } else {
        ++s.row;
    }
}

// Cell i to show glyph c. The status rows are rewritten on every record, mostly with the
// characters they show already: a cell that shows its glyph already is not written, and the
// watches on it stay untouched.
void show_glyph(Screen& s, size_t i, unsigned char c) {
    const uint64_t g = glyph_word(c);
    if (s.px[i] == g) return;
    s.px[i] = g;
    s.touched |= s.cell_watchers[i];
}

}  // namespace

int cursor_row(const Screen& s) { return s.row; }
// After a write that filled column 80 the cursor waits there for the wrap.
int cursor_col(const Screen& s) { return std::min(s.col, text_cols); }

void draw_glyph(Screen& s, int row, int col, unsigned char c) {
    if (row < 1 || row > text_rows || col < 1 || col > text_cols) return;
    const size_t i = static_cast<size_t>((row - 1) * text_cols + col - 1);
    s.px[i] = glyph_word(c);
    s.touched |= s.cell_watchers[i];
    ++s.changes;
}

// A character after column 80 goes to column 1 of the next row. The wrap waits for that next
// character, so a write that ends in column 80 and then a line end moves down one row, not
// two, and filling column 80 of row 25 does not scroll the screen.
void put_char(Screen& s, unsigned char c) {
    if (s.col > text_cols) next_line(s);
    draw_glyph(s, s.row, s.col, c);
    ++s.col;
}

// A text that wraps, or a cursor set by hand: a character at a time. The change count goes up
// once for every character, as put_char does.
void write_text_wrapping(Screen& s, std::string_view text) {
    int row = s.row, col = s.col;
    if (row < 1 || row > text_rows || col < 1) {  // a cursor set by hand: the careful way
        for (unsigned char c : text) put_char(s, c);
        return;
    }
    const size_t n = text.size();
    const unsigned char* chars = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < n; ++i) {
        if (col > text_cols) {
            s.row = row;
            next_line(s);
            row = s.row;
            col = 1;
        }
        show_glyph(s, static_cast<size_t>((row - 1) * text_cols + col - 1), chars[i]);
        ++col;
    }
    s.row = row;
    s.col = col;
    s.changes += n;
}

// Most lines end with nothing left to write: an empty text changes nothing, wherever the cursor is.
void write_line(Screen& s, std::string_view text) {
    if (!text.empty()) write_text(s, text);
    next_line(s);
}

std::string screen_text(const Screen& s) {
    const GlyphCodes codes = glyph_codes();
    std::string out;
    out.reserve(cells + text_rows);
    for (int row = 1; row <= text_rows; ++row) {
        for (int col = 1; col <= text_cols; ++col) {
            const int code = cell_code(s, codes, row, col);
            if (code < 0)
                append_utf8(out, 0x2592);  // graphics: a shaded cell
            else if (code >= 32 && code < 127)
                out += static_cast<char>(code);
            else
                append_utf8(out, font_unicode[code]);
        }
        out += '\n';
    }
    return out;
}

std::string row_text(const Screen& s, int row) {
    std::string out;
    if (row < 1 || row > text_rows) return out;
    const GlyphCodes codes = glyph_codes();
    for (int col = 1; col <= text_cols; ++col) {
        const int code = cell_code(s, codes, row, col);
        out += static_cast<char>(code < 0 ? 1 : code);
    }
    return out;
}

// ---- Cell words written directly ----

void move_rect(Screen& s, int x1, int y1, int x2, int y2, int dx, int dy) {
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, screen_w - 1), y2 = std::min(y2, screen_h - 1);
    if (x1 > x2 || y1 > y2) return;
    constexpr uint64_t every_row = 0x0101010101010101u;
    const int c1 = x1 >> 3, c2 = x2 >> 3, r1 = y1 >> 3, r2 = y2 >> 3;
    const int w = c2 - c1 + 1, h = r2 - r1 + 1;
    // The rectangle's part of each of its cells: the columns of its cell column and the rows
    // of its cell row.
    std::array<uint64_t, text_cols> col_mask;
    std::array<uint64_t, text_rows> row_mask;
    for (int c = 0; c < w; ++c) col_mask[static_cast<size_t>(c)] = columns_mask(c == 0 ? x1 & 7 : 0, c == w - 1 ? x2 & 7 : 7) * every_row;
    for (int r = 0; r < h; ++r) row_mask[static_cast<size_t>(r)] = rows_mask(r == 0 ? y1 & 7 : 0, r == h - 1 ? y2 & 7 : 7);
    auto floor8 = [](int v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); };
    const int qy = floor8(dy), ry = dy - 8 * qy, qx = floor8(dx), rx = dx - 8 * qx;
    // Its pixels as they are, 0 off it, with an empty cell row above and below, so that the
    // row moved down by dy reads no further test.
    std::array<uint64_t, (text_rows + 2) * text_cols> old;
    std::fill_n(old.data(), w, uint64_t{0});
    std::fill_n(old.data() + static_cast<size_t>((h + 1) * w), w, uint64_t{0});
    for (int r = 0; r < h; ++r) {
        const uint64_t* const from = &s.px[static_cast<size_t>((r1 + r) * text_cols + c1)];
        uint64_t* const to = &old[static_cast<size_t>((r + 1) * w)];
        for (int c = 0; c < w; ++c) to[c] = from[c] & col_mask[static_cast<size_t>(c)] & row_mask[static_cast<size_t>(r)];
    }
    // Row k of a new cell is row k - ry of the old cell qy rows up, or row 8 + k - ry of the one
    // above that. Each moved row has an empty cell on either side, for the same reason.
    const int dw = w + 2;
    std::array<uint64_t, text_rows * (text_cols + 2)> down;
    for (int r = 0; r < h; ++r) {
        uint64_t* const to = &down[static_cast<size_t>(r * dw)];
        to[0] = to[w + 1] = 0;
        const int below = r - qy;  // the old row of the lower source cell; the upper is one up
        if (below < 0 || below > h) {
            std::fill_n(to + 1, w, uint64_t{0});
            continue;
        }
        const uint64_t* const b = &old[static_cast<size_t>((below + 1) * w)];
        const uint64_t* const a = &old[static_cast<size_t>(below * w)];
        if (ry == 0)
            for (int c = 0; c < w; ++c) to[c + 1] = b[c];
        else
            for (int c = 0; c < w; ++c) to[c + 1] = b[c] << (8 * ry) | a[c] >> (64 - 8 * ry);
    }
    // Pixel k of a new cell's row is pixel k - rx of the cell qx columns left, or pixel
    // 8 + k - rx of the one left of that.
    const uint64_t keep = (0xFFu >> rx) * every_row;
    uint32_t touched = 0;
    for (int r = 0; r < h; ++r) {
        const uint64_t* const row = &down[static_cast<size_t>(r * dw)];
        uint64_t* const cells = &s.px[static_cast<size_t>((r1 + r) * text_cols + c1)];
        const uint32_t* const watchers = &s.cell_watchers[static_cast<size_t>((r1 + r) * text_cols + c1)];
        const uint64_t rows = row_mask[static_cast<size_t>(r)];
        for (int c = 0; c < w; ++c) {
            const int left = c - qx;  // the moved row's cell of the right source pixels
            uint64_t v = 0;
            if (static_cast<unsigned>(left) <= static_cast<unsigned>(w)) {
                const uint64_t l = row[left + 1], hi = row[left];
                v = rx == 0 ? l : ((l >> rx) & keep) | ((hi << (8 - rx)) & ~keep);
            }
            const uint64_t m = col_mask[static_cast<size_t>(c)] & rows;
            cells[c] = (cells[c] & ~m) | (v & m);
            touched |= watchers[c];
        }
    }
    s.touched |= touched;
    ++s.changes;
}

}  // namespace gv
