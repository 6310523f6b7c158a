// Stamps, made on a blank screen.
#include "machine/stamp.h"

#include <algorithm>

namespace gv {

// Runs the drawing twice on the scratch screen: the ink pass finds the non-zero cells and their
// masks, the colour pass reads what those same cells become, so cell, mask and bits run parallel.
void make_stamp(Screen& scratch, const Screen& s, Stamp& out, const std::function<void(Screen&, bool)>& draw, int r1,
                int c1, int r2, int c2) {
    r1 = std::max(r1, 0), c1 = std::max(c1, 0);
    r2 = std::min(r2, text_rows - 1), c2 = std::min(c2, text_cols - 1);
    scratch.area_x1 = s.area_x1, scratch.area_y1 = s.area_y1;
    scratch.area_x2 = s.area_x2, scratch.area_y2 = s.area_y2;
    draw(scratch, true);
    out.cell.clear();
    out.mask.clear();
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            uint64_t& w = scratch.px[static_cast<size_t>(r * text_cols + c)];
            if (w == 0) continue;
            out.cell.push_back(static_cast<uint16_t>(r * text_cols + c));
            out.mask.push_back(w);
            w = 0;
        }
    draw(scratch, false);
    // The bits of the cells the mask found, in the same order.
    out.bits.clear();
    // Only the listed cells are blanked again: ink outside the given rows and columns would stay
    // and could show up in a later stamp.
    for (uint16_t c : out.cell) {
        out.bits.push_back(scratch.px[c]);
        scratch.px[c] = 0;
    }
    out.area_x1 = s.area_x1, out.area_y1 = s.area_y1, out.area_x2 = s.area_x2, out.area_y2 = s.area_y2;
    out.made = true;
}

}  // namespace gv
