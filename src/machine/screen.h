// The 640 x 200 two-colour screen with its 80 x 25 grid of 8 x 8 text cells.
// Every drawing operation of the program lands here; the backends only show
// the bitmap. Colour 0 is the background, every other colour the foreground.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

constexpr int screen_w = 640;
constexpr int screen_h = 200;
constexpr int text_rows = 25;
constexpr int text_cols = 80;
constexpr double default_aspect = 107.0 / 256.0;

extern const uint8_t font_glyphs[256 * 8];  // glyph c: bytes 8c..8c+7, top row first, bit 7 = left
extern const uint16_t font_unicode[256];   // the character of glyph c, from the font's Unicode table

// A rectangle of pixels copied off the screen (save_block) to be put back (put_block).
// Its pixels are bits: each row takes block_row_words(w) words, the left pixel in the top bit
// of the row's first word, the bits after the last pixel 0.
struct Block {
    int w = 0, h = 0;
    std::vector<uint64_t> px;
};
inline size_t block_row_words(int w) { return w <= 0 ? 0 : (static_cast<size_t>(w) + 63) / 64; }
// Pixel (x, y) of the block, counted from its top left corner; false outside it.
inline bool block_pixel(const Block& b, int x, int y) {
    if (x < 0 || x >= b.w || y < 0 || y >= b.h) return false;
    const size_t i = static_cast<size_t>(y) * block_row_words(b.w) + static_cast<size_t>(x) / 64;
    return i < b.px.size() && (b.px[i] >> (63 - x % 64) & 1u) != 0;
}
// A block of w x h pixels, all of colour 1 when lit, else all 0.
Block filled_block(int w, int h, bool lit);

struct Screen {
    // The pixels, one bit each, kept cell by cell: px[(r - 1) * 80 + c - 1] is the text cell at
    // row r, column c, with its pixel row y (0 at the top) in bits 8y to 8y + 7 and its left
    // pixel in the top bit of each, as the font lays out a glyph. Writing a glyph is one store,
    // and comparing a cell with a glyph one comparison.
    std::array<uint64_t, text_rows * text_cols> px{};
    // Drawing area: graphics coordinates are relative to (area_x1, area_y1) and clipped to the box.
    int area_x1 = 0, area_y1 = 0, area_x2 = screen_w - 1, area_y2 = screen_h - 1;
    int row = 1, col = 1;      // text cursor, 1-based
    uint64_t changes = 0;      // bumped by every change, so a backend knows when to present

    // Watches (see watch_untouched): for each text cell the bits of the watches that cover it,
    // the bits of the watches whose cells have changed since they were settled, and what each
    // watch covers and under which drawing area it was settled.
    static constexpr int max_watches = 32;
    struct Watch {
        int x1 = 0, y1 = 0, x2 = -1, y2 = -1;          // screen pixels, empty at first
        int area_x1 = 0, area_y1 = 0, area_x2 = 0, area_y2 = 0;
        // The box as the display gave it: settled again on the same box under the same area,
        // the watch covers the same cells, and nothing needs cutting or marking.
        bool given = false;
        int given_x1 = 0, given_y1 = 0, given_x2 = 0, given_y2 = 0;
    };
    std::array<uint32_t, text_rows * text_cols> cell_watchers{};
    uint32_t touched = ~0u;
    int watch_count = 0;
    std::array<Watch, max_watches> watches{};

    // The curve offsets of the ellipses drawn last, for each column (0..rx) and each row
    // (0..ry) from the centre: the sky view draws the same few circles on every record, and
    // their square roots would be most of its cost. The slots are reused in turn. A large
    // ellipse also keeps its outline as the cells it touches and the bits it sets in each, for
    // the place of its centre within a cell it was last drawn at (stamp_x, stamp_y).
    struct EllipseOffsets {
        int64_t rx = -1, ry = -1;
        std::vector<int64_t> across_column, across_row;
        struct StampCell {
            int32_t dx, dy;  // cell columns and rows from the centre's cell
            uint64_t bits;
        };
        int stamp_x = -1, stamp_y = -1;
        std::vector<StampCell> stamp;
    };
    std::array<EllipseOffsets, 8> ellipses;
    size_t next_ellipse = 0;
};

// The whole picture to colour 0, cursor to 1, 1. set_graphics_mode also resets the drawing area.
void set_graphics_mode(Screen& s);
void clear_screen(Screen& s);

// Graphics, in drawing-area coordinates. Pixels outside the area or the screen are not drawn.
void set_pixel(Screen& s, int x, int y, int colour);
// style: 16-bit pattern, its top bit at (x1, y1), repeating; a 0 bit leaves the pixel as it is.
void draw_line(Screen& s, int x1, int y1, int x2, int y2, int colour = 15, uint16_t style = 0xFFFF);
// x-radius r and y-radius r * aspect when aspect <= 1; y-radius r and x-radius r / aspect when aspect > 1.
void draw_circle(Screen& s, int cx, int cy, double r, int colour = 15, double aspect = default_aspect);
void draw_box(Screen& s, int x1, int y1, int x2, int y2, int colour);
void fill_box(Screen& s, int x1, int y1, int x2, int y2, int colour);
void clear_rect(Screen& s, int x1, int y1, int x2, int y2);
void set_drawing_area(Screen& s, int x1, int y1, int x2, int y2);
Block save_block(const Screen& s, int x1, int y1, int x2, int y2);
// The same into a block kept from call to call, so that its pixels need no new allocation.
void save_block_into(const Screen& s, int x1, int y1, int x2, int y2, Block& b);
void put_block(Screen& s, int x, int y, const Block& b);
// Absolute screen coordinates; false outside.
inline bool pixel_at(const Screen& s, int x, int y) {
    if (x < 0 || x >= screen_w || y < 0 || y >= screen_h) return false;
    return (s.px[static_cast<size_t>((y >> 3) * text_cols + (x >> 3))] >> (8 * (y & 7) + 7 - (x & 7))) & 1;
}

// Watches let a display that draws the same picture record after record leave it alone.
// A display takes a watch once; after drawing it settles the watch on the box it drew
// (drawing-area coordinates, like the drawing). Until any pixel under that box changes, or the
// drawing area changes, watch_untouched is true: drawing the same again would change nothing.
// The watch covers whole text cells, so a change next to the box also counts. No watch left
// gives -1, which is never untouched.
int take_watch(Screen& s);
// The display's own watch, kept in `watch` (-1 until the first call takes one).
inline int own_watch(Screen& s, int& watch) {
    if (watch < 0) watch = take_watch(s);
    return watch;
}
// A box other than the last one, or another drawing area: cut to the clip box and marked.
void settle_watch_anew(Screen& s, int watch, int x1, int y1, int x2, int y2);
inline void settle_watch(Screen& s, int watch, int x1, int y1, int x2, int y2) {
    if (watch < 0 || watch >= s.watch_count) return;
    const Screen::Watch& w = s.watches[static_cast<size_t>(watch)];
    if (w.given && w.given_x1 == x1 && w.given_y1 == y1 && w.given_x2 == x2 && w.given_y2 == y2 &&
        w.area_x1 == s.area_x1 && w.area_y1 == s.area_y1 && w.area_x2 == s.area_x2 && w.area_y2 == s.area_y2) {
        s.touched &= ~(uint32_t{1} << watch);
        return;
    }
    settle_watch_anew(s, watch, x1, y1, x2, y2);
}
void settle_watch(Screen& s, int watch);  // it drew nothing
inline bool watch_untouched(const Screen& s, int watch) {
    if (watch < 0 || watch >= s.watch_count || (s.touched >> watch & 1u) != 0) return false;
    const Screen::Watch& w = s.watches[static_cast<size_t>(watch)];
    return w.area_x1 == s.area_x1 && w.area_y1 == s.area_y1 && w.area_x2 == s.area_x2 && w.area_y2 == s.area_y2;
}
// Forgets what watch covers: it is untouched again only after its next settle.
void drop_watch(Screen& s, int watch);

// Text, on the 80 x 25 grid; not affected by the drawing area.
inline void place_cursor(Screen& s, int row, int col) {
    s.row = row < 1 ? 1 : row > text_rows ? text_rows : row;
    s.col = col < 1 ? 1 : col > text_cols ? text_cols : col;
}
int cursor_row(const Screen& s);
int cursor_col(const Screen& s);
// Glyph c as a cell's word: its eight bytes, top row first, are the cell's rows 0 to 7.
inline uint64_t glyph_word(unsigned char c) {
    const uint8_t* rows = &font_glyphs[size_t{8} * c];  // unsigned: the index needs no sign extension
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t w;
        std::memcpy(&w, rows, 8);
        return w;
    } else {
        uint64_t w = 0;
        for (int y = 0; y < 8; ++y) w |= uint64_t{rows[y]} << (8 * y);
        return w;
    }
}

void write_text_wrapping(Screen& s, std::string_view text);
// Writes at the cursor; column 80 wraps to the next row, a wrap or line end on row 25 scrolls.
// The status rows are rewritten on every record, mostly with the characters they show
// already: a cell that shows its glyph already is not written, and the watches on it stay
// untouched. A text that fits its row is written here, in the caller.
inline void write_text(Screen& s, std::string_view text) {
    const int row = s.row, col = s.col;
    const size_t n = text.size();
    if (row < 1 || row > text_rows || col < 1 || static_cast<size_t>(col) + n > static_cast<size_t>(text_cols) + 1)
        return write_text_wrapping(s, text);
    const size_t first = static_cast<size_t>((row - 1) * text_cols + col - 1);
    const unsigned char* chars = reinterpret_cast<const unsigned char*>(text.data());
    uint32_t touched = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t g = glyph_word(chars[i]);
        if (s.px[first + i] == g) continue;
        s.px[first + i] = g;
        touched |= s.cell_watchers[first + i];
    }
    s.touched |= touched;
    s.col = col + static_cast<int>(n);
    s.changes += n;
}
void write_line(Screen& s, std::string_view text);   // text, then a line end
void put_char(Screen& s, unsigned char c);            // one character at the cursor, advancing
void draw_glyph(Screen& s, int row, int col, unsigned char c);  // one cell, cursor untouched

// The text of the screen: for each cell the character whose glyph matches exactly,
// ' ' for an empty cell and U+2592 for graphics. 25 lines of 80 characters, UTF-8.
std::string screen_text(const Screen& s);
// One row of the screen as bytes (cell characters, '\x01' for graphics), for tests.
std::string row_text(const Screen& s, int row);

// ---- Cell words written directly: shapes kept as their cells (machine/stamp.h) ----

// Shapes cut to the screen beforehand, as cells and bits. Cell cell[i] (an index into px) takes
// the pixels of bits[i] under mask[i] and keeps its others; with no bits (nullptr) the masked
// pixels go to colour 0. The watches on each cell are touched, as by any drawing there.
// Most shapes are a few cells: inlined, the call would cost as much as the cells.
inline void put_cell_bits(Screen& s, const uint16_t* cell, const uint64_t* mask, const uint64_t* bits, size_t n) {
    uint64_t* const px = s.px.data();
    const uint32_t* const watchers = s.cell_watchers.data();
    constexpr size_t cells_n = text_rows * text_cols;
    uint32_t touched = 0;
    // One loop for each kind, so that neither asks at every cell whether bits were given.
    if (bits != nullptr) {
        for (size_t i = 0; i < n; ++i) {
            const size_t c = cell[i];
            if (c >= cells_n) [[unlikely]]
                continue;
            touched |= watchers[c];
            px[c] = (px[c] & ~mask[i]) | (bits[i] & mask[i]);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const size_t c = cell[i];
            if (c >= cells_n) [[unlikely]]
                continue;
            touched |= watchers[c];
            px[c] &= ~mask[i];
        }
    }
    s.touched |= touched;
    if (n > 0) ++s.changes;
}
// The same for the one text cell at row, col (1-based); nothing outside the grid.
inline void put_cell_bits(Screen& s, int row, int col, uint64_t bits, uint64_t mask) {
    if (row < 1 || row > text_rows || col < 1 || col > text_cols) return;
    const size_t i = static_cast<size_t>((row - 1) * text_cols + col - 1);
    s.px[i] = (s.px[i] & ~mask) | (bits & mask);
    s.touched |= s.cell_watchers[i];
    ++s.changes;
}
// The pixels of the rectangle (screen coordinates, inside the screen) moved by (dx, dy) within
// it, colour 0 where nothing comes from inside it: saving the part that stays inside, clearing
// the rectangle and putting that part at its new place, in one pass.
void move_rect(Screen& s, int x1, int y1, int x2, int y2, int dx, int dy);

}  // namespace gv
