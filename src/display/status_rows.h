// The status rows 2 to 5 written piece by piece (program/display_cache.h, StatusRows). Most of
// what they show is the same from record to record: a piece whose text would be the one its
// cells show already is not made or written again, and the cursor goes where its write would
// have left it.
//
// What else draws on the rows (a prompt, a comment, a view, a clear, a scroll) is told by three
// screen watches, one on each box the pieces lie in: rows 2-3 up to column 71 (the dial is
// right of it), and on rows 4-5 the speed (columns 1-6) and the height (60-71), between which
// the plot lies. A watch found touched makes every piece of its box unknown. A piece's own write
// leaves its box's watch untouched again, as long as the write stayed on its row and short of
// the next piece; one that ran on (a long text, a wrap) leaves the watch touched, so that the
// box is written whole the next time.
#pragma once
#include <array>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "program/program.h"

namespace gv {

struct StatusBox {
    int row1, row2, col1, col2;
};
constexpr StatusBox status_boxes[3] = {{2, 3, 1, 71}, {4, 5, 1, 6}, {4, 5, 60, 71}};

// Each piece's box, and the last column it may reach without writing over the next piece.
struct PieceSlot {
    int box, last_col;
};
constexpr PieceSlot piece_slots[status_pieces] = {
    {0, 39}, {0, 39}, {0, 49}, {0, 71},           // date, time, locator, scale
    {0, 36}, {0, 36}, {0, 36}, {0, 36},           // the position
    {0, 46}, {0, 59}, {0, 71},                    // satellites, datum, angle
    {1, 6},  {1, 6},  {2, 66}, {2, 66},           // speed, height ("Sats" from column 67)
};

constexpr uint32_t pieces_in(int box) {
    uint32_t bits = 0;
    for (int k = 0; k < status_pieces; ++k)
        if (piece_slots[k].box == box) bits |= uint32_t{1} << k;
    return bits;
}
constexpr uint32_t box_pieces[3] = {pieces_in(0), pieces_in(1), pieces_in(2)};

// The box in screen pixels, as a watch settled on the whole screen holds it (x1, y1, x2, y2).
constexpr std::array<int, 4> status_box_pixels(size_t b) {
    const StatusBox& box = status_boxes[b];
    return {(box.col1 - 1) * 8, (box.row1 - 1) * 8, box.col2 * 8 - 1, box.row2 * 8 - 1};
}

void watch_status_rows_again(Program& p);

// The watches on this screen's boxes: taken and settled on first use, and again on a screen
// that does not have them (a new screen). Every entry to the status rows calls it first.
inline void watch_status_rows(Program& p) {
    const Screen& s = p.con.screen;
    const auto watching = [&s](int watch, size_t b) {
        static_assert(offsetof(Screen::Watch, y2) == offsetof(Screen::Watch, x1) + 3 * sizeof(int));
        constexpr std::array<int, 4> boxes[3] = {status_box_pixels(0), status_box_pixels(1), status_box_pixels(2)};
        if (watch < 0 || watch >= s.watch_count) return false;
        return std::memcmp(&s.watches[static_cast<size_t>(watch)].x1, boxes[b].data(), sizeof boxes[b]) == 0;
    };
    // The bits are made from the watches (0 on a program that has not looked at them yet).
    const std::array<int, 3>& watch = p.ind.status_watch;
    if (!(p.cache.status.watch_bit[0] != 0 && watching(watch[0], 0) && watching(watch[1], 1) && watching(watch[2], 2)))
        watch_status_rows_again(p);
}

// True when piece k's cells show what its last write left there and `same` says the write would
// be the same again: the cursor then goes where that write left it. Else the piece is to be
// written at the cursor, and piece_written called after.
inline bool piece_shown(Program& p, StatusPiece k, bool same) {
    StatusRows& st = p.cache.status;
    Screen& s = p.con.screen;
    const int box = piece_slots[k].box;
    // Without the watches, watch_bit is 0 and nothing is shown.
    const uint32_t watch_bit = st.watch_bit[static_cast<size_t>(box)];
    if ((s.touched & watch_bit) != 0) {
        st.shown &= ~box_pieces[box];
        s.touched &= ~watch_bit;
    }
    const StatusRows::Place& at = st.at[k];
    if (!same || (st.shown >> k & 1u) == 0 || s.row != at.row || s.col != at.col) return false;
    s.col = at.end_col;
    return true;
}

// After piece k was written at (row, col): its cells show it, if the write stayed in its slot.
inline void piece_written(Program& p, StatusPiece k, int row, int col) {
    StatusRows& st = p.cache.status;
    Screen& s = p.con.screen;
    const uint32_t watch_bit = st.watch_bit[static_cast<size_t>(piece_slots[k].box)];
    if (watch_bit == 0 || s.row != row || s.col - 1 > piece_slots[k].last_col) {
        st.shown &= ~(uint32_t{1} << k);
        return;
    }
    s.touched &= ~watch_bit;
    st.shown |= uint32_t{1} << k;
    st.at[k] = {static_cast<int16_t>(row), static_cast<int16_t>(col), static_cast<int16_t>(s.col)};
}

// Piece k written at the cursor by write(screen), unless it shows that already (`same`).
template <std::invocable<Screen&> Write>
inline void show_piece(Program& p, StatusPiece k, bool same, Write write) {
    if (piece_shown(p, k, same)) return;
    Screen& s = p.con.screen;
    const int row = s.row, col = s.col;
    write(s);
    piece_written(p, k, row, col);
}

inline void show_piece(Program& p, StatusPiece k, bool same, std::string_view text) {
    show_piece(p, k, same, [text](Screen& s) { write_text(s, text); });
}

// The turn's steps that write the status rows, after watch_status_rows (show_time_line and
// show_grid_locator call it first themselves).
void time_line(Program& p);
void grid_locator(Program& p);

// A line end on a row above the last, as write_line leaves it after its text, without the call.
inline void end_line(Screen& s) {
    if (s.row >= 1 && s.row < text_rows) {
        s.col = 1;
        ++s.row;
    } else {
        write_line(s, "");
    }
}

}  // namespace gv
