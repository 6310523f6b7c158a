// The sky view of a record that carries every satellite (receiver/sky_line.h): each satellite
// above the horizon at its own azimuth and elevation, a shape for each system, filled when the
// fix uses it, and a legend with what each system has in use and in view. The old receiver's
// records keep the eight channels' circles.
#include <cmath>
#include <cstdio>
#include <string>

#include "machine/numbers.h"
#include "machine/screen.h"
#include "receiver/sky_line.h"
#include "satellites/satellites.h"

namespace gv {

namespace {

constexpr int area_x1 = 56, area_y1 = 25, area_x2 = 462, area_y2 = 198;
constexpr int legend_row = 14, legend_col = 48, counts_row = 22, counts_col = 9;

// Nine pixels across and five down: about as wide as high on the screen's tall pixels.
using Rows = std::array<const char*, 5>;
struct Shape {
    int system;
    Rows outline, filled;
};
// The orders of the legend and of the systems' numbers in the table.
constexpr Shape shapes[] = {
    {gnss_gps,  // a circle
     {"..#####..", ".#.....#.", "#.......#", ".#.....#.", "..#####.."},
     {"..#####..", ".#######.", "#########", ".#######.", "..#####.."}},
    {gnss_glonass,  // a square
     {"#########", "#.......#", "#.......#", "#.......#", "#########"},
     {"#########", "#########", "#########", "#########", "#########"}},
    {gnss_galileo,  // a diamond
     {"....#....", "..##.##..", "##.....##", "..##.##..", "....#...."},
     {"....#....", "..#####..", "#########", "..#####..", "....#...."}},
    {gnss_beidou,  // a triangle, point up
     {"....#....", "...#.#...", "..#...#..", ".#.....#.", "#########"},
     {"....#....", "...###...", "..#####..", ".#######.", "#########"}},
    {gnss_qzss,  // a triangle, point down
     {"#########", ".#.....#.", "..#...#..", "...#.#...", "....#...."},
     {"#########", ".#######.", "..#####..", "...###...", "....#...."}},
    {gnss_sbas,  // an hourglass
     {"#########", ".##...##.", "...#.#...", ".##...##.", "#########"},
     {"#########", ".#######.", "...###...", ".#######.", "#########"}},
    {gnss_navic,  // a cross
     {"##.....##", "..##.##..", "....#....", "..##.##..", "##.....##"},
     {"###...###", ".###.###.", "...###...", ".###.###.", "###...###"}},
};

const Shape* shape_of(int system) {
    for (const Shape& s : shapes)
        if (s.system == system) return &s;
    return nullptr;
}

// A shape centred on (x, y) of the interior. An open shape first clears what it covers, so
// that a ring or an axis under it does not make it look filled.
void draw_shape(Program& p, const Shape& shape, bool filled, int x, int y) {
    Screen& s = p.con.screen;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 9; ++c) {
            const bool in = shape.filled[static_cast<size_t>(r)][c] == '#';
            const bool lit = (filled ? shape.filled : shape.outline)[static_cast<size_t>(r)][c] == '#';
            if (in) set_pixel(s, x - 4 + c, y - 2 + r, lit ? 15 : 0);
        }
    note_sky_drawn(p, area_x1 + x - 4, area_y1 + y - 2, area_x1 + x + 4, area_y1 + y + 2);
}

void write_noted(Program& p, int row, int col, const std::string& text) {
    Screen& s = p.con.screen;
    place_cursor(s, row, col);
    write_text(s, text);
    note_sky_drawn(p, (col - 1) * 8, (row - 1) * 8, (col - 1 + static_cast<int>(text.size())) * 8 - 1, row * 8 - 1);
}

std::string counted(int used, int seen) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d/%d", std::min(used, 99), std::min(seen, 99));
    return buf;
}

}  // namespace

void sky_counts(const std::vector<SkySatellite>& sky, int system, int& used, int& seen) {
    used = seen = 0;
    for (const SkySatellite& sat : sky)
        if (system < 0 || sat.system == system) ++seen, used += sat.used ? 1 : 0;
}

void plot_whole_sky(Program& p) {
    Screen& s = p.con.screen;
    const std::vector<SkySatellite>& sky = p.rec.sky;
    {
        set_drawing_area(s, area_x1, area_y1, area_x2, area_y2);
        // The satellites in use come first: drawn last, they lie on top.
        for (size_t k = sky.size(); k-- > 0;) {
            const SkySatellite& sat = sky[k];
            const Shape* shape = shape_of(sat.system);
            if (!shape || sat.elevation_deg < 0 || sat.elevation_deg > 90 || sat.azimuth_deg < 0) continue;
            place_sky_mark(p, sat.azimuth_deg, sat.elevation_deg);
            draw_shape(p, *shape, sat.used, p.sat.sky_x, p.sat.sky_y);
        }
        set_drawing_area(s, 0, 0, screen_w - 1, screen_h - 1);
    }
    // The legend: each system in view, its shape filled, what of it is in use and in view.
    int row = legend_row;
    write_noted(p, row++, legend_col + 1, "used/seen");
    for (const Shape& shape : shapes) {
        int used, seen;
        sky_counts(sky, shape.system, used, seen);
        if (seen == 0) continue;
        set_drawing_area(s, area_x1, area_y1, area_x2, area_y2);
        draw_shape(p, shape, true, (legend_col - 1) * 8 + 4 - area_x1, (row - 1) * 8 + 4 - area_y1);
        set_drawing_area(s, 0, 0, screen_w - 1, screen_h - 1);
        write_noted(p, row++, legend_col + 2, std::string(sky_system_name(shape.system)) + " " + counted(used, seen));
    }
    int used, seen;
    sky_counts(sky, -1, used, seen);
    write_noted(p, counts_row, counts_col, "Seen " + std::to_string(seen) + " Used " + std::to_string(used));
    write_noted(p, counts_row + 1, counts_col, "filled: used");
}

}  // namespace gv
