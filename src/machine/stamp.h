// Stamps: a drawing the program makes again and again, kept as the cells it draws on and the
// bits it leaves there, so that drawing it again is a few word operations.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/screen.h"

namespace gv {

// What one drawing does to the screen, cell by cell: the pixels it draws (mask) and what they
// become (bits), under the drawing area it was made for.
struct Stamp {
    bool made = false;
    int area_x1 = 0, area_y1 = 0, area_x2 = 0, area_y2 = 0;
    std::vector<uint16_t> cell;
    std::vector<uint64_t> mask, bits;
};

// Makes out by drawing on `scratch`, a blank screen kept for it (and left blank), under s's
// drawing area: draw(screen, ink)
// draws it, every colour as ink when ink is true (which pixels it draws) and in its own colours
// when false (what they become). Only cells of rows r1..r2 and columns c1..c2 (0-based, cut to
// the screen) are looked at: the drawing must lie inside them.
void make_stamp(Screen& scratch, const Screen& s, Stamp& out, const std::function<void(Screen&, bool)>& draw, int r1,
                int c1, int r2, int c2);
// The stamp was made under s's drawing area.
inline bool stamp_fits(const Stamp& st, const Screen& s) {
    return st.made && st.area_x1 == s.area_x1 && st.area_y1 == s.area_y1 && st.area_x2 == s.area_x2 &&
           st.area_y2 == s.area_y2;
}
// The drawing again: its pixels as it leaves them.
inline void put_stamp(Screen& s, const Stamp& st) {
    put_cell_bits(s, st.cell.data(), st.mask.data(), st.bits.data(), st.cell.size());
}
// Its pixels in colour ink or colour 0, as the drawing in one colour would leave them.
inline void put_stamp_in(Screen& s, const Stamp& st, bool ink) {
    put_cell_bits(s, st.cell.data(), st.mask.data(), ink ? st.mask.data() : nullptr, st.cell.size());
}

}  // namespace gv
