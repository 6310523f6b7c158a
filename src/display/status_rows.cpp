// The watches on the status rows' boxes (status_rows.h).
#include "display/status_rows.h"

namespace gv {

void watch_status_rows_again(Program& p) {
    Screen& s = p.con.screen;
    StatusRows& st = p.cache.status;
    std::array<int, 3>& watch = p.ind.status_watch;
    // A screen without them: nothing on it is known. The boxes are settled on the whole screen,
    // where their coordinates are the screen's.
    st.watch_bit = {};
    st.shown = 0;
    if (!(s.area_x1 == 0 && s.area_y1 == 0 && s.area_x2 == screen_w - 1 && s.area_y2 == screen_h - 1)) return;
    std::array<uint32_t, 3> bits{};
    for (size_t b = 0; b < 3; ++b) {
        const std::array<int, 4> box = status_box_pixels(b);
        const bool kept = watch[b] >= 0 && watch[b] < s.watch_count &&
                          std::memcmp(&s.watches[static_cast<size_t>(watch[b])].x1, box.data(), sizeof box) == 0;
        if (!kept) {
            watch[b] = take_watch(s);
            if (watch[b] < 0) return;
            settle_watch(s, watch[b], box[0], box[1], box[2], box[3]);
        }
        bits[b] = uint32_t{1} << watch[b];
    }
    st.watch_bit = bits;
}

}  // namespace gv
