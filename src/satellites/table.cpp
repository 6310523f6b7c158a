// The satellite status table: one block per receiver channel at the right-hand edge,
// channels 1 to 4 in the left column and 5 to 8 in the right one, five text rows each.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/format.h"
#include "console/numbers.h"
#include "console/screen.h"
#include "program/keys.h"
#include "satellites/satellites.h"

namespace gv {

void draw_level_bar_on(Program& p, int k, bool as_drawn);

namespace {

// Words and sky colours of the channel states 1 to 6 ("A" to "F").
const char* const state_words[7] = {"", " SCAN ", " LOCK ", " Will ", " HOLD ", "HELTH ", "in USE"};
constexpr int16_t state_colours[7] = {0, 1, 2, 5, 4, 14, 15};

// Text row of the block's first line (the satellite number) and the column of its
// elevation, azimuth and state lines; the satellite number stands one column further right.
int block_row(int k) { return k <= 4 ? 5 * (k - 1) + 6 : 5 * (k - 1) - 14; }
int block_col(int k) { return k <= 4 ? 67 : 74; }

// A value too wide for its field grows the field (the "%" overflow mark). In the right-hand
// column that would run past column 80 and wrap onto the next row, so the text stops at the
// screen edge instead.
// Returns how many cells the text took.
size_t write_table_number(Screen& s, int row, int col, NumberTexts& texts, int value) {
    place_cursor(s, row, col);
    const size_t room = static_cast<size_t>(text_cols - col + 1);
    const std::string& text = texts.text(value);
    if (text.size() > room) {
        write_text(s, text.substr(0, room));
        return room;
    }
    write_text(s, text);
    return text.size();
}

// A bar with a level below 0 runs to the left of its start: the box is the same either way.
void fill_bar(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    fill_box(s, std::min(x1, x2), y1, std::max(x1, x2), y2, colour);
}

// Lower case letters are negative steps; the azimuth counts "a" as -10, the elevation as 0.
int table_elevation(int code) { return code < 'a' ? (code - 'A') * 10 : -(code - 'a') * 10; }
int table_azimuth(int code) { return code < 'a' ? (code - 'A') * 10 : -(code - 'a' + 1) * 10; }

void show_channel(Program& p, int k) {
    Screen& s = p.con.screen;
    std::string& group = p.rec.field[11 + k];
    const int row = block_row(k), col = block_col(k);
    SatelliteState& t = p.sat;
    SatelliteState::ChannelDrawn& drawn = t.channel_drawn[static_cast<size_t>(k)];
    own_watch(s, drawn.watch);

    // The group the block shows already, with its bar where it was drawn and nothing drawn over
    // either since: the same texts and the same bar would go to the same cells. The bar is not
    // wiped when the new one covers it, so drawing again would change nothing.
    const bool as_drawn = watch_untouched(s, drawn.watch) && t.sat_level[k] == drawn.level &&
                          t.sat_bar_x1[k] == drawn.bar_x1 && t.sat_bar_y1[k] == drawn.bar_y1 &&
                          t.sat_bar_x2[k] == drawn.bar_x2 && t.sat_bar_y2[k] == drawn.bar_y2;
    const bool same = as_drawn && group == drawn.group;
    if (!same) drawn.group = group;

    const int first = group_code(group, 1);
    // The substitute goes into the record itself, so that the bar and the sky view read it too.
    if (group.empty()) group = "AAAAA";
    const int state = group_code(group, 4) - 64;
    if (same) {
        // As the texts left it, column 81 (waiting for the wrap) included.
        s.row = drawn.cursor_row, s.col = drawn.cursor_col;
    } else {
        size_t widest = write_table_number(s, row, col + 1, p.cache.sat_number, first > 'X' ? first - 72 : first - 64) + 1;
        widest = std::max(widest, write_table_number(s, row + 1, col, p.cache.sat_elevation, table_elevation(group_code(group, 2))));
        widest = std::max(widest, write_table_number(s, row + 2, col, p.cache.sat_azimuth, table_azimuth(group_code(group, 3))));
        draw_level_bar_on(p, k, as_drawn);
        // Any other state leaves the old word on the screen.
        if (state >= 1 && state <= 6) {
            place_cursor(s, row + 4, col);
            write_text(s, state_words[state]);
            widest = std::max<size_t>(widest, 6);
        }
        drawn.level = t.sat_level[k];
        drawn.bar_x1 = t.sat_bar_x1[k], drawn.bar_y1 = t.sat_bar_y1[k];
        drawn.bar_x2 = t.sat_bar_x2[k], drawn.bar_y2 = t.sat_bar_y2[k];
        drawn.cursor_row = s.row, drawn.cursor_col = s.col;
        // The five text rows, and the bar, which may reach past them to either side. Up to the
        // width of its box (55 pixels) the watch covers the bar whatever its length, so that a
        // new level does not have to move it.
        int x1 = (col - 1) * 8, x2 = std::max((col - 1 + static_cast<int>(widest)) * 8 - 1, (col - 1) * 8 + 55);
        if (drawn.level != 0) {
            x1 = std::min({x1, static_cast<int>(drawn.bar_x1), static_cast<int>(drawn.bar_x2)});
            x2 = std::max({x2, static_cast<int>(drawn.bar_x1), static_cast<int>(drawn.bar_x2)});
        }
        settle_watch(s, drawn.watch, x1, (row - 1) * 8, x2, (row + 4) * 8 - 1);
    }
    // Any other state leaves the colour as it was.
    if (state >= 1 && state <= 6) p.sat.sat_state_colour = state_colours[state];
    if (p.sat.sky_view_on == 1) plot_sky_satellite(p, k);
}

}  // namespace

// A group shorter than five characters comes from a record cut short inside it. Only a
// missing first or fifth character and a wholly empty group have a substitute of their own
// ("A", "AAAAA"); a missing elevation, azimuth or state character gets the same "A", so the
// group reads as if it had been filled up with "A" (elevation 0, azimuth 0, " SCAN ").
int group_code(const std::string& group, int i) {
    if (i < 1 || static_cast<size_t>(i) > group.size()) return 'A';
    return static_cast<unsigned char>(group[static_cast<size_t>(i) - 1]);
}

void draw_satellite_boxes(Program& p) {
    Screen& s = p.con.screen;
    for (int j = 0; j <= 3; ++j) {
        draw_box(s, 527, 184 - 40 * j, 581, 191 - 40 * j, 15);
        draw_box(s, 585, 184 - 40 * j, 639, 191 - 40 * j, 15);
    }
}

void show_satellites(Program& p) {
    if (p.rec.field[12].empty()) return;
    if (p.sat.sky_view_on == 1 && p.sat.sky_redraw == 1) {
        draw_sky_frame(p);
        p.sat.sky_redraw = 0;
    }
    key_suspend(p, 8);
    SatelliteState& t = p.sat;
    Screen& s = p.con.screen;
    SatelliteState::TableShown& shown = t.table_shown;
    // A whole record line holds the eight groups in columns 64 to 103. The same groups as in the
    // last pass, on untouched blocks, with the bars as drawn: every channel would be left as it
    // is, which one look finds out.
    const std::string& line = p.rec.record_line;
    constexpr size_t groups_at = 63, groups_len = 40;
    const bool whole = line.size() >= groups_at + groups_len && t.sky_view_on == 0;
    int bars_differ = 0;
    for (size_t k = 1; k <= 8; ++k)
        bars_differ |= (shown.level[k] ^ t.sat_level[k]) | (shown.bar_x1[k] ^ t.sat_bar_x1[k]) |
                       (shown.bar_y1[k] ^ t.sat_bar_y1[k]) | (shown.bar_x2[k] ^ t.sat_bar_x2[k]) |
                       (shown.bar_y2[k] ^ t.sat_bar_y2[k]);
    if (whole && shown.valid && bars_differ == 0 && line.compare(groups_at, groups_len, shown.groups) == 0) {
        bool untouched = true;
        for (int k = 1; k <= 8 && untouched; ++k) untouched = watch_untouched(s, t.channel_drawn[static_cast<size_t>(k)].watch);
        if (untouched) {
            s.row = shown.cursor_row, s.col = shown.cursor_col;
            t.sat_state_colour = shown.colour;
            return;
        }
    }
    for (int k = 1; k <= 8; ++k) show_channel(p, k);
    shown.valid = whole;
    if (!whole) return;
    shown.groups.assign(line, groups_at, groups_len);
    shown.level = t.sat_level;
    shown.bar_x1 = t.sat_bar_x1, shown.bar_y1 = t.sat_bar_y1, shown.bar_x2 = t.sat_bar_x2, shown.bar_y2 = t.sat_bar_y2;
    shown.cursor_row = s.row, shown.cursor_col = s.col;
    shown.colour = t.sat_state_colour;
}

void draw_level_bar(Program& p, int k) { draw_level_bar_on(p, k, false); }

// as_drawn: the old bar is on the screen as it was drawn, nothing has touched it since.
void draw_level_bar_on(Program& p, int k, bool as_drawn) {
    if (k < 1 || k > 8) return;
    Screen& s = p.con.screen;
    SatelliteState& t = p.sat;
    // A code is one byte, so the level (-64 to 191) and every coordinate below fit 16 bits
    // as they are, and level * 52 / 26 is exactly 2 * level: nothing to round or saturate.
    const int16_t level = static_cast<int16_t>(group_code(p.rec.field[11 + k], 5) - 64);
    const int r = k <= 4 ? k : k - 4;
    const int x1 = k <= 4 ? 528 : 586;
    const int16_t bar_x1 = static_cast<int16_t>(x1), bar_y1 = static_cast<int16_t>(40 * r + 25),
                  bar_y2 = static_cast<int16_t>(40 * r + 30);
    // Two pixels per level step; a level past "Z" runs beyond the box and the screen clips it.
    const int16_t bar_x2 = static_cast<int16_t>(x1 + 2 * level);

    // A level of 0 drew no bar, so there is nothing to take away. The old bar is wiped first;
    // where the new bar covers it whole (the same level or a higher one, as on most records)
    // the new bar's ink would replace every wiped pixel, so the wipe is left out.
    // Both bars run right from the same start on the same rows, and the old one is as drawn:
    // only the columns between their ends change, to what the wipe and the new bar leave.
    if (as_drawn && t.sat_level[k] > 0 && level > 0 && t.sat_bar_x1[k] == bar_x1 && t.sat_bar_y1[k] == bar_y1 &&
        t.sat_bar_y2[k] == bar_y2 && t.sat_bar_x2[k] > bar_x1) {
        const int16_t old_x2 = t.sat_bar_x2[k];
        if (bar_x2 > old_x2) fill_box(s, old_x2 + 1, bar_y1, bar_x2, bar_y2, 15);
        if (bar_x2 < old_x2) fill_box(s, bar_x2 + 1, bar_y1, old_x2, bar_y2, 0);
        t.sat_level[k] = level;
        t.sat_bar_x2[k] = bar_x2;
        return;
    }
    if (t.sat_level[k] != 0 && t.sat_bar_x1[k] != 0) {
        const int old_left = std::min(t.sat_bar_x1[k], t.sat_bar_x2[k]);
        const int old_right = std::max(t.sat_bar_x1[k], t.sat_bar_x2[k]);
        const bool covered = level != 0 && old_left >= std::min(bar_x1, bar_x2) &&
                             old_right <= std::max(bar_x1, bar_x2) && t.sat_bar_y1[k] >= bar_y1 &&
                             t.sat_bar_y2[k] <= bar_y2;
        if (!covered) fill_bar(s, t.sat_bar_x1[k], t.sat_bar_y1[k], t.sat_bar_x2[k], t.sat_bar_y2[k], 0);
    }
    t.sat_level[k] = level;
    if (level == 0) return;
    t.sat_bar_x1[k] = bar_x1;
    t.sat_bar_y1[k] = bar_y1;
    t.sat_bar_x2[k] = bar_x2;
    t.sat_bar_y2[k] = bar_y2;
    fill_bar(s, bar_x1, bar_y1, bar_x2, bar_y2, 15);
}

}  // namespace gv
