// The sky view: the satellites in use at their azimuth and elevation inside the plot frame,
// with the dilution-of-precision line below it. F8 swaps it with the track plot.
//
// The frame is drawn once when the view opens. After that the view keeps the frame's
// picture of the plot interior and the cells drawn over since (marks, bars running left, the
// DOP line); as long as nothing else has drawn on the interior (its watch), a redraw of the
// frame only gives those cells the frame's pixels back, which is the same picture.
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>

#include "machine/numbers.h"
#include "machine/screen.h"
#include "program/keys.h"
#include "plot/plot.h"
#include "satellites/satellites.h"

namespace gv {

namespace {

// The plot interior: while the sky view draws, graphics are relative to its top-left corner.
constexpr int area_x1 = 56, area_y1 = 25, area_x2 = 462, area_y2 = 198;
// Where the DOP line stands.
constexpr int dop_row = 23, dop_col = 42;
// The mark of a satellite in use: a circle of radius 10 (about 4 pixels high).
constexpr int mark_radius = 10;
// A kept mark place is its x and y as 16 bits each, flipped by this so that no place is 0,
// which stands for a place not worked out yet (a mark lies well inside the interior).
constexpr uint32_t place_made = 0x80008000u;

using Sat = SatelliteState;

// Whatever way a drawing step is left, the rest of the program draws on the whole screen.
struct WholeScreenOnExit {
    Screen& s;
    ~WholeScreenOnExit() { set_drawing_area(s, 0, 0, screen_w - 1, screen_h - 1); }
};

// The letter of a group character (a missing one counts as "A").
inline char group_letter(const std::string& group, size_t i) { return i <= group.size() ? group[i - 1] : 'A'; }

// Remembers the letter a channel showed last, as a one-character text; a change means the
// picture is stale.
inline void note_letter(Program& p, std::string& previous, char letter) {
    if (previous.size() == 1 && previous[0] == letter) return;
    if (previous.size() == 1)
        previous[0] = letter;  // in place: the letters change on most passes of a moving receiver
    else
        previous.assign(1, letter);
    p.sat.sky_redraw = 1;
}

// The pixels of cell (row0, col0) (0-based) that lie on the plot interior.
uint64_t interior_mask(int row0, int col0) {
    if (row0 > area_y1 >> 3 && row0 < area_y2 >> 3 && col0 >= area_x1 >> 3 && col0 < area_x2 >> 3) return ~uint64_t{0};
    const int y1 = std::max(area_y1 - 8 * row0, 0), y2 = std::min(area_y2 - 8 * row0, 7);
    const int x1 = std::max(area_x1 - 8 * col0, 0), x2 = std::min(area_x2 - 8 * col0, 7);
    if (y1 > y2 || x1 > x2) return 0;
    const uint64_t columns = (0xFFu >> x1) & (0xFFu << (7 - x2)) & 0xFFu;
    const uint64_t rows = (y2 == 7 ? ~uint64_t{0} : (uint64_t{1} << (8 * (y2 + 1))) - 1) & ~((uint64_t{1} << (8 * y1)) - 1);
    return columns * 0x0101010101010101u & rows;
}

// The view draws the same few azimuths and elevations over and over: their sines and
// cosines are worked out once per letter, exactly as place_sky_mark works them out.
void make_sky_angles(Program& p) {
    Sat& t = p.sat;
    if (t.sky_angles_made && t.sky_factor == p.fix.degree_factor) return;
    t.sky_places.assign(256 * 256, 0);
    for (int c = 0; c < 256; ++c) {
        const int azimuth = c >= 'a' ? 1320 - 10 * c : 10 * c - 650;
        const int elevation = (c - (c >= 'a' ? 32 : 0)) * 10 - 650;
        const float az = static_cast<float>(azimuth) * p.fix.degree_factor;
        const float el = static_cast<float>(elevation) * p.fix.degree_factor;
        t.sky_sin_az[static_cast<size_t>(c)] = std::sin(az);
        t.sky_cos_az[static_cast<size_t>(c)] = std::cos(az);
        t.sky_ground[static_cast<size_t>(c)] = std::cos(el);
    }
    t.sky_factor = p.fix.degree_factor;
    t.sky_angles_made = true;
}

// The mark's cells for a centre at (px, py) within its cell, drawn once by the circle
// rasteriser itself on a screen of its own.
const Sat::MarkStamp& mark_stamp(Sat& t, int px, int py) {
    Sat::MarkStamp& m = t.mark_stamps[static_cast<size_t>(py * 8 + px)];
    if (m.made) return m;
    auto scratch = std::make_unique<Screen>();
    constexpr int centre_cell = 5;
    draw_circle(*scratch, centre_cell * 8 + px, centre_cell * 8 + py, mark_radius, 15);
    m.count = 0;
    for (int r = 0; r <= 2 * centre_cell; ++r)
        for (int c = 0; c <= 2 * centre_cell; ++c) {
            const uint64_t bits = scratch->px[static_cast<size_t>(r * text_cols + c)];
            if (bits == 0) continue;
            if (m.count == static_cast<int>(m.cells.size())) {
                m.count = -1;  // does not fit: drawn as a circle every time
                m.made = true;
                return m;
            }
            const int dx = c - centre_cell, dy = r - centre_cell;
            m.cells[static_cast<size_t>(m.count++)] = {static_cast<int8_t>(dx), static_cast<int8_t>(dy),
                                                       static_cast<int16_t>(dy * text_cols + dx), bits};
            m.row_columns[static_cast<size_t>(r)] = static_cast<uint16_t>(m.row_columns[static_cast<size_t>(r)] | 1u << c);
            if (m.dy_last < m.dy_first) m.dy_first = dy;
            m.dy_last = dy;
        }
    m.made = true;
    return m;
}

void note_sky_cell(Sat& t, int row0, int col0) {
    const int r = row0 - Sat::sky_first_row, c = col0 - Sat::sky_first_col;
    if (r < 0 || r >= Sat::sky_rows || c < 0 || c >= Sat::sky_cols) return;
    t.sky_drawn[static_cast<size_t>(r)] |= uint64_t{1} << c;
    t.sky_drawn_rows |= uint32_t{1} << r;
}

// A satellite's mark, centred at (sky_x, sky_y) of the interior.
void draw_mark(Program& p) {
    Screen& s = p.con.screen;
    Sat& t = p.sat;
    const int x = area_x1 + t.sky_x, y = area_y1 + t.sky_y;
    // Well inside the interior, the circle is not clipped: its kept cells are its pixels.
    if (x - 2 * mark_radius >= area_x1 && x + 2 * mark_radius <= area_x2 && y - mark_radius >= area_y1 &&
        y + mark_radius <= area_y2) {
        const Sat::MarkStamp& m = mark_stamp(t, x & 7, y & 7);
        if (m.count >= 0) {
            // Its cells lie on the grid and on the kept interior.
            const int row0 = y >> 3, col0 = x >> 3;
            const size_t centre = static_cast<size_t>(row0 * text_cols + col0);
            uint32_t touched = 0;
            for (int i = 0; i < m.count; ++i) {
                const Sat::MarkCell& c = m.cells[static_cast<size_t>(i)];
                const size_t cell = centre + static_cast<size_t>(static_cast<ptrdiff_t>(c.at));
                s.px[cell] |= c.bits;
                touched |= s.cell_watchers[cell];
            }
            s.touched |= touched;
            for (int dy = m.dy_first; dy <= m.dy_last; ++dy) {
                const int r = row0 + dy - Sat::sky_first_row;
                const uint64_t columns = m.row_columns[static_cast<size_t>(dy + 5)];
                t.sky_drawn[static_cast<size_t>(r)] |= columns << (col0 - Sat::sky_first_col) >> 5;
                t.sky_drawn_rows |= uint32_t{1} << r;
            }
            s.changes += static_cast<uint64_t>(m.count);
            return;
        }
    }
    set_drawing_area(s, area_x1, area_y1, area_x2, area_y2);
    WholeScreenOnExit whole{s};
    draw_circle(s, t.sky_x, t.sky_y, mark_radius, 15);
    note_sky_drawn(p, x - 2 * mark_radius, y - 2 * mark_radius, x + 2 * mark_radius, y + 2 * mark_radius);
}

// The frame's picture of the interior, just drawn, is kept; nothing is drawn over it yet.
void keep_sky_frame(Program& p) {
    Screen& s = p.con.screen;
    Sat& t = p.sat;
    for (int r = 0; r < Sat::sky_rows; ++r)
        for (int c = 0; c < Sat::sky_cols; ++c) {
            const int row0 = Sat::sky_first_row + r, col0 = Sat::sky_first_col + c;
            t.sky_frame[static_cast<size_t>(r * Sat::sky_cols + c)] =
                s.px[static_cast<size_t>(row0 * text_cols + col0)] & interior_mask(row0, col0);
        }
    t.sky_drawn.fill(0);
    t.sky_drawn_rows = 0;
    t.sky_frame_kept = true;
    settle_sky_view(p);
}

}  // namespace

void draw_sky_frame(Program& p) {
    // The frame's picture is kept only when drawn as a redraw would draw it, on the whole screen.
    const Screen& whole_screen = p.con.screen;
    const bool keep = whole_screen.area_x1 == 0 && whole_screen.area_y1 == 0 && whole_screen.area_x2 == screen_w - 1 &&
                      whole_screen.area_y2 == screen_h - 1;
    {
        Screen& s = p.con.screen;
        fill_box(s, area_x1, area_y1, area_x2, area_y2, 0);
        set_drawing_area(s, area_x1, area_y1, area_x2, area_y2);
        WholeScreenOnExit whole{s};
        place_cursor(s, 5, 10);
        write_line(s, "Satellite Position");
        place_cursor(s, 7, 30);
        write_text(s, "North");
        place_cursor(s, 20, 30);
        write_text(s, "South");
        place_cursor(s, 13, 15);
        write_text(s, "West");
        place_cursor(s, 13, 47);
        write_text(s, "East");
        // Circles take the display's default aspect, so the horizon is about 42 pixels high.
        draw_circle(s, 200, 80, 100, 3);
        draw_circle(s, 200, 80, 5, 3);
        draw_line(s, 200, 30, 200, 130, 3);
        draw_line(s, 80, 80, 320, 80, 3);
        // Elevation rings at 30 and 60 degrees, radius 100 times the cosine in single precision.
        draw_circle(s, 200, 80, 100.0f * p.fix.cos_30, 3);
        draw_circle(s, 200, 80, 100.0f * p.fix.cos_60, 3);
    }
    p.sat.sky_marks_kept = p.sat.sky_dop_frame_back = false;
    if (keep && !p.setup.plain_drawing) {
        keep_sky_frame(p);
    } else {
        p.sat.sky_frame_kept = false;
        drop_watch(p.con.screen, p.sat.sky_watch);
    }
}

bool sky_frame_known(Program& p) { return p.sat.sky_frame_kept && watch_untouched(p.con.screen, p.sat.sky_watch); }

void redraw_sky_frame(Program& p) {
    Screen& s = p.con.screen;
    Sat& t = p.sat;
    if (!sky_frame_known(p)) return draw_sky_frame(p);
    // The kept cells lie on the grid; the interior's edge rows and columns are part cells.
    uint32_t touched = 0;
    for (uint32_t rows = t.sky_drawn_rows; rows != 0; rows &= rows - 1) {
        const int r = std::countr_zero(rows);
        const int row0 = Sat::sky_first_row + r;
        for (uint64_t bits = t.sky_drawn[static_cast<size_t>(r)]; bits != 0; bits &= bits - 1) {
            const int c = std::countr_zero(bits);
            const int col0 = Sat::sky_first_col + c;
            const size_t cell = static_cast<size_t>(row0 * text_cols + col0);
            const uint64_t mask = interior_mask(row0, col0);
            s.px[cell] = (s.px[cell] & ~mask) | (t.sky_frame[static_cast<size_t>(r * Sat::sky_cols + c)] & mask);
            touched |= s.cell_watchers[cell];
            ++s.changes;
        }
        t.sky_drawn[static_cast<size_t>(r)] = 0;
    }
    s.touched |= touched;
    t.sky_drawn_rows = 0;
    t.sky_dop_frame_back = true;
    // Where the frame's last word leaves the cursor.
    place_cursor(s, 13, 51);
}

void note_sky_drawn(Program& p, int x1, int y1, int x2, int y2) {
    x1 = std::max(x1, area_x1), y1 = std::max(y1, area_y1);
    x2 = std::min(x2, area_x2), y2 = std::min(y2, area_y2);
    for (int row0 = y1 >> 3; row0 <= y2 >> 3 && y1 <= y2; ++row0)
        for (int col0 = x1 >> 3; col0 <= x2 >> 3; ++col0) note_sky_cell(p.sat, row0, col0);
}

void settle_sky_view(Program& p) {
    Screen& s = p.con.screen;
    settle_watch(s, own_watch(s, p.sat.sky_watch), area_x1, area_y1, area_x2, area_y2);
}

// Angles go into the sine and cosine in single precision, as everywhere in the program;
// 41.7 is the vertical radius of the horizon circle as the default aspect draws it.
void place_sky_mark(Program& p, int azimuth, int elevation) {
    const float az = static_cast<float>(azimuth) * p.fix.degree_factor;
    const float el = static_cast<float>(elevation) * p.fix.degree_factor;
    const float ground = std::cos(el);
    p.sat.sky_x = sat16(round_int(std::sin(az) * ground * 100.0f + 200.0f));
    p.sat.sky_y = sat16(round_int(80.0f - std::cos(az) * ground * 41.7f));
}

namespace {

// Channel k's mark from its elevation and azimuth letters, the letters' angles made.
// The colour is the one the channel's state line left.
[[gnu::always_inline]] inline void plot_mark_of(Program& p, int k, unsigned char e, unsigned char a, int16_t colour) {
    Sat& t = p.sat;
    note_letter(p, t.sky_prev_az[k], static_cast<char>(a));
    note_letter(p, t.sky_prev_el[k], static_cast<char>(e));
    const size_t ca = a, ce = e;
    uint32_t& place = t.sky_places[ca * 256 + ce];
    if (place == 0) {
        // As place_sky_mark, with the letters' sines and cosines.
        const float ground = t.sky_ground[ce];
        const int16_t x = sat16(round_int(t.sky_sin_az[ca] * ground * 100.0f + 200.0f));
        const int16_t y = sat16(round_int(80.0f - t.sky_cos_az[ca] * ground * 41.7f));
        place = (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16 | static_cast<uint16_t>(y)) ^ place_made;
    }
    const uint32_t xy = place ^ place_made;
    t.sky_x = static_cast<int16_t>(static_cast<uint16_t>(xy >> 16));
    t.sky_y = static_cast<int16_t>(static_cast<uint16_t>(xy & 0xFFFFu));
    // Only a satellite the receiver uses gets a mark. One the last pass drew at the same
    // place is there still while the pass draws over the last one's marks (they lie well
    // above the DOP line, the one thing drawn over them).
    if (colour == 15) {
        const bool there = t.sky_marks_over && t.sky_marks_at[static_cast<size_t>(k)] == place &&
                           area_y1 + t.sky_y + mark_radius < (dop_row - 1) * 8;
        if (!there) draw_mark(p);
        t.sky_marks_at[static_cast<size_t>(k)] = place;
    } else {
        t.sky_marks_at[static_cast<size_t>(k)] = 0;
    }
}

// A mark leaves the whole screen to draw on, whatever the area was before it.
void whole_screen_after_mark(Screen& s) {
    if (s.area_x1 != 0 || s.area_y1 != 0 || s.area_x2 != screen_w - 1 || s.area_y2 != screen_h - 1)
        set_drawing_area(s, 0, 0, screen_w - 1, screen_h - 1);
}

}  // namespace

void plot_sky_mark(Program& p, int k) {
    if (k < 1 || k > 8) return;
    const std::string& group = p.rec.field[11 + k];
    // The sky reads the letters its own way: a lower-case azimuth letter counts back from
    // 350 degrees, and a lower-case elevation letter is the same as its upper-case one.
    const char a = group_letter(group, 3), e = group_letter(group, 2);
    make_sky_angles(p);
    plot_mark_of(p, k, static_cast<unsigned char>(e), static_cast<unsigned char>(a), p.sat.sat_state_colour);
    whole_screen_after_mark(p.con.screen);
}

void prepare_sky_marks(Program& p) { make_sky_angles(p); }

void plot_sky_marks_of(Program& p, int k, unsigned char elevation, unsigned char azimuth) {
    plot_mark_of(p, k, elevation, azimuth, p.sat.sat_state_colour);
    whole_screen_after_mark(p.con.screen);
}

void plot_sky_marks(Program& p, const std::array<std::array<uint8_t, 5>, 9>& codes, const std::array<int16_t, 9>& colours) {
    make_sky_angles(p);
    // A mark draws on the cells themselves or, as a circle, under an area of its own that it
    // leaves as the whole screen: the area before it counts for none of them.
    for (size_t k = 1; k <= 8; ++k) plot_mark_of(p, static_cast<int>(k), codes[k][1], codes[k][2], colours[k]);
    whole_screen_after_mark(p.con.screen);
}

namespace {

// Three satellites make a two-dimensional fix (HDOP), four a three-dimensional one (PDOP);
// any other count shows HDOP, and a class letter outside "A" to "Q" shows the last class.
// The number of characters written. Inlined into both of its callers, as it was into the one.
[[gnu::always_inline]] inline int choose_dop_label(Program& p) {
    int label = p.fix.sats_used - 2;
    if (p.fix.dop_index > 17 || p.fix.dop_index < 1) p.fix.dop_index = 17;
    if (label != 1 && label != 2) label = 1;
    p.sat.dop_label_index = static_cast<int16_t>(label);
    return label;
}
[[gnu::always_inline]] inline int write_dop_text(Program& p) {
    Screen& s = p.con.screen;
    const int label = choose_dop_label(p);
    place_cursor(s, dop_row, dop_col);
    const std::string& name = label == 2 ? p.fix.pdop_label : p.fix.hdop_label;
    const std::string& value = p.fix.dop_texts[static_cast<size_t>(p.fix.dop_index)];
    write_text(s, name);
    write_line(s, value);
    return static_cast<int>(name.size() + value.size());
}

// A satellite drawn plainly: its place worked out from its letters, its mark drawn as a
// circle in the plot interior, then the DOP line.
[[gnu::cold, gnu::noinline]] void plain_sky_satellite(Program& p, int k) {
    Sat& t = p.sat;
    Screen& s = p.con.screen;
    const std::string& group = p.rec.field[11 + k];
    const char a = group_letter(group, 3);
    note_letter(p, t.sky_prev_az[k], a);
    const char e = group_letter(group, 2);
    note_letter(p, t.sky_prev_el[k], e);
    const int ca = static_cast<unsigned char>(a), ce = static_cast<unsigned char>(e);
    place_sky_mark(p, ca >= 'a' ? 1320 - 10 * ca : 10 * ca - 650, (ce - (ce >= 'a' ? 32 : 0)) * 10 - 650);
    {
        set_drawing_area(s, area_x1, area_y1, area_x2, area_y2);
        WholeScreenOnExit whole{s};
        if (t.sat_state_colour == 15) draw_circle(s, t.sky_x, t.sky_y, mark_radius, 15);
    }
    write_dop_text(p);
}

}  // namespace

// The line is written on every pass over the cells the last one wrote, so the frame under
// them is not put back first: only the cells of a longer line that a shorter one leaves get
// the frame back, at once when the frame has been put back since the last line (as drawing
// it whole would have cleared them), else at the next redraw.
void write_dop_line(Program& p) {
    Sat& t = p.sat;
    const int n = write_dop_text(p);
    const int last = t.sky_dop_length;
    const bool frame_back = t.sky_dop_frame_back;
    t.sky_dop_length = n, t.sky_dop_frame_back = false;
    constexpr int in_frame = Sat::sky_first_col + Sat::sky_cols - (dop_col - 1);  // cells on the kept frame
    if (n == last && n <= in_frame) return;
    if (n < last && last <= in_frame) {
        const int row0 = dop_row - 1, r = row0 - Sat::sky_first_row;
        for (int col0 = dop_col - 1 + n; col0 < dop_col - 1 + last; ++col0) {
            if (!frame_back) {
                note_sky_cell(t, row0, col0);
                continue;
            }
            const uint64_t frame = t.sky_frame[static_cast<size_t>(r * Sat::sky_cols + col0 - Sat::sky_first_col)];
            put_cell_bits(p.con.screen, row0 + 1, col0 + 1, frame, interior_mask(row0, col0));
        }
        return;
    }
    // A line longer than the last or off the kept frame: its cells are noted as drawn over.
    const int cells = std::max(n, last);
    if (cells <= 0) return;
    if (dop_col - 1 + cells <= text_cols)
        note_sky_drawn(p, (dop_col - 1) * 8, (dop_row - 1) * 8, (dop_col - 1 + cells) * 8 - 1, dop_row * 8 - 1);
    else
        note_sky_drawn(p, 0, 0, screen_w - 1, screen_h - 1);  // it ran on: all of it
}

void note_sky_marks(Program& p, int16_t first_colour) {
    Sat& t = p.sat;
    t.sky_marks_kept = true;
    t.sky_marks_colour = first_colour;
    t.sky_dop_label = t.dop_label_index;
    t.sky_dop_index = p.fix.dop_index;
    t.sky_end_row = p.con.screen.row, t.sky_end_col = p.con.screen.col;
}

bool keep_sky_marks(Program& p) {
    Sat& t = p.sat;
    if (!t.sky_marks_kept || t.sky_redraw != 0 || t.sat_state_colour != t.sky_marks_colour) return false;
    if (!t.sky_angles_made || t.sky_factor != p.fix.degree_factor || !sky_frame_known(p)) return false;
    // The choice is made as the DOP line makes it, whether or not the line is drawn again.
    if (choose_dop_label(p) != t.sky_dop_label || p.fix.dop_index != t.sky_dop_index) return false;
    p.con.screen.row = t.sky_end_row, p.con.screen.col = t.sky_end_col;
    t.sat_state_colour = t.table_end_colour;
    return true;
}

void plot_sky_satellite(Program& p, int k) {
    if (k < 1 || k > 8) return;
    if (p.setup.plain_drawing) return plain_sky_satellite(p, k);
    plot_sky_mark(p, k);
    write_dop_line(p);
}

void toggle_sky_view(Program& p) {
    Screen& s = p.con.screen;
    key_disable(p, 9);
    if (p.sat.sky_view_on != 0) {
        p.sat.sky_view_on = 0;
        // From pixel row 26: the sky view never draws on the interior's top row.
        clear_rect(s, 56, 26, 462, 198);
        draw_plot_grid(p);
        draw_reference_circle(p, p.plot.plot_origin_x, p.plot.plot_origin_y);
        p.plot.marker_shown = 0;
    } else {
        draw_sky_frame(p);
        p.sat.sky_view_on = 1;
        p.wp.waypoint_view_on = 0;
        p.plot.marker_shown = 0;
    }
}

}  // namespace gv
