// The satellite status table: one block per receiver channel at the right-hand edge,
// channels 1 to 4 in the left column and 5 to 8 in the right one, five text rows each.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "console/format.h"
#include "console/numbers.h"
#include "console/screen.h"
#include "program/keys.h"
#include "satellites/satellites.h"

namespace gv {

namespace {

// Words and sky colours of the channel states 1 to 6 ("A" to "F").
const char* const state_words[7] = {"", " SCAN ", " LOCK ", " Will ", " HOLD ", "HELTH ", "in USE"};
constexpr int16_t state_colours[7] = {0, 1, 2, 5, 4, 14, 15};

// Text row of the block's first line (the satellite number) and the column of its
// elevation, azimuth and state lines; the satellite number stands one column further right.
int block_row(int k) { return k <= 4 ? 5 * (k - 1) + 6 : 5 * (k - 1) - 14; }
int block_col(int k) { return k <= 4 ? 67 : 74; }

// Every number of the table comes from one character of a group, so its text is one of 256
// per format: made once, with the formatter, and looked up after that.
using CodeTexts = std::array<std::string, 256>;

template <class Value>
CodeTexts code_texts(const char* fmt, Value value) {
    CodeTexts texts;
    for (int code = 0; code < 256; ++code)
        texts[static_cast<size_t>(code)] = format_fields(fmt, {static_cast<double>(value(code))});
    return texts;
}

// Lower case letters are negative steps; the azimuth counts "a" as -10, the elevation as 0.
int table_satellite(int code) { return code > 'X' ? code - 72 : code - 64; }
int table_elevation(int code) { return code < 'a' ? (code - 'A') * 10 : -(code - 'a') * 10; }
int table_azimuth(int code) { return code < 'a' ? (code - 'A') * 10 : -(code - 'a' + 1) * 10; }

const CodeTexts& satellite_texts() {
    static const CodeTexts texts = code_texts("SV###", table_satellite);
    return texts;
}
const CodeTexts& elevation_texts() {
    static const CodeTexts texts = code_texts("EV####", table_elevation);
    return texts;
}
const CodeTexts& azimuth_texts() {
    static const CodeTexts texts = code_texts("DR####", table_azimuth);
    return texts;
}

// A value too wide for its field grows the field (the "%" overflow mark). In the right-hand
// column that would run past column 80 and wrap onto the next row, so the text stops at the
// screen edge instead. Returns how many cells the text took.
size_t write_table_number(Screen& s, int row, int col, const CodeTexts& texts, int code) {
    place_cursor(s, row, col);
    const std::string& text = texts[static_cast<size_t>(code)];
    const size_t room = static_cast<size_t>(text_cols - col + 1);
    const size_t n = std::min(text.size(), room);
    write_text(s, std::string_view(text).substr(0, n));
    return n;
}

// Draws channel k's block and settles its watch on what it drew: the five text rows as wide
// as the widest text (and the width of the bar's box at least, so that a new level does not
// move the watch), and the bar, which may reach past them to either side.
void show_channel(Program& p, int k) {
    Screen& s = p.con.screen;
    SatelliteState& t = p.sat;
    std::string& group = p.rec.field[11 + k];
    const int row = block_row(k), col = block_col(k);
    size_t widest = write_table_number(s, row, col + 1, satellite_texts(), group_code(group, 1)) + 1;
    // The substitute goes into the record itself, so that the bar and the sky view read it too.
    if (group.empty()) group = "AAAAA";
    const int state = group_code(group, 4) - 64;
    widest = std::max(widest, write_table_number(s, row + 1, col, elevation_texts(), group_code(group, 2)));
    widest = std::max(widest, write_table_number(s, row + 2, col, azimuth_texts(), group_code(group, 3)));
    draw_level_bar(p, k);
    // Any other state leaves the old word on the screen and the colour as it was.
    if (state >= 1 && state <= 6) {
        place_cursor(s, row + 4, col);
        write_text(s, state_words[state]);
        widest = std::max<size_t>(widest, 6);
        t.sat_state_colour = state_colours[state];
    }
    int x1 = (col - 1) * 8, x2 = std::max((col - 1 + static_cast<int>(widest)) * 8 - 1, (col - 1) * 8 + 55);
    if (t.sat_level[k] != 0) {
        x1 = std::min({x1, static_cast<int>(t.sat_bar_x1[k]), static_cast<int>(t.sat_bar_x2[k])});
        x2 = std::max({x2, static_cast<int>(t.sat_bar_x1[k]), static_cast<int>(t.sat_bar_x2[k])});
    }
    settle_watch(s, own_watch(s, t.channel_drawn[static_cast<size_t>(k)].watch), x1, (row - 1) * 8, x2, (row + 4) * 8 - 1);
    if (t.sky_view_on == 1) plot_sky_satellite(p, k);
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
    // A whole record line holds the eight groups in columns 64 to 103. The same groups as the
    // last pass showed, on blocks nothing has drawn over since: every cell, bar and value
    // would come out as it is, so only the cursor and the colour are set as that pass left them.
    const std::string& line = p.rec.record_line;
    constexpr size_t groups_at = 63, groups_len = 40;
    const bool whole = line.size() >= groups_at + groups_len && t.sky_view_on == 0;
    const bool bars_as_shown = shown.level == t.sat_level && shown.bar_x1 == t.sat_bar_x1 && shown.bar_y1 == t.sat_bar_y1 &&
                               shown.bar_x2 == t.sat_bar_x2 && shown.bar_y2 == t.sat_bar_y2;
    if (whole && shown.valid && bars_as_shown && std::string_view(line).substr(groups_at, groups_len) == shown.groups) {
        bool untouched = true;
        for (int k = 1; k <= 8 && untouched; ++k) untouched = watch_untouched(s, t.channel_drawn[static_cast<size_t>(k)].watch);
        if (untouched) {
            s.row = shown.cursor_row, s.col = shown.cursor_col;
            t.sat_state_colour = shown.colour;
            return;
        }
    }
    // Each block's watch is settled as soon as it is drawn, so that a later block drawing over
    // it (a bar running left, a number running on) spoils the next look.
    for (int k = 1; k <= 8; ++k) show_channel(p, k);
    shown.valid = whole;
    if (!whole) return;
    shown.groups.assign(line, groups_at, groups_len);
    shown.level = t.sat_level;
    shown.bar_x1 = t.sat_bar_x1, shown.bar_y1 = t.sat_bar_y1, shown.bar_x2 = t.sat_bar_x2, shown.bar_y2 = t.sat_bar_y2;
    shown.cursor_row = s.row, shown.cursor_col = s.col;
    shown.colour = t.sat_state_colour;
}

void draw_level_bar(Program& p, int k) {
    if (k < 1 || k > 8) return;
    Screen& s = p.con.screen;
    SatelliteState& t = p.sat;
    // The old bar goes; a level of 0 drew none. A bar with a level below 0 runs to the left of
    // its start: the box is the same either way.
    if (t.sat_level[k] != 0 && t.sat_bar_x1[k] != 0) fill_box(s, t.sat_bar_x1[k], t.sat_bar_y1[k], t.sat_bar_x2[k], t.sat_bar_y2[k], 0);
    // A code is one byte, so the level (-64 to 191) and every coordinate below fit 16 bits
    // as they are, and level * 52 / 26 is exactly 2 * level: nothing to round or saturate.
    const int16_t level = static_cast<int16_t>(group_code(p.rec.field[11 + k], 5) - 64);
    t.sat_level[k] = level;
    if (level == 0) return;
    const int r = k <= 4 ? k : k - 4;
    const int x1 = k <= 4 ? 528 : 586;
    t.sat_bar_x1[k] = static_cast<int16_t>(x1);
    t.sat_bar_y1[k] = static_cast<int16_t>(40 * r + 25);
    // Two pixels per level step; a level past "Z" runs beyond the box and the screen clips it.
    t.sat_bar_x2[k] = static_cast<int16_t>(x1 + 2 * level);
    t.sat_bar_y2[k] = static_cast<int16_t>(40 * r + 30);
    fill_box(s, t.sat_bar_x1[k], t.sat_bar_y1[k], t.sat_bar_x2[k], t.sat_bar_y2[k], 15);
}

}  // namespace gv
