// The satellite status table: one block per receiver channel at the right-hand edge,
// channels 1 to 4 in the left column and 5 to 8 in the right one, five text rows each.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/format.h"
#include "machine/numbers.h"
#include "machine/screen.h"
#include "program/keys.h"
#include "receiver/sky_line.h"
#include "satellites/satellites.h"

namespace gv {

namespace {

// Words and sky colours of the channel states 1 to 6 ("A" to "F").
constexpr std::string_view state_words[7] = {"", " SCAN ", " LOCK ", " Will ", " HOLD ", "HELTH ", "in USE"};
constexpr int16_t state_colours[7] = {0, 1, 2, 5, 4, 14, 15};

// Text row of the block's first line (the satellite number) and the column of its
// elevation, azimuth and state lines; the satellite number stands one column further right.
int block_row(int k) { return k <= 4 ? 5 * (k - 1) + 6 : 5 * (k - 1) - 14; }
int block_col(int k) { return k <= 4 ? 67 : 74; }

// Every number of the table comes from one character of a group, so its text is one of 256
// per format: made once, with the formatter, and looked up after that.
using CodeTexts = std::array<std::string, 256>;
// The five codes of a channel's group.
using ChannelCodes = std::array<uint8_t, 5>;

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

// The same texts as the cells' glyph words, so that a number is written a word a cell; a
// text longer than its words (none is) keeps n at 0 and goes the way of any text.
// Every text begins with its format's two letters ("SV", "EV", "DR"): a block that shows
// another number of the same line has them already (head 2, else 0).
struct NumberGlyphs {
    std::array<uint64_t, 8> words{};
    size_t n = 0, head = 0;
};
using CodeGlyphs = std::array<NumberGlyphs, 256>;

CodeGlyphs code_glyphs(const CodeTexts& texts, std::string_view letters) {
    CodeGlyphs glyphs;
    for (size_t code = 0; code < 256; ++code) {
        const std::string& text = texts[code];
        if (text.empty() || text.size() > glyphs[code].words.size()) continue;
        for (size_t i = 0; i < text.size(); ++i) glyphs[code].words[i] = glyph_word(static_cast<unsigned char>(text[i]));
        glyphs[code].n = text.size();
        glyphs[code].head = text.starts_with(letters) ? letters.size() : 0;
    }
    return glyphs;
}

using StateGlyphs = std::array<std::array<uint64_t, 6>, 7>;
StateGlyphs state_glyphs() {
    StateGlyphs glyphs{};
    for (size_t state = 1; state <= 6; ++state)
        for (size_t i = 0; i < 6; ++i) glyphs[state][i] = glyph_word(static_cast<unsigned char>(state_words[state][i]));
    return glyphs;
}

struct TableTexts {
    CodeTexts satellite = code_texts("SV###", table_satellite);
    CodeTexts elevation = code_texts("EV####", table_elevation);
    CodeTexts azimuth = code_texts("DR####", table_azimuth);
    CodeGlyphs satellite_glyphs = code_glyphs(satellite, "SV");
    CodeGlyphs elevation_glyphs = code_glyphs(elevation, "EV");
    CodeGlyphs azimuth_glyphs = code_glyphs(azimuth, "DR");
    StateGlyphs states = state_glyphs();
    // Whether each code's number stays on the left half of the table (columns 67 to 73): the
    // satellite line (from column 68) in bit 0, the elevation in bit 1, the azimuth in bit 2.
    std::array<uint8_t, 256> left_fits = make_left_fits(satellite, elevation, azimuth);
    static std::array<uint8_t, 256> make_left_fits(const CodeTexts& sv, const CodeTexts& ev, const CodeTexts& dr) {
        std::array<uint8_t, 256> fits{};
        for (size_t c = 0; c < 256; ++c)
            fits[c] = static_cast<uint8_t>((sv[c].size() <= 6 ? 1 : 0) | (ev[c].size() <= 7 ? 2 : 0) | (dr[c].size() <= 7 ? 4 : 0));
        return fits;
    }
};
[[gnu::always_inline]] inline const TableTexts& table_texts() {
    static const TableTexts texts;
    return texts;
}

// A value too wide for its field grows the field (the "%" overflow mark). In the right-hand
// column that would run past column 80 and wrap onto the next row, so the text stops at the
// screen edge instead.
// Row and col are a block's, always on the grid. Like write_text, a cell that shows its glyph
// already is not written.
void write_table_number(Screen& s, int row, int col, const CodeTexts& texts, const CodeGlyphs& glyphs, int code) {
    const NumberGlyphs& g = glyphs[static_cast<size_t>(code)];
    const size_t room = static_cast<size_t>(text_cols - col + 1);
    if (g.n == 0) [[unlikely]] {
        place_cursor(s, row, col);
        const std::string& text = texts[static_cast<size_t>(code)];
        write_text(s, std::string_view(text).substr(0, std::min(text.size(), room)));
        return;
    }
    const size_t n = std::min(g.n, room);
    const size_t first = static_cast<size_t>((row - 1) * text_cols + col - 1);
    uint32_t touched = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s.px[first + i] == g.words[i]) continue;
        s.px[first + i] = g.words[i];
        touched |= s.cell_watchers[first + i];
    }
    s.touched |= touched;
    s.row = row;
    s.col = col + static_cast<int>(n);
    s.changes += n;
}

// A record that carries every satellite (receiver/sky_line.h) names channel k's by its
// system and number, "GL  5", and a channel beyond its satellites "  -  ": no satellite is
// shown as number 0. 0 for a record without them (the table shows the number letter), -1 for
// a channel beyond them, else one more than the system and number in one.
int channel_sky_id(const RecordState& rec, int k) {
    if (!rec.has_sky) return 0;
    if (static_cast<size_t>(k) > rec.sky.size()) return -1;
    const SkySatellite& sat = rec.sky[static_cast<size_t>(k) - 1];
    return 1 + sat.system * 1000 + sat.number;
}

// The satellite line: the number the letter gives, or the name the record's sky gives.
void write_satellite_line(Program& p, int k, int code, int sky_id) {
    Screen& s = p.con.screen;
    const int row = block_row(k), col = block_col(k) + 1;
    if (sky_id == 0) return write_table_number(s, row, col, table_texts().satellite, table_texts().satellite_glyphs, code);
    place_cursor(s, row, col);
    if (sky_id < 0) return write_text(s, "  -  ");
    const SkySatellite& sat = p.rec.sky[static_cast<size_t>(k) - 1];
    char name[5];
    if (!put_sky_satellite_name(name, sat)) [[unlikely]]
        return write_text(s, sky_satellite_name(sat));
    write_text(s, std::string_view(name, 5));
}

// Draws channel k's block.
void show_channel(Program& p, int k, const ChannelCodes& codes, int sky_id) {
    Screen& s = p.con.screen;
    SatelliteState& t = p.sat;
    const int row = block_row(k), col = block_col(k);
    const TableTexts& texts = table_texts();
    write_satellite_line(p, k, codes[0], sky_id);
    write_table_number(s, row + 1, col, texts.elevation, texts.elevation_glyphs, codes[1]);
    write_table_number(s, row + 2, col, texts.azimuth, texts.azimuth_glyphs, codes[2]);
    draw_level_bar(p, k);
    // Any other state leaves the old word on the screen and the colour as it was.
    const int state = codes[3] - 64;
    if (state >= 1 && state <= 6) {
        place_cursor(s, row + 4, col);
        write_text(s, state_words[state]);
        t.sat_state_colour = state_colours[state];
    }
}

void set_bar_state(SatelliteState& t, int k, int x1, int y1, int x2, int y2) {
    t.sat_bar_x1[k] = static_cast<int16_t>(x1);
    t.sat_bar_y1[k] = static_cast<int16_t>(y1);
    t.sat_bar_x2[k] = static_cast<int16_t>(x2);
    t.sat_bar_y2[k] = static_cast<int16_t>(y2);
}

// The screen columns a bar of each level lights in each cell, as bytes (the left pixel in the
// top bit), for the two starts: 80 cells for each start and level, made when first needed.
constexpr int bar_starts[2] = {528, 586};
[[gnu::noinline]] void make_bar_columns(SatelliteState& t) {
    t.bar_columns.assign(2 * 256 * text_cols + text_cols, 0);  // and a row for no bar
    for (int i = 0; i < 2; ++i)
        for (int l = -64; l <= 191; ++l) {
            uint8_t* cells = &t.bar_columns[static_cast<size_t>(((i * 256) + l + 64) * text_cols)];
            const int x2 = bar_starts[i] + 2 * l;
            for (int x = std::max(std::min(bar_starts[i], x2), 0); x <= std::min(std::max(bar_starts[i], x2), screen_w - 1); ++x)
                cells[x >> 3] = static_cast<uint8_t>(cells[x >> 3] | 0x80u >> (x & 7));
        }
}
[[gnu::always_inline]] inline const uint8_t* bar_columns(SatelliteState& t, int start, int level) {
    if (t.bar_columns.empty()) make_bar_columns(t);
    if (level == 0) return &t.bar_columns[size_t{2} * 256 * text_cols];  // a level of 0 draws no bar
    return &t.bar_columns[static_cast<size_t>((((start == bar_starts[0] ? 0 : 1) * 256) + level + 64) * text_cols)];
}

// In a pass that redraws the table over what the last pass left, every bar, old and new, stays
// on its own half of the table and no other bar reaches its cells: the bar goes from the old
// level to the new one by the cells the two light differently, which is the same as clearing
// the old box and filling the new one.
[[gnu::always_inline]] inline void move_level_bar(SatelliteState& t, Screen& s, int k, int level) {
    const int old_level = t.sat_level[k];
    if (level == old_level) return;
    const int x1 = k <= 4 ? bar_starts[0] : bar_starts[1], r = k <= 4 ? k : k - 4, y1 = 40 * r + 25, y2 = 40 * r + 30;
    // The columns are made (the caller's); level 0 of either start is the row of no bar.
    const uint8_t* const columns = t.bar_columns.data();
    const uint8_t* const levels = columns + ((k <= 4 ? 0 : 256) + 64) * text_cols;
    const uint8_t* const none = columns + 2 * 256 * text_cols;
    const uint8_t* const was = old_level == 0 ? none : levels + old_level * text_cols;
    const uint8_t* const now = level == 0 ? none : levels + level * text_cols;
    const int x2 = x1 + 2 * level, old_x2 = x1 + 2 * old_level;
    // Two bars running the same way from the start differ only between their ends.
    const bool one_way = (level > 0 && old_level > 0) || (level < 0 && old_level < 0);
    const int lo = one_way ? std::min(x2, old_x2) : std::min({x1, x2, old_x2});
    const int hi = one_way ? std::max(x2, old_x2) : std::max({x1, x2, old_x2});
    const int from = std::max(lo, 0) >> 3, to = std::min(hi, screen_w - 1) >> 3;
    constexpr uint64_t every_row = 0x0101010101010101u, rows = 0x00FFFFFFFFFFFF00u;  // pixel rows 1 to 6 of the cell
    static_assert((25 & 7) == 1 && (30 & 7) == 6 && (25 >> 3) == (30 >> 3));
    uint64_t* const cells = &s.px[static_cast<size_t>((y1 >> 3) * text_cols)];
    const uint32_t* const watchers = &s.cell_watchers[static_cast<size_t>((y1 >> 3) * text_cols)];
    uint32_t touched = 0;
    for (int c = from; c <= to; ++c) {
        if (was[c] == now[c]) continue;
        const uint64_t gone = was[c] * every_row & rows, lit = now[c] * every_row & rows;
        cells[c] = (cells[c] & ~(gone | lit)) | lit;
        touched |= watchers[c];
        ++s.changes;
    }
    s.touched |= touched;
    t.sat_level[k] = static_cast<int16_t>(level);
    if (level != 0) set_bar_state(t, k, x1, y1, x2, y2);
}

// A number of the line over another number of it: the cells after the two letters, from
// the cell `first` on (the line's first cell), room cells at most.
[[gnu::always_inline]] inline void change_number(Screen& s, size_t first, size_t room, const NumberGlyphs& g) {
    const size_t n = std::min(g.n, room);
    uint64_t* const cells = &s.px[first];
    const uint32_t* const watchers = &s.cell_watchers[first];
    s.changes += n;
    if (n == 6) {  // the four digits of an elevation or an azimuth
        std::memcpy(cells + 2, &g.words[2], 4 * sizeof(uint64_t));
        s.touched |= watchers[2] | watchers[3] | watchers[4] | watchers[5];
        return;
    }
    if (n == 5 && g.head == 2) {  // the three digits of a satellite number
        std::memcpy(cells + 2, &g.words[2], 3 * sizeof(uint64_t));
        s.touched |= watchers[2] | watchers[3] | watchers[4];
        return;
    }
    uint32_t touched = 0;
    for (size_t i = g.head; i < n; ++i) {
        cells[i] = g.words[i];
        touched |= watchers[i];
    }
    s.touched |= touched;
}

// Channel k's block over the block of the last pass: only the lines whose codes differ are
// written again. The cursor is left to the caller.
[[gnu::always_inline]] inline void change_channel(Program& p, int k, const SatelliteState::ChannelShown& was,
                                                  const ChannelCodes& codes, int sky_id) {
    Screen& s = p.con.screen;
    SatelliteState& t = p.sat;
    const int row = block_row(k), col = block_col(k);
    const size_t first = static_cast<size_t>((row - 1) * text_cols + col - 1), room = static_cast<size_t>(text_cols - col + 1);
    const TableTexts& texts = table_texts();
    const NumberGlyphs& sv = texts.satellite_glyphs[codes[0]];
    const NumberGlyphs& ev = texts.elevation_glyphs[codes[1]];
    const NumberGlyphs& dr = texts.azimuth_glyphs[codes[2]];
    if (was.sky_id != sky_id || (sky_id == 0 && was.codes[0] != codes[0])) {
        if (was.sky_id == sky_id && sv.head != 0) [[likely]]
            change_number(s, first + 1, room - 1, sv);
        else
            write_satellite_line(p, k, codes[0], sky_id);  // a name over a number or a number over a name: all of it
    }
    if (was.codes[1] != codes[1]) {
        if (ev.head != 0) [[likely]] change_number(s, first + text_cols, room, ev);
        else write_table_number(s, row + 1, col, texts.elevation, texts.elevation_glyphs, codes[1]);
    }
    if (was.codes[2] != codes[2]) {
        if (dr.head != 0) [[likely]] change_number(s, first + 2 * text_cols, room, dr);
        else write_table_number(s, row + 2, col, texts.azimuth, texts.azimuth_glyphs, codes[2]);
    }
    move_level_bar(t, s, k, codes[4] - 64);
    const int state = codes[3] - 64;
    if (state < 1 || state > 6) return;
    t.sat_state_colour = state_colours[state];
    if (was.codes[3] == codes[3]) return;
    const size_t cell = first + 4 * text_cols;
    std::memcpy(&s.px[cell], texts.states[static_cast<size_t>(state)].data(), 6 * sizeof(uint64_t));
    const uint32_t* const watchers = &s.cell_watchers[cell];
    s.touched |= watchers[0] | watchers[1] | watchers[2] | watchers[3] | watchers[4] | watchers[5];
    s.changes += 6;
}

// Whether all that drawing channel k's block for these codes draws stays on its half of the
// table and rows: its numbers and its bar (the old bar, which it clears, is the caller's). The left half is columns 67 to 73 (pixels 528 to
// 583), the right one from column 74 (pixel 584) on; the right-hand numbers stop at the
// screen edge.
bool bar_at_home(int k, int level) { return k > 4 ? level >= -1 : level >= 0 && level <= 27; }
bool on_own_half(int k, const ChannelCodes& codes, int sky_id) {
    if (!bar_at_home(k, codes[4] - 64)) return false;
    if (k > 4) return true;
    const std::array<uint8_t, 256>& fits = table_texts().left_fits;
    return (sky_id != 0 || (fits[codes[0]] & 1) != 0) && (fits[codes[1]] & 2) != 0 && (fits[codes[2]] & 4) != 0;
}
// The table drawn plainly: every block of every channel, each number made by its format, and
// in the sky view each satellite's mark and the DOP line after its block.
[[gnu::cold, gnu::noinline]] void plain_satellites(Program& p) {
    SatelliteState& t = p.sat;
    t.table_home = t.sky_marks_kept = false;
    Screen& s = p.con.screen;
    const bool sky = t.sky_view_on == 1;
    // A record with every satellite draws its sky whole on each pass.
    const bool whole_sky = sky && p.rec.has_sky;
    if (sky && (t.sky_redraw == 1 || whole_sky)) {
        draw_sky_frame(p);
        t.sky_redraw = 0;
    }
    key_suspend(p, 8);
    for (int k = 1; k <= 8; ++k) {
        std::string& group = p.rec.field[11 + k];
        const int row = block_row(k), col = block_col(k);
        // A number too wide for its field stops at the screen edge.
        const auto number = [&](int at_row, int at_col, const char* format, int value) {
            place_cursor(s, at_row, at_col);
            write_text(s, format_fields(format, {value}).substr(0, static_cast<size_t>(text_cols - at_col + 1)));
        };
        const int sky_id = channel_sky_id(p.rec, k);
        if (sky_id == 0) number(row, col + 1, "SV###", table_satellite(group_code(group, 1)));
        else write_satellite_line(p, k, 0, sky_id);
        if (group.empty()) group = "AAAAA";
        const int state = group_code(group, 4) - 64;
        number(row + 1, col, "EV####", table_elevation(group_code(group, 2)));
        number(row + 2, col, "DR####", table_azimuth(group_code(group, 3)));
        draw_level_bar(p, k);
        if (state >= 1 && state <= 6) {
            place_cursor(s, row + 4, col);
            write_text(s, state_words[state]);
            t.sat_state_colour = state_colours[state];
        }
        if (sky && !whole_sky) plot_sky_satellite(p, k);
    }
    if (whole_sky) {
        plot_whole_sky(p);
        write_dop_line(p);
    }
}

// The bar drawn plainly: the old one erased, the new one drawn.
[[gnu::cold, gnu::noinline]] void plain_level_bar(Program& p, int k) {
    Screen& s = p.con.screen;
    SatelliteState& t = p.sat;
    if (t.sat_level[k] != 0 && t.sat_bar_x1[k] != 0)
        fill_box(s, t.sat_bar_x1[k], t.sat_bar_y1[k], t.sat_bar_x2[k], t.sat_bar_y2[k], 0);
    t.sat_level[k] = static_cast<int16_t>(group_code(p.rec.field[11 + k], 5) - 64);
    if (t.sat_level[k] == 0) return;
    const int r = k <= 4 ? k : k - 4, x1 = k <= 4 ? 528 : 586;
    set_bar_state(t, k, x1, 40 * r + 25, x1 + 2 * t.sat_level[k], 40 * r + 30);
    fill_box(s, t.sat_bar_x1[k], t.sat_bar_y1[k], t.sat_bar_x2[k], t.sat_bar_y2[k], 15);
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

// Channels k and k + 4 share their rows; blocks of other rows never meet. When nothing has
// drawn over the table since the last pass and every block of that pass and of this one stays
// on its own half (no number running into the other column, no bar leaving its box's row
// within its half), each block shows what the last pass drew of it: only the lines whose codes
// differ are drawn again. The bars it clears count: a bar the last pass drew off its half may
// have wiped part of another. Otherwise every block is drawn whole, in order.
void show_satellites(Program& p) {
    if (p.rec.field[12].empty()) return;
    if (p.setup.plain_drawing) [[unlikely]]
        return plain_satellites(p);
    SatelliteState& t = p.sat;
    Screen& s = p.con.screen;
    const bool sky = t.sky_view_on == 1;
    // A record with every satellite draws its sky whole on each pass (sky_all.cpp).
    const bool whole_sky = sky && p.rec.has_sky;
    key_suspend(p, 8);
    std::array<ChannelCodes, 9> codes;
    std::array<int, 9> ids{};
    bool changed = false;  // a group differs from the one its block shows
    for (size_t k = 1; k <= 8; ++k) {
        ids[k] = channel_sky_id(p.rec, static_cast<int>(k));
        std::string& group = p.rec.field[11 + k];
        ChannelCodes& c = codes[k];
        if (group.size() >= 5) {
            std::memcpy(c.data(), group.data(), 5);
        } else {
            // The substitute goes into the record itself, so that the bar and the sky view read it too.
            if (group.empty()) group = "AAAAA";
            for (int i = 1; i <= 5; ++i) c[static_cast<size_t>(i - 1)] = static_cast<uint8_t>(group_code(group, i));
        }
        changed = changed || t.shown[k].sky_id != ids[k] || t.shown[k].codes != c;
    }
    const bool kept = watch_untouched(s, t.table_watch) && t.table_home;
    // The groups of a pass that stayed home, with the bars it left, stay home.
    if (!changed && kept) {
        if (!sky) {
            // The whole table stays as the last pass left it, its watch settled on the same box.
            s.row = t.table_end_row, s.col = t.table_end_col;
            t.sat_state_colour = t.table_end_colour;
            return;
        }
        if (!whole_sky && keep_sky_marks(p)) return;
    }
    bool home = true;  // every block of this pass stays on its own half, the bars it clears too
    for (int k = 1; k <= 8; ++k)
        home = home && on_own_half(k, codes[static_cast<size_t>(k)], ids[static_cast<size_t>(k)]) && bar_at_home(k, t.sat_level[k]);
    bool sky_known = sky && sky_frame_known(p);
    const int16_t first_colour = t.sat_state_colour;
    // With no redraw of the frame and no bar on the interior, the last pass's marks are there.
    t.sky_marks_over = sky && !whole_sky && t.sky_marks_kept && sky_known && t.sky_redraw == 0 && home && t.table_home;
    t.sky_marks_kept = false;
    if (sky && (t.sky_redraw == 1 || whole_sky)) {
        redraw_sky_frame(p);
        t.sky_redraw = 0;
        sky_known = true;  // put back or drawn whole
    }
    const bool over_last = kept && home;
    if (over_last && t.bar_columns.empty()) make_bar_columns(t);
    const bool marks = sky && !whole_sky;
    if (over_last && marks) {
        // Nothing of the table reaches the interior: the marks can follow the whole table.
        std::array<int16_t, 9> colours;
        for (size_t k = 1; k <= 8; ++k) {
            change_channel(p, static_cast<int>(k), t.shown[k], codes[k], ids[k]);
            t.shown[k] = {codes[k], ids[k]};
            colours[k] = t.sat_state_colour;
        }
        plot_sky_marks(p, codes, colours);
    } else {
        if (marks) prepare_sky_marks(p);
        for (int k = 1; k <= 8; ++k) {
            const size_t i = static_cast<size_t>(k);
            if (over_last)
                change_channel(p, k, t.shown[i], codes[i], ids[i]);
            else
                show_channel(p, k, codes[i], ids[i]);
            t.shown[i] = {codes[i], ids[i]};
            if (marks) plot_sky_marks_of(p, k, codes[i][1], codes[i][2]);
        }
    }
    t.sky_marks_over = false;
    if (over_last) {
        // Where drawing the last block whole leaves the cursor.
        const int state = codes[8][3] - 64, col = block_col(8);
        if (state >= 1 && state <= 6)
            s.row = block_row(8) + 4, s.col = col + 6;
        else
            s.row = block_row(8) + 2, s.col = col + static_cast<int>(std::min(table_texts().azimuth[codes[8][2]].size(), size_t{7}));
    }
    t.table_end_row = s.row, t.table_end_col = s.col;
    t.table_end_colour = t.sat_state_colour;
    t.table_home = home;
    if (sky) {
        if (whole_sky) plot_whole_sky(p);
        write_dop_line(p);
        if (sky_known) {
            settle_sky_view(p);
            // The marks and the DOP line stay on the screen as drawn while the view's watch
            // stays untouched.
            if (!whole_sky) note_sky_marks(p, first_colour);
        }
    }
    settle_watch(s, own_watch(s, t.table_watch), 528, 40, screen_w - 1, screen_h - 1);
}

void draw_level_bar(Program& p, int k) {
    if (k < 1 || k > 8) return;
    if (p.setup.plain_drawing) [[unlikely]]
        return plain_level_bar(p, k);
    Screen& s = p.con.screen;
    SatelliteState& t = p.sat;
    t.table_home = false;
    // The old bar goes; a level of 0 drew none. A bar with a level below 0 runs to the left of
    // its start: the box is the same either way.
    const int old_level = t.sat_level[k];
    const bool old_bar = old_level != 0 && t.sat_bar_x1[k] != 0;
    const int old_x1 = t.sat_bar_x1[k], old_y1 = t.sat_bar_y1[k], old_x2 = t.sat_bar_x2[k], old_y2 = t.sat_bar_y2[k];
    // A code is one byte, so the level (-64 to 191) and every coordinate below fit 16 bits
    // as they are, and level * 52 / 26 is exactly 2 * level: nothing to round or saturate.
    const int16_t level = static_cast<int16_t>(group_code(p.rec.field[11 + k], 5) - 64);
    t.sat_level[k] = level;
    const int r = k <= 4 ? k : k - 4;
    const int x1 = k <= 4 ? 528 : 586, y1 = 40 * r + 25, y2 = 40 * r + 30;
    // Two pixels per level step; a level past "Z" runs beyond the box and the screen clips it.
    const int x2 = x1 + 2 * level;
    const int lo = std::min(x1, x2), hi = std::max(x1, x2);
    const int old_lo = std::min(old_x1, old_x2), old_hi = std::max(old_x1, old_x2);
    if (old_bar && old_lo <= sky_interior_x2) note_sky_drawn(p, old_lo, std::min(old_y1, old_y2), old_hi, std::max(old_y1, old_y2));
    if (level != 0 && lo <= sky_interior_x2) note_sky_drawn(p, lo, y1, hi, y2);
    const bool whole_screen = s.area_x1 == 0 && s.area_y1 == 0 && s.area_x2 == screen_w - 1 && s.area_y2 == screen_h - 1;
    if (whole_screen && (y1 >> 3) == (y2 >> 3) &&
        (!old_bar || (old_x1 == x1 && old_y1 == y1 && old_y2 == y2 && old_x2 == x1 + 2 * old_level))) {
        // The old bar (if any) and the new one (if any) from the same start on the same pixel
        // rows of one cell row: in one pass over the cells of both, each cell loses the old
        // bar's pixels and takes the new one's. The same pixels as clearing and then filling.
        constexpr uint64_t every_row = 0x0101010101010101u;
        const uint64_t rows = (((y2 & 7) == 7 ? ~uint64_t{0} : (uint64_t{1} << (8 * ((y2 & 7) + 1))) - 1)) &
                              ~((uint64_t{1} << (8 * (y1 & 7))) - 1);
        const uint8_t* const old_cells = old_bar ? bar_columns(t, x1, old_level) : nullptr;
        const uint8_t* const new_cells = level != 0 ? bar_columns(t, x1, level) : nullptr;
        const int from = std::max(std::min(old_bar ? old_lo : lo, level != 0 ? lo : old_lo), 0) >> 3;
        const int to = std::min(std::max(old_bar ? old_hi : hi, level != 0 ? hi : old_hi), screen_w - 1) >> 3;
        const int row = (y1 >> 3) + 1;
        for (int c = from; c <= to && (old_bar || level != 0); ++c) {
            const uint8_t was = old_cells ? old_cells[c] : 0, now = new_cells ? new_cells[c] : 0;
            const uint64_t gone = was * every_row & rows, lit = now * every_row & rows;
            put_cell_bits(s, row, c + 1, lit, gone | lit);
        }
        if (level != 0) set_bar_state(t, k, x1, y1, x2, y2);
        return;
    }
    if (old_bar) fill_box(s, old_x1, old_y1, old_x2, old_y2, 0);
    if (level == 0) return;
    set_bar_state(t, k, x1, y1, x2, y2);
    fill_box(s, x1, y1, x2, y2, 15);
}

}  // namespace gv
