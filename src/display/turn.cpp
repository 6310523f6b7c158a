// The turn of one record: decode the fix, write the status rows, and call the steps that
// follow the record (track, secondary displays, waypoint view, log, beacon) in their order.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <string_view>

#include "machine/format.h"
#include "machine/numbers.h"
#include "machine/text.h"
#include "display/display.h"
#include "display/status_rows.h"
#include "program/hemisphere.h"
#include "program/keys.h"
#include "feed/feed.h"
#include "logging/logging.h"
#include "plot/plot.h"
#include "receiver/receiver.h"
#include "satellites/satellites.h"
#include "waypoints/waypoints.h"

namespace gv {

namespace {

// A record field's number. Most fields are a few digits after blanks, possibly with a minus:
// their value is read here directly, exactly as to_number reads it; anything else goes there.
double field_number(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    if (i == text.size() || text.size() - i > 9) return to_number(text);
    int32_t value = 0;
    for (; i < text.size(); ++i) {
        const unsigned d = static_cast<unsigned char>(text[i]) - '0';
        if (d > 9) return to_number(text);
        value = value * 10 + static_cast<int32_t>(d);
    }
    // "-0" reads as 0, as to_number reads it.
    return negative && value != 0 ? -static_cast<double>(value) : static_cast<double>(value);
}

float number(const std::string& text) { return static_cast<float>(field_number(text)); }

// The field is the text kept. A field of a whole record has its width W, and is compared in
// one go; any other character by character.
template <size_t W>
bool same_field(const KeptField& k, const std::string& field) {
    static_assert(W <= sizeof k.text);
    if (field.size() == W) return k.made && k.n == W && std::memcmp(k.text.data(), field.data(), W) == 0;
    return k.made && same_chars(std::string_view(k.text.data(), k.n), field);
}

void keep_field(KeptField& k, const std::string& field, int16_t value) {
    k.made = field.size() <= k.text.size();
    k.n = static_cast<uint8_t>(std::min(field.size(), k.text.size()));
    std::copy_n(field.begin(), k.n, k.text.begin());
    k.value = value;
}

// The field's 16-bit number: the kept one when the field is the same, else read and kept. The
// fields are wider than 16 bits can hold (a height of 99999 fits in five characters): such
// values saturate, 99999 gives 32767.
template <size_t W>
int16_t field16(KeptField& k, const std::string& field) {
    if (!same_field<W>(k, field)) keep_field(k, field, sat16(field_number(field)));
    return k.value;
}

// Latitude "N3539291" and longitude "E13944288": letter, degrees, minutes, seconds in
// tenths. The letters are shown as received; south and west make the arc seconds negative.
//
// A field decodes to the same values and the same text every time. The letter, degrees and
// minutes change seldom and are kept with their text ("!##:##:" or "!###:##:"); the seconds
// change on most records, and the texts ("##.#") of the thousand three-digit ones are kept
// as they are first met. Together the pieces are the text of "!##:##:##.#" (or "!###..").
// Out of line: it runs once for each value, and inlined it only makes the turn longer.
[[gnu::noinline]] void make_seconds(AngleSeconds& out, const std::string& tenths) {
    out.sec = number(tenths) / 10.0f;
    out.text = format_fields("##.#", {out.sec});
    out.made = true;
}

struct DecodedAngle {
    const AngleHead* head;
    const AngleSeconds* seconds;
    bool head_same;      // the head is the last field's
    int seconds_index;   // the three digits of the seconds, -1 for others
};

template <size_t deg_digits>
DecodedAngle decoded(DisplayCache& cache, const std::string& f) {
    constexpr size_t kind = deg_digits == 2 ? 0 : 1, head_len = 1 + deg_digits + 2, width = head_len + 3;
    AngleHead& h = cache.angle_heads[kind];
    // Most records repeat one of the two whole, and its seconds: the kept field tells which.
    KeptField& last = cache.status.angles[kind];
    if (same_field<width>(last, f)) {
        const int index = last.value;
        return {&h, index >= 0 ? &cache.angle_seconds[static_cast<size_t>(index)] : &cache.odd_seconds[kind], true, index};
    }
    const bool head_same = h.made && (f.size() == width && h.key.size() == head_len
                                          ? std::memcmp(f.data(), h.key.data(), head_len) == 0
                                          : starts_as(f, head_len, h.key));
    if (!head_same) {
        h.key.assign(f, 0, std::min(head_len, f.size()));
        h.hemisphere = chars(f, 1, 1);
        h.deg = number(chars(f, 2, deg_digits));
        h.min = number(chars(f, 2 + deg_digits, 2));
        h.text = format_fields(*cache.formats, deg_digits == 2 ? "!##:##:" : "!###:##:", {h.hemisphere, h.deg, h.min});
        h.made = true;
    }
    const size_t at = head_len;  // the seconds, 0-based
    const bool digits = f.size() >= at + 3 && std::isdigit(static_cast<unsigned char>(f[at])) &&
                        std::isdigit(static_cast<unsigned char>(f[at + 1])) &&
                        std::isdigit(static_cast<unsigned char>(f[at + 2]));
    if (!digits) {
        make_seconds(cache.odd_seconds[kind], chars(f, at + 1, 3));
        keep_field(last, f, -1);
        return {&h, &cache.odd_seconds[kind], head_same, -1};
    }
    const int index = (f[at] - '0') * 100 + (f[at + 1] - '0') * 10 + (f[at + 2] - '0');
    AngleSeconds& sec = cache.angle_seconds[static_cast<size_t>(index)];
    if (!sec.made) make_seconds(sec, f.substr(at, 3));
    keep_field(last, f, static_cast<int16_t>(index));
    return {&h, &sec, head_same, index};
}

DecodedAngle decode_latitude(DisplayCache& cache, FixState& fix, const std::string& f) {
    const DecodedAngle d = decoded<2>(cache, f);
    set_text(fix.lat_hemisphere, d.head->hemisphere);
    fix.lat_deg = d.head->deg;
    fix.lat_min = d.head->min;
    fix.lat_sec = d.seconds->sec;
    fix.current_lat_s = fix.lat_deg * 3600.0f + fix.lat_min * 60.0f + fix.lat_sec;
    if (is_south(fix.lat_hemisphere)) fix.current_lat_s = -fix.current_lat_s;
    fix.current_lat_deg = static_cast<double>(fix.current_lat_s) / 3600.0;
    return d;
}

DecodedAngle decode_longitude(DisplayCache& cache, FixState& fix, const std::string& f) {
    const DecodedAngle d = decoded<3>(cache, f);
    set_text(fix.lon_hemisphere, d.head->hemisphere);
    fix.lon_deg = d.head->deg;
    fix.lon_min = d.head->min;
    fix.lon_sec = d.seconds->sec;
    fix.current_lon_s = fix.lon_deg * 3600.0f + fix.lon_min * 60.0f + fix.lon_sec;
    if (is_west(fix.lon_hemisphere)) fix.current_lon_s = -fix.current_lon_s;
    return d;
}

// The speed shown, the field converted in single precision like the factor itself.
int16_t speed16(KeptField& k, const std::string& field, float factor) {
    const uint32_t bits = std::bit_cast<uint32_t>(factor);
    if (!same_field<3>(k, field) || k.factor != bits) {
        keep_field(k, field, sat16(number(field) * factor));
        k.factor = bits;
    }
    return k.value;
}

// A label and a text field after it, the text cut to the field's width or filled up with
// blanks, as a "\\  \\" field of the formatter shows it.
void write_field(Screen& s, std::string_view label, std::string_view text, size_t width) {
    constexpr std::string_view blanks = "          ";
    const size_t n = std::min(text.size(), width);
    write_text(s, label);
    write_text(s, text.substr(0, n));
    write_text(s, blanks.substr(0, width - n));
}

// The speed as the formatter's "###" shows it: three places, right-aligned. A value of 0 to
// 999 is its digits; any other goes to the formatter (a minus sign, the overflow mark).
void write_speed(Screen& s, FormatCache& formats, int16_t speed) {
    if (speed < 0 || speed > 999) return write_text(s, format_fields(formats, "###", {static_cast<double>(speed)}));
    const char digits[3] = {speed >= 100 ? static_cast<char>('0' + speed / 100) : ' ',
                            speed >= 10 ? static_cast<char>('0' + speed / 10 % 10) : ' ',
                            static_cast<char>('0' + speed % 10)};
    write_text(s, std::string_view(digits, 3));
}

// Inlined, like secondary_displays below: the plain turn calls both as well, and a second
// caller would otherwise take them out of line and cost the turn a call on every record.
[[gnu::always_inline]] inline void set_datum_text(std::string& text, const std::string& letter) {
    if (letter == "A") return set_text(text, "WGS-84");
    if (letter == "B") return set_text(text, "TOKYO ");
    text = letter + "     ";
}

// A scale of 1000 km or more grows its field ("%" and all its digits); the text stops at the
// end of row 2 instead of wrapping over the position line. The scale seldom changes, and its
// text is made again only when it does.
const std::string& scale_text(DisplayCache& cache, float scale_km) {
    if (!cache.scale_made || !(cache.scale_key == scale_km)) {
        cache.scale_text = format_fields(*cache.formats, "###.##km/gr", {scale_km}).substr(0, text_cols - 50 + 1);
        cache.scale_key = scale_km;
        cache.scale_made = true;
    }
    return cache.scale_text;
}

// The status rows drawn plainly (SetupState::plain_drawing): each field decoded by to_number
// and each text made by its format, on every record.
[[gnu::cold, gnu::noinline]] void plain_position(FixState& fix, Screen& s, const std::string& lat,
                                                 const std::string& lon) {
    const auto number = [](const std::string& text) { return static_cast<float>(to_number(text)); };
    fix.lat_hemisphere = chars(lat, 1, 1);
    fix.lat_deg = number(chars(lat, 2, 2));
    fix.lat_min = number(chars(lat, 4, 2));
    fix.lat_sec = number(chars(lat, 6, 3)) / 10.0f;
    fix.current_lat_s = fix.lat_deg * 3600.0f + fix.lat_min * 60.0f + fix.lat_sec;
    if (is_south(fix.lat_hemisphere)) fix.current_lat_s = -fix.current_lat_s;
    fix.current_lat_deg = static_cast<double>(fix.current_lat_s) / 3600.0;
    fix.lon_hemisphere = chars(lon, 1, 1);
    fix.lon_deg = number(chars(lon, 2, 3));
    fix.lon_min = number(chars(lon, 5, 2));
    fix.lon_sec = number(chars(lon, 7, 3)) / 10.0f;
    fix.current_lon_s = fix.lon_deg * 3600.0f + fix.lon_min * 60.0f + fix.lon_sec;
    if (is_west(fix.lon_hemisphere)) fix.current_lon_s = -fix.current_lon_s;
    place_cursor(s, 3, 1);
    write_formatted(s, "Position=!##:##:##.#  !###:##:##.#",
                    {fix.lat_hemisphere, fix.lat_deg, fix.lat_min, fix.lat_sec, fix.lon_hemisphere, fix.lon_deg,
                     fix.lon_min, fix.lon_sec});
}

// A record field written through a format at the cursor, plainly.
[[gnu::cold, gnu::noinline]] void plain_field(Screen& s, const char* format, const std::string& text) {
    write_formatted(s, format, {text});
}

[[gnu::cold, gnu::noinline]] void plain_speed(FixState& fix, Screen& s, const std::string& field) {
    write_text(s, "Speed");
    write_text(s, fix.distance_unit_factor != 1.0f ? "*" : " ");
    fix.speed_shown = sat16(static_cast<float>(to_number(field)) * fix.distance_unit_factor);
    place_cursor(s, 5, 4);
    write_formatted(s, "###", {fix.speed_shown});
}

[[gnu::cold, gnu::noinline]] void plain_scale(Screen& s, float scale_km) {
    write_text(s, format_fields("###.##km/gr", {scale_km}).substr(0, text_cols - 50 + 1));
}

// A record with every satellite (receiver/sky_line.h) says beside the height how many the
// fix uses of those in view: "Sats" over "20/41". The old receiver's records have no room
// for it and leave those columns as they were.
[[gnu::cold, gnu::noinline]] void show_sky_counts(Program& p) {
    Screen& s = p.con.screen;
    int used, seen;
    sky_counts(p.rec.sky, -1, used, seen);
    std::string text = std::to_string(std::min(used, 99)) + "/" + std::to_string(std::min(seen, 99));
    text.resize(5, ' ');
    place_cursor(s, 4, 67);
    write_text(s, "Sats");
    place_cursor(s, 5, 67);
    write_text(s, text);
}

// The turn's own boundaries. While no boundary can do anything and no played key falls due at
// any of a stretch's, they are only counted, in one add at the stretch's end: nothing between
// them changes that (keys.h). The plain turn passes each one.
template <bool plain>
struct TurnSteps {
    Program& p;
    bool quiet = false;
    int counted = 0;
    // A stretch of at most `ahead` boundaries, with none of anyone else's among them.
    void open(int ahead) {
        if constexpr (!plain) quiet = boundaries_quiet(p) && p.player.steps + ahead < p.player.due_step;
    }
    void next() {
        if (quiet)
            ++counted;
        else
            boundary(p);
    }
    void close() {
        p.player.steps += counted;
        counted = 0;
        quiet = false;
    }
};

template <bool plain>
[[gnu::always_inline]] inline void secondary_displays(Program& p, TurnSteps<plain>& steps) {
    for (int n : {1, 2, 3, 6, 8, 9}) key_suspend(p, n);
    show_heading_needle(p);
    steps.next();
    show_satellites(p);
    steps.next();
    show_speed_bar(p);
    steps.next();
    show_height_marker(p);
    steps.next();
    grid_locator(p);
    for (int n : {1, 2, 3, 6}) key_enable(p, n);
    // The two views share the plot area: a view key opens only while the other view is off.
    if (p.sat.sky_view_on == 0) key_enable(p, 9);
    if (p.wp.waypoint_view_on == 0) key_enable(p, 8);
}

// The turn, for the shortcuts or the plain drawing: the switch is read once, for the whole turn.
template <bool plain>
void turn(Program& p) {
    FixState& fix = p.fix;
    RecordState& rec = p.rec;
    Screen& s = p.con.screen;

    TurnSteps<plain> steps{p};
    if constexpr (!plain) watch_status_rows(p);
    steps.open(2);
    time_line(p);
    steps.next();
    [[maybe_unused]] DisplayCache& cache = p.cache;
    if constexpr (plain) {
        plain_position(fix, s, rec.field[3], rec.field[4]);
    } else {
        const DecodedAngle lat = decode_latitude(cache, fix, rec.field[3]);
        const DecodedAngle lon = decode_longitude(cache, fix, rec.field[4]);
        // "Position=!##:##:##.#  !###:##:##.#" of the two decoded angles, in its pieces.
        StatusRows& st = cache.status;
        place_cursor(s, 3, 1);
        show_piece(p, lat_head_piece, lat.head_same, [&](Screen& s) {
            write_text(s, "Position=");
            write_text(s, lat.head->text);
        });
        show_piece(p, lat_seconds_piece, lat.seconds_index >= 0 && lat.seconds_index == st.lat_seconds,
                   lat.seconds->text);
        st.lat_seconds = lat.seconds_index;
        show_piece(p, lon_head_piece, lon.head_same, [&](Screen& s) {
            write_text(s, "  ");
            write_text(s, lon.head->text);
        });
        show_piece(p, lon_seconds_piece, lon.seconds_index >= 0 && lon.seconds_index == st.lon_seconds,
                   lon.seconds->text);
        st.lon_seconds = lon.seconds_index;
    }
    steps.next();
    steps.close();

    // The first valid fix ties the track to the plot origin and is plotted in the same turn.
    if (valid_fix_letter(fix.lat_hemisphere) && p.plot.awaiting_first_fix == 1) {
        take_first_fix(p);
        boundary(p);
    }
    const bool plotted = p.plot.awaiting_first_fix != 1;
    if (plotted) plot_record(p);
    // From the plot's boundary to the secondary displays' last.
    steps.open(12);
    if (plotted) steps.next();

    place_cursor(s, 4, 60);
    if constexpr (plain) {
        write_text(s, "Height");
        place_cursor(s, 5, 60);
        plain_field(s, "\\   \\", rec.field[5]);
        fix.height_m = sat16(to_number(rec.field[5]));
    } else {
        // The label is written again only where something has drawn over it.
        show_piece(p, height_label_piece, true, "Height");
        place_cursor(s, 5, 60);
        KeptField& height = cache.status.height;
        show_piece(p, height_piece, same_field<5>(height, rec.field[5]),
                   [&](Screen& s) { write_field(s, "", rec.field[5], 5); });
        fix.height_m = field16<5>(height, rec.field[5]);
    }
    if (rec.has_sky) show_sky_counts(p);
    steps.next();

    place_cursor(s, 4, 1);
    if constexpr (plain) {
        plain_speed(fix, s, rec.field[6]);
    } else {
        StatusRows& st = cache.status;
        const bool knots = fix.distance_unit_factor != 1.0f;
        show_piece(p, speed_label_piece, knots == st.knots, knots ? "Speed*" : "Speed ");
        st.knots = knots;
        fix.speed_shown = speed16(st.speed_field, rec.field[6], fix.distance_unit_factor);
        place_cursor(s, 5, 4);
        show_piece(p, speed_piece, fix.speed_shown == st.speed,
                   [&](Screen& s) { write_speed(s, *cache.formats, fix.speed_shown); });
        st.speed = fix.speed_shown;
    }
    end_line(s);
    steps.next();

    place_cursor(s, 3, 60);
    if constexpr (plain) {
        plain_field(s, "Angle=\\ \\", rec.field[7]);
    } else {
        // The heading is set at a later step, from the same kept field.
        KeptField& angle = cache.status.heading;
        show_piece(p, angle_piece, same_field<3>(angle, rec.field[7]),
                   [&](Screen& s) { write_field(s, "Angle=", rec.field[7], 3); });
        field16<3>(angle, rec.field[7]);
    }
    end_line(s);
    steps.next();

    // The digit of satellites used comes before the DOP letter; each field is one character
    // or none, shown as its first character or a blank.
    place_cursor(s, 3, 37);
    if constexpr (plain) {
        write_formatted(s, "Sat.=!-!", {rec.field[10], rec.field[9]});
        fix.sats_used = sat16(to_number(rec.field[10]));
    } else {
        StatusRows& st = cache.status;
        const auto first = [](const std::string& f) { return f.empty() ? ' ' : f[0]; };
        const char sats[8] = {'S', 'a', 't', '.', '=', first(rec.field[10]), '-', first(rec.field[9])};
        show_piece(p, sats_piece, sats[5] == st.sats_dop[0] && sats[7] == st.sats_dop[1],
                   std::string_view(sats, 8));
        st.sats_dop = {sats[5], sats[7]};
        fix.sats_used = field16<1>(st.sats_used, rec.field[10]);
    }
    // A line too short to hold the DOP letter has no code to take: index 0, which the sky
    // view shows like every index outside its table.
    fix.dop_index = rec.field[9].empty()
                        ? 0
                        : static_cast<int16_t>(static_cast<unsigned char>(rec.field[9][0]) - 64);
    steps.next();

    set_datum_text(fix.datum_text, rec.field[11]);
    place_cursor(s, 3, 47);
    if constexpr (plain)
        plain_field(s, "Cal.=\\    \\", fix.datum_text);
    else {
        // The datum's text is the letter's.
        KeptField& datum = cache.status.datum;
        if (!piece_shown(p, datum_piece, same_field<1>(datum, rec.field[11]))) {
            write_field(s, "Cal.=", fix.datum_text, 6);
            piece_written(p, datum_piece, 3, 47);
            keep_field(datum, rec.field[11], 0);
        }
    }
    steps.next();

    place_cursor(s, 2, 50);
    if constexpr (plain) {
        plain_scale(s, p.plot.plot_scale_km);
        fix.heading_deg = sat16(to_number(rec.field[7]));
    } else {
        StatusRows& st = cache.status;
        const uint32_t scale = std::bit_cast<uint32_t>(p.plot.plot_scale_km);
        show_piece(p, scale_piece, scale == st.scale, scale_text(cache, p.plot.plot_scale_km));
        st.scale = scale;
        fix.heading_deg = field16<3>(st.heading, rec.field[7]);
    }
    if (fix.catch_up_count > 0) fix.catch_up_count -= 1;
    steps.next();

    // The secondary displays are the slow part: they wait while the display is held and, in
    // serial mode, while the records queued during an operator prompt are worked off.
    bool catching_up = p.setup.input_mode == 1 && fix.catch_up_count > 0;
    if (!catching_up && fix.display_hold != 1) {
        secondary_displays(p, steps);
        steps.next();
    }
    steps.close();

    const bool viewed = p.wp.waypoint_view_on == 1;
    if (viewed) update_waypoint_view(p);
    steps.open(2);
    if (viewed) steps.next();
    if (fix.first_display_pass == 1) fix.first_display_pass = 0;

    write_log_record(p);
    feed_tick(p);
    steps.next();
    steps.close();

    // The link port is open in serial mode only.
    if (p.setup.input_mode == 1) {
        if (p.link.aux_link_state == 1) relay_record(p);
        if (p.link.aux_link_state == 2) {
            open_link_converse(p);
            ask_beacon_interval(p);
        }
        boundary(p);
    }

    // F8 and F9 act only in the window after the secondary displays.
    key_suspend(p, 8);
    key_suspend(p, 9);
    p.con.records_displayed++;
}

}  // namespace

void display_record(Program& p) {
    if (p.setup.plain_drawing) [[unlikely]]
        return turn<true>(p);
    turn<false>(p);
}

void measure_pause(Program& p, float start_s) {
    float end_s = seconds_since_midnight(p.con.clock);
    p.fix.catch_up_count = end_s - start_s;
    if (end_s < start_s) p.fix.catch_up_count += 86400.0f;  // the pause crossed midnight
    if (p.fix.catch_up_count > 60) {
        beep(p.con);
        beep(p.con);
    }
}

}  // namespace gv
