// The note on row 24.
#include "program/note.h"

#include <algorithm>

namespace gv {

namespace {

// Inside the plot frame, clear of the gauges left of it (redrawn with every record) and of the
// satellite table right of it.
constexpr int note_row = 24, note_col = 9, note_room = 49;

// Pixels in screen coordinates, whatever drawing area a display has set.
struct WholeScreen {
    Screen& s;
    int x1, y1, x2, y2;
    explicit WholeScreen(Screen& screen)
        : s(screen), x1(screen.area_x1), y1(screen.area_y1), x2(screen.area_x2), y2(screen.area_y2) {
        set_drawing_area(s, 0, 0, screen_w - 1, screen_h - 1);
    }
    ~WholeScreen() { set_drawing_area(s, x1, y1, x2, y2); }
};

}  // namespace

void show_note(Program& p, const std::string& text, double seconds) {
    clear_note(p);
    Screen& s = p.con.screen;
    std::string shown = text.substr(0, note_room);
    for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 32) ch = '?';
    if (shown.empty()) return;
    int x = (note_col - 1) * 8, y = (note_row - 1) * 8, x2 = x + static_cast<int>(shown.size()) * 8 - 1;
    WholeScreen whole(s);
    save_block_into(s, x, y, x2, y + 7, p.live.note_background);
    int row = s.row, col = s.col;
    place_cursor(s, note_row, note_col);
    write_text(s, shown);
    s.row = row;
    s.col = col;
    save_block_into(s, x, y, x2, y + 7, p.live.note_drawn);
    p.live.note_shown = true;
    p.live.note_until_s = seconds > 0 ? monotonic_seconds(p.con.clock) + seconds : 0;
}

void clear_note(Program& p) {
    if (!p.live.note_shown) return;
    p.live.note_shown = false;
    Screen& s = p.con.screen;
    WholeScreen whole(s);
    // Pixels drawn over the note since (the track) stay; the others get back what the note hid.
    int x = (note_col - 1) * 8, y = (note_row - 1) * 8;
    Block now = save_block(s, x, y, x + p.live.note_background.w - 1, y + 7);
    const Block& drawn = p.live.note_drawn;
    if (now.px.size() != drawn.px.size() || now.px.size() != p.live.note_background.px.size()) return;
    for (size_t i = 0; i < now.px.size(); ++i) {
        const uint64_t same = ~(now.px[i] ^ drawn.px[i]);
        now.px[i] = (now.px[i] & ~same) | (p.live.note_background.px[i] & same);
    }
    put_block(s, x, y, now);
}

void clear_note_when_due(Program& p) {
    if (p.live.note_shown && p.live.note_until_s > 0 && monotonic_seconds(p.con.clock) >= p.live.note_until_s) clear_note(p);
}

}  // namespace gv
