// The waypoint information view: the entry list, and distance and direction to the
// selected waypoint drawn as a needle on a dial whose up direction is the heading.
#include <cmath>
#include <cstring>

#include "machine/console.h"
#include "machine/format.h"
#include "machine/numbers.h"
#include "machine/stamp.h"
#include "machine/text.h"
#include "program/hemisphere.h"
#include "program/keys.h"
#include "plot/plot.h"
#include "waypoints/waypoints.h"

namespace gv {

namespace {

constexpr int dial_x = 156, dial_y = 99;   // wp_dial_centre
constexpr int forward_mark_top = 55;

// The pieces of the update that the plain update (plain_update) takes as well are inlined
// (always_inline): a second caller would otherwise take them out of line, and the update would
// pay for calls on every record.

// The eight-character latitude layout: N3539123 reads N 35:39:12.3.
std::string latitude_text(const std::string& lat) {
    return chars(lat, 1, 1) + " " + chars(lat, 2, 2) + ":" + chars(lat, 4, 2) + ":" +
           chars(lat, 6, 2) + "." + chars(lat, 8, 1);
}

// The nine-character longitude layout: E13945123 reads E139:45:12.3.
[[gnu::always_inline]] inline std::string longitude_text(const std::string& lon) {
    return chars(lon, 1, 4) + ":" + chars(lon, 5, 2) + ":" + chars(lon, 7, 2) + "." +
           chars(lon, 9, 1);
}

// Arc seconds from degrees, minutes and tenths of seconds, decoded the same way as the
// receiver's position so that standing on a waypoint gives exactly zero distance.
float arc_seconds(const std::string& deg, const std::string& min, const std::string& tenths) {
    float sec = static_cast<float>(to_number(tenths) / 10);
    return static_cast<float>(to_number(deg) * 3600 + to_number(min) * 60 + sec);
}

constexpr const char* distance_format = " ###.## km";
constexpr const char* direction_format = "Direction= ###";

}  // namespace

// The distance line as distance_format lays it out, for a distance that fits the field; false
// for the rest. The format rounds the exact value to hundredths, a tie to the even neighbour:
// a single times 100 is exact in double, and round_int takes ties to even.
bool distance_line(float km, char (&out)[14]) {
    if (!(km >= 0)) return false;
    const double units = round_int(static_cast<double>(km) * 100);
    if (!(units <= 99999)) return false;
    const unsigned u = static_cast<unsigned>(units), whole = u / 100, cents = u % 100;
    std::memcpy(out, "   0.00 km", 10);
    out[3] = static_cast<char>('0' + whole % 10);
    if (whole >= 10) out[2] = static_cast<char>('0' + whole / 10 % 10);
    if (whole >= 100) out[1] = static_cast<char>('0' + whole / 100);
    out[5] = static_cast<char>('0' + cents / 10);
    out[6] = static_cast<char>('0' + cents % 10);
    return true;
}

// The direction line as direction_format lays it out, for a direction that fits; false for
// the rest. Whole degrees, a tie to the even one, as the format rounds.
bool direction_line(float degrees, char (&out)[14]) {
    if (!(degrees >= 0)) return false;
    const double units = round_int(static_cast<double>(degrees));
    if (!(units <= 999)) return false;
    const unsigned u = static_cast<unsigned>(units);
    std::memcpy(out, "Direction=   0", 14);
    out[13] = static_cast<char>('0' + u % 10);
    if (u >= 10) out[12] = static_cast<char>('0' + u / 10 % 10);
    if (u >= 100) out[11] = static_cast<char>('0' + u / 100);
    return true;
}

namespace {

// ASCII letters only, as the letters A to J are what the list shows.
int upper_code(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Reads at most one waiting key and applies it to the selection.
[[gnu::always_inline]] inline void select_by_key(Program& p) {
    auto& wp = p.wp;
    std::string k = read_key_nowait(p.con);
    if (k.empty()) return;
    if (wp.selected_waypoint != 0) wp.previous_waypoint = wp.selected_waypoint;
    int choice = upper_code(static_cast<unsigned char>(k[0])) - 64;
    if (choice < 0 || choice > wp.waypoint_count) {
        wp.selected_waypoint = wp.previous_waypoint;  // not a loaded letter: nothing changes
    } else {
        wp.selected_waypoint = static_cast<int16_t>(choice);
        draw_waypoint_frame(p);   // "@" (0) lands here too and clears the details
    }
}

// Step 7: the waypoint's position in arc seconds, south and west negative as for the receiver.
[[gnu::always_inline]] inline void waypoint_position(const WaypointEntry& w, float& lat_s, float& lon_s) {
    const auto& lat = w.latitude;
    const auto& lon = w.longitude;
    lat_s = arc_seconds(chars(lat, 2, 2), chars(lat, 4, 2), chars(lat, 6, 3));
    lon_s = arc_seconds(chars(lon, 2, 3), chars(lon, 5, 2), chars(lon, 7, 3));
    if (is_south(chars(lat, 1, 1))) lat_s = -lat_s;
    if (is_west(chars(lon, 1, 1))) lon_s = -lon_s;
}

// The entry's detail lines and position, made again only for another entry or after a load.
const WaypointState::Details& details_of(Program& p, int entry) {
    WaypointState::Details& d = p.wp.details;
    if (d.made && d.entry == entry) return d;
    const WaypointEntry& w = p.wp.waypoint_table[static_cast<size_t>(entry)];
    d.entry = entry;
    d.name_line = format_fields(*p.cache.formats, "   \\         \\", {w.name});
    d.latitude_line = latitude_text(w.latitude);
    d.longitude_line = longitude_text(w.longitude);
    waypoint_position(w, d.lat_s, d.lon_s);
    d.made = true;
    ++d.made_count;
    return d;
}

// Step 8: a flat local approximation with the radii of curvature of the last plot-factor
// computation. The arc-second differences are single precision like the positions
// themselves; the metres per arc second are double. East or west, the short way round.
[[gnu::always_inline]] inline void waypoint_offset(Program& p) {
    auto& wp = p.wp;
    float dlat_s = wp.waypoint_lat_s - p.fix.current_lat_s;
    float dlon_s = lon_difference_s(wp.waypoint_lon_s, p.fix.current_lon_s);
    wp.north_km = static_cast<float>(dlat_s * p.plot.m_per_arcsec_lat / 1000);
    wp.east_km = static_cast<float>(dlon_s * p.plot.m_per_arcsec_lon / 1000);
    wp.distance_km = std::sqrt(wp.north_km * wp.north_km + wp.east_km * wp.east_km);
}

// Step 9: clockwise from north. The arctangent is taken in double so that t stays strictly
// inside -90..90 and the bearing inside its half of the circle.
[[gnu::always_inline]] inline void waypoint_bearing(Program& p) {
    auto& wp = p.wp;
    if (wp.east_km == 0) {
        wp.bearing_deg = wp.north_km < 0 ? 180.0f : 0.0f;
    } else {
        double t = std::atan(static_cast<double>(wp.north_km) / wp.east_km) * 57.29577951;
        wp.bearing_deg = static_cast<float>(wp.east_km > 0 ? 90 - t : 270 - t);
    }
}

// Step 10: the direction as seen from the direction of travel.
[[gnu::always_inline]] inline void waypoint_relative_direction(Program& p) {
    auto& wp = p.wp;
    wp.relative_direction = wp.bearing_deg - p.fix.heading_deg;
    if (wp.relative_direction < 0) wp.relative_direction += 360;
}

bool whole_screen_area(const Screen& s) {
    return s.area_x1 == 0 && s.area_y1 == 0 && s.area_x2 == screen_w - 1 && s.area_y2 == screen_h - 1;
}

// A line of the view at row, col, then its line end; `same` when the text is the one the line
// was drawn with last. While its watch is untouched its cells show that text still, and only the
// cursor moves on, as the line end would move it (the view's rows are above the last).
[[gnu::always_inline]] inline void show_line(Screen& s, WaypointState::ShownLine& k, bool same, int row, int col,
                                             std::string_view text) {
    const bool whole = whole_screen_area(s);
    if (same && k.valid && whole && watch_untouched(s, k.watch)) {
        place_cursor(s, row + 1, 1);
        return;
    }
    place_cursor(s, row, col);
    write_line(s, text);
    // Text is not clipped to the drawing area: the watch's box holds its cells only under the
    // whole screen.
    const int end_col = col + static_cast<int>(text.size());
    k.valid = whole && row < text_rows && end_col <= text_cols + 1;
    if (k.valid) settle_watch(s, own_watch(s, k.watch), (col - 1) * 8, (row - 1) * 8, (end_col - 1) * 8 - 1, row * 8 - 1);
}

bool kept_line_is(const Screen& s, const WaypointState::KeptLine& k, int x1, int y1, int x2, int y2) {
    return k.x1 == x1 && k.y1 == y1 && k.x2 == x2 && k.y2 == y2 && stamp_fits(k.stamp, s);
}

// draw_line in colour 15 (lit) or 0, from the line's cells, which are made when not kept.
void draw_kept_line(Program& p, WaypointState::KeptLine& k, int x1, int y1, int x2, int y2, bool lit) {
    Screen& s = p.con.screen;
    if (!kept_line_is(s, k, x1, y1, x2, y2)) {
        make_stamp(p.cache.scratch, s, k.stamp, [&](Screen& scratch, bool) { draw_line(scratch, x1, y1, x2, y2, 15); }, 0,
                   0, text_rows - 1, text_cols - 1);
        k.x1 = x1, k.y1 = y1, k.x2 = x2, k.y2 = y2;
    }
    put_stamp_in(s, k.stamp, lit);
}

// The needle of a kept direction with the forward mark over it, as one stamp made when not
// kept. Taking it off clears the mark's pixels as well, and it is only ever taken off for a
// needle that draws the mark again at once.
void draw_kept_needle(Program& p, WaypointState::KeptLine& k, int tip_x, int tip_y) {
    Screen& s = p.con.screen;
    if (!kept_line_is(s, k, tip_x, tip_y, dial_x, dial_y)) {
        make_stamp(
            p.cache.scratch, s, k.stamp,
            [&](Screen& scratch, bool) {
                draw_line(scratch, tip_x, tip_y, dial_x, dial_y, 15);
                draw_line(scratch, dial_x, dial_y, dial_x, forward_mark_top, 15);
            },
            0, 0, text_rows - 1, text_cols - 1);
        k.x1 = tip_x, k.y1 = tip_y, k.x2 = dial_x, k.y2 = dial_y;
    }
    put_stamp_in(s, k.stamp, true);
}

// The needle's tip for a whole-degree direction.
void needle_tip(const Program& p, double degrees, int16_t& x, int16_t& y) {
    const auto& wp = p.wp;
    float a = static_cast<float>(degrees) * p.fix.degree_factor;
    x = sat16(round_int(dial_x + std::sin(a) * wp.wp_needle_len_x));
    y = sat16(round_int(dial_y - std::cos(a) * wp.wp_needle_len_y));
}

// The needle goes from its tip to the dial's centre. The lines of every direction are kept
// with the forward mark, so that moving it is a few stores into the cells it crosses.
void draw_needle(Program& p) {
    auto& wp = p.wp;
    auto& s = p.con.screen;
    if (wp.wp_needle_x != 0 && wp.wp_needle_y != 0) {
        WaypointState::KeptLine* old = wp.needle_drawn >= 0 ? &wp.needles[static_cast<size_t>(wp.needle_drawn)].line : nullptr;
        if (old && kept_line_is(s, *old, wp.wp_needle_x, wp.wp_needle_y, dial_x, dial_y))
            put_stamp_in(s, old->stamp, false);
        else
            draw_line(s, wp.wp_needle_x, wp.wp_needle_y, dial_x, dial_y, 0);
    }
    const double degrees = round_int(wp.relative_direction);
    if (degrees >= 0 && degrees <= 360) {
        const int d = static_cast<int>(degrees);
        WaypointState::NeedleAt& n = wp.needles[static_cast<size_t>(d)];
        if (!n.made || n.len_x != wp.wp_needle_len_x || n.len_y != wp.wp_needle_len_y ||
            n.factor != p.fix.degree_factor) {
            needle_tip(p, degrees, n.tip_x, n.tip_y);
            n.len_x = wp.wp_needle_len_x, n.len_y = wp.wp_needle_len_y, n.factor = p.fix.degree_factor;
            n.made = true;
        }
        wp.wp_needle_x = n.tip_x;
        wp.wp_needle_y = n.tip_y;
        // The forward mark goes on top, so the needle never hides the direction of travel.
        draw_kept_needle(p, n.line, wp.wp_needle_x, wp.wp_needle_y);
        wp.needle_drawn = d;
        return;
    }
    needle_tip(p, degrees, wp.wp_needle_x, wp.wp_needle_y);
    draw_line(s, wp.wp_needle_x, wp.wp_needle_y, dial_x, dial_y, 15);
    wp.needle_drawn = -1;
    draw_kept_line(p, wp.forward_mark, dial_x, dial_y, dial_x, forward_mark_top, true);
}

// The needle drawn plainly: the old one erased, the tip worked out, the new one and the
// forward mark drawn.
[[gnu::cold, gnu::noinline]] void plain_needle(Program& p) {
    auto& wp = p.wp;
    auto& s = p.con.screen;
    if (wp.wp_needle_x != 0 && wp.wp_needle_y != 0) draw_line(s, wp.wp_needle_x, wp.wp_needle_y, dial_x, dial_y, 0);
    needle_tip(p, round_int(wp.relative_direction), wp.wp_needle_x, wp.wp_needle_y);
    draw_line(s, wp.wp_needle_x, wp.wp_needle_y, dial_x, dial_y, 15);
    draw_line(s, dial_x, dial_y, dial_x, forward_mark_top, 15);
}

}  // namespace

void draw_waypoint_frame(Program& p) {
    auto& s = p.con.screen;
    const auto& t = p.wp.waypoint_table;
    clear_rect(s, 56, 25, 462, 198);
    place_cursor(s, 5, 10);
    write_line(s, "WayPoint Information  ");
    place_cursor(s, 6, 10);
    write_line(s, "         < CAUTION! Don't USE for Navigation.>");
    draw_circle(s, dial_x, dial_y, p.wp.wp_dial_radius, 15, p.setup.aspect);
    place_cursor(s, 7, 17);
    write_line(s, "Forward");
    place_cursor(s, 8, 34);
    write_text(s, "-----  Point Name -----");
    place_cursor(s, 10, 34);
    write_text(s, "-----  Latitude   -----");
    place_cursor(s, 12, 34);
    write_text(s, "-----  Longitude  -----");
    place_cursor(s, 14, 34);
    write_text(s, "-----  Distance   -----");
    place_cursor(s, 21, 10);
    write_line(s, "< WayPoint Entry >");
    // All ten fields are listed whatever was loaded; entries not loaded are blank.
    place_cursor(s, 22, 10);
    // The plain drawing cuts the formats every time.
    const auto names = [&](const char* format, std::initializer_list<FormatValue> values) {
        if (p.setup.plain_drawing)
            write_formatted(s, format, values);
        else
            write_formatted(*p.cache.formats, s, format, values);
    };
    names("A:\\    \\ B:\\    \\ C:\\    \\ D:\\    \\ E:\\    \\", {t[1].name, t[2].name, t[3].name, t[4].name, t[5].name});
    write_line(s, "");
    place_cursor(s, 23, 10);
    names("F:\\    \\ G:\\    \\ H:\\    \\ I:\\    \\ J:\\    \\", {t[6].name, t[7].name, t[8].name, t[9].name, t[10].name});
    write_line(s, "");
}

namespace {

// The update drawn plainly: the same steps, with the detail lines made again from the entry,
// the distance and direction through their formats and the needle as lines.
[[gnu::cold, gnu::noinline]] void plain_update(Program& p) {
    auto& wp = p.wp;
    auto& s = p.con.screen;
    auto next_step = [&p] {
        boundary(p);
        return p.wp.waypoint_view_on != 0;
    };
    if (wp.waypoint_count == 0) {
        while (!read_key_nowait(p.con).empty()) {
        }
        return;
    }
    if (!next_step()) return;
    select_by_key(p);
    if (!next_step()) return;
    if (wp.selected_waypoint < 1 || wp.selected_waypoint > 10) return;
    const WaypointEntry& w = wp.waypoint_table[wp.selected_waypoint];
    if (!next_step()) return;

    place_cursor(s, 9, 36);
    write_formatted(s, "   \\         \\", {w.name});
    write_line(s, "");
    if (!next_step()) return;
    place_cursor(s, 11, 39);
    write_line(s, latitude_text(w.latitude));
    if (!next_step()) return;
    place_cursor(s, 13, 39);
    write_line(s, longitude_text(w.longitude));
    if (!next_step()) return;
    waypoint_position(w, wp.waypoint_lat_s, wp.waypoint_lon_s);
    if (!next_step()) return;
    waypoint_offset(p);
    if (!next_step()) return;
    waypoint_bearing(p);
    if (!next_step()) return;
    waypoint_relative_direction(p);
    if (!next_step()) return;

    place_cursor(s, 15, 40);
    write_formatted(s, distance_format, {static_cast<double>(wp.distance_km)});
    write_line(s, "");
    place_cursor(s, 19, 10);
    write_formatted(s, direction_format, {static_cast<double>(wp.relative_direction)});
    write_line(s, "");
    if (!next_step()) return;
    plain_needle(p);
}

}  // namespace

void update_waypoint_view(Program& p) {
    if (p.setup.plain_drawing) [[unlikely]]
        return plain_update(p);
    auto& wp = p.wp;
    auto& s = p.con.screen;
    // A handler may run between the steps; if F9 closes the view there, the rest of the
    // update would draw over the track plot, so it stops. Once the key is taken, while no
    // boundary can do anything and no played key falls due at any of the ten left, they are
    // only counted: nothing between them changes that (keys.h).
    bool quiet = false;
    auto next_step = [&p, &quiet] {
        if (quiet) {
            ++p.player.steps;
            return true;
        }
        boundary(p);
        return p.wp.waypoint_view_on != 0;
    };

    if (wp.waypoint_count == 0) {
        // No letter selects anything: keys typed meanwhile are taken here, not left queued
        // for whatever reads the keyboard next (an "E" would end a replay at its end).
        while (!read_key_nowait(p.con).empty()) {
        }
        return;
    }
    if (!next_step()) return;
    select_by_key(p);
    quiet = boundaries_quiet(p) && p.player.steps + 10 < p.player.due_step;
    if (!next_step()) return;
    if (wp.selected_waypoint < 1 || wp.selected_waypoint > 10) return;
    const int entry = wp.selected_waypoint;
    if (!next_step()) return;

    const WaypointState::Details& d = details_of(p, entry);
    auto& shown = wp.shown_lines;
    const auto detail_line = [&](WaypointState::ShownLine& k, int row, int col, const std::string& text) {
        show_line(s, k, k.made_count == d.made_count, row, col, text);
        k.made_count = d.made_count;
    };
    detail_line(shown[0], 9, 36, d.name_line);
    if (!next_step()) return;
    detail_line(shown[1], 11, 39, d.latitude_line);
    if (!next_step()) return;
    detail_line(shown[2], 13, 39, d.longitude_line);
    if (!next_step()) return;
    wp.waypoint_lat_s = d.lat_s;
    wp.waypoint_lon_s = d.lon_s;
    if (!next_step()) return;
    waypoint_offset(p);
    if (!next_step()) return;
    waypoint_bearing(p);
    if (!next_step()) return;
    waypoint_relative_direction(p);
    if (!next_step()) return;

    // The direction changes with nearly every turn of the road; the distance mostly stays.
    char line[14];
    if (distance_line(wp.distance_km, line)) {
        WaypointState::ShownLine& k = shown[3];
        show_line(s, k, std::memcmp(k.text.data(), line, 10) == 0, 15, 40, std::string_view(line, 10));
        std::memcpy(k.text.data(), line, 10);
    } else {
        shown[3].valid = false;
        place_cursor(s, 15, 40);
        write_formatted(*p.cache.formats, s, distance_format, {static_cast<double>(wp.distance_km)});
        write_line(s, "");
    }
    place_cursor(s, 19, 10);
    if (direction_line(wp.relative_direction, line)) {
        write_line(s, std::string_view(line, 14));
    } else {
        write_formatted(*p.cache.formats, s, direction_format, {static_cast<double>(wp.relative_direction)});
        write_line(s, "");
    }
    if (!next_step()) return;
    draw_needle(p);
}

void toggle_waypoint_view(Program& p) {
    auto& wp = p.wp;
    // The sky view must not take the plot area while this view has it.
    key_disable(p, 8);
    if (wp.waypoint_view_on == 0) {
        p.sat.sky_view_on = 0;
        draw_waypoint_frame(p);
        wp.waypoint_view_on = 1;
        p.plot.marker_shown = 0;
    } else {
        wp.waypoint_view_on = 0;
        clear_rect(p.con.screen, 56, 26, 462, 198);
        draw_plot_grid(p);
        draw_reference_circle(p, p.plot.plot_origin_x, p.plot.plot_origin_y);
        p.plot.marker_shown = 0;
    }
}

}  // namespace gv
