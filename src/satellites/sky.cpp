// The sky view: the satellites in use at their azimuth and elevation inside the plot frame,
// with the dilution-of-precision line below it. F8 swaps it with the track plot.
#include <cmath>
#include <string>

#include "console/numbers.h"
#include "console/screen.h"
#include "program/keys.h"
#include "plot/plot.h"
#include "satellites/satellites.h"

namespace gv {

namespace {

// The plot interior: while the sky view draws, graphics are relative to its top-left corner.
constexpr int area_x1 = 56, area_y1 = 25, area_x2 = 462, area_y2 = 198;

// Whatever way a drawing step is left, the rest of the program draws on the whole screen.
struct WholeScreenOnExit {
    Screen& s;
    ~WholeScreenOnExit() { set_drawing_area(s, 0, 0, screen_w - 1, screen_h - 1); }
};

// The letter of a group character (a missing one counts as "A").
char group_letter(const std::string& group, int i) { return static_cast<char>(group_code(group, i)); }

// Remembers the letter a channel showed last, as a one-character text; a change means the
// picture is stale.
void note_letter(Program& p, std::string& previous, char letter) {
    if (previous.size() == 1 && previous[0] == letter) return;
    previous.assign(1, letter);
    p.sat.sky_redraw = 1;
}

}  // namespace

void draw_sky_frame(Program& p) {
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

// Angles go into the sine and cosine in single precision, as everywhere in the program;
// 41.7 is the vertical radius of the horizon circle as the default aspect draws it.
void place_sky_mark(Program& p, int azimuth, int elevation) {
    const float az = static_cast<float>(azimuth) * p.fix.degree_factor;
    const float el = static_cast<float>(elevation) * p.fix.degree_factor;
    const float ground = std::cos(el);
    p.sat.sky_x = sat16(round_int(std::sin(az) * ground * 100.0f + 200.0f));
    p.sat.sky_y = sat16(round_int(80.0f - std::cos(az) * ground * 41.7f));
}

void plot_sky_satellite(Program& p, int k) {
    if (k < 1 || k > 8) return;
    Screen& s = p.con.screen;
    {
        set_drawing_area(s, area_x1, area_y1, area_x2, area_y2);
        WholeScreenOnExit whole{s};
        const std::string& group = p.rec.field[11 + k];

        // The sky reads the letters its own way: a lower-case azimuth letter counts back from
        // 350 degrees, and a lower-case elevation letter is the same as its upper-case one.
        const char a = group_letter(group, 3);
        note_letter(p, p.sat.sky_prev_az[k], a);
        const int ca = static_cast<unsigned char>(a);
        const int azimuth = ca >= 'a' ? 1320 - 10 * ca : 10 * ca - 650;

        const char e = group_letter(group, 2);
        note_letter(p, p.sat.sky_prev_el[k], e);
        const int ce = static_cast<unsigned char>(e);
        const int elevation = (ce - (ce >= 'a' ? 32 : 0)) * 10 - 650;

        place_sky_mark(p, azimuth, elevation);
        // Only a satellite the receiver uses gets a mark.
        if (p.sat.sat_state_colour == 15) draw_circle(s, p.sat.sky_x, p.sat.sky_y, 10, 15);
    }

    // Three satellites make a two-dimensional fix (HDOP), four a three-dimensional one (PDOP);
    // any other count shows HDOP, and a class letter outside "A" to "Q" shows the last class.
    int label = p.fix.sats_used - 2;
    if (p.fix.dop_index > 17 || p.fix.dop_index < 1) p.fix.dop_index = 17;
    if (label != 1 && label != 2) label = 1;
    p.sat.dop_label_index = static_cast<int16_t>(label);
    place_cursor(s, 23, 42);
    write_text(s, label == 2 ? p.fix.pdop_label : p.fix.hdop_label);
    write_line(s, p.fix.dop_texts[static_cast<size_t>(p.fix.dop_index)]);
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
