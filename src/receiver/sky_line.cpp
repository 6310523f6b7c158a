// The sky after column 108: written by the record of an NMEA or gpsd fix, read back by every
// record (live or replayed) before the displays see it.
#include <cstdio>

#include "receiver/sky_line.h"

namespace gv {

namespace {

// Turns a satellite into its fixed-width entry and a record line back into satellites, with one
// table giving each system's letter and name in both directions. Reading is all or nothing: the
// first entry that breaks the layout empties the list and fails the whole line. The writer also
// hands back the satellite as a read would give it, so a change to a range or to an unknown value
// on one side must be made on the other.
struct SystemNames {
    int system;
    char letter;
    std::string_view name;
};
// sky_system_places holds row numbers of this table, so the rows must keep their order: place 1
// there means the GLONASS row here.
constexpr SystemNames systems[] = {
    {gnss_gps, 'G', "GP"},  {gnss_glonass, 'R', "GL"}, {gnss_galileo, 'E', "GA"}, {gnss_beidou, 'C', "BD"},
    {gnss_qzss, 'J', "QZ"}, {gnss_sbas, 'S', "SB"},    {gnss_navic, 'I', "IR"},
};

const SystemNames* names_of(int system) { return sky_system_known(system) ? &systems[sky_system_places[system]] : nullptr; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// n digits at t, or -1 when any is not a digit; "-" throughout (the width of them) is unknown, -2.
int digits(std::string_view t, size_t at, size_t n) {
    // One wrong character holds v at -1, as later digits are added only to a v of 0 or more: "07"
    // gives 7, "-7" gives -1 and "--" gives -2.
    bool dashes = true;
    int v = 0;
    for (size_t k = at; k < at + n; ++k) {
        dashes = dashes && t[k] == '-';
        if (!is_digit(t[k])) v = -1;
        else if (v >= 0) v = v * 10 + (t[k] - '0');
    }
    return dashes ? -2 : v;
}

}  // namespace

char sky_system_letter(int system) {
    const SystemNames* s = names_of(system);
    return s ? s->letter : '\0';
}

int sky_system_of_letter(char letter) {
    for (const SystemNames& s : systems)
        if (s.letter == letter) return s.system;
    return -1;
}

std::string_view sky_system_name(int system) {
    const SystemNames* s = names_of(system);
    return s ? s->name : std::string_view("  ");
}

std::string sky_satellite_name(const SkySatellite& sat) {
    char buf[8];
    if (put_sky_satellite_name(buf, sat)) return std::string(buf, 5);
    // Only a negative number comes this far. Its remainder is at least -999, so the text is at
    // most six characters and fits in buf with its end.
    const std::string_view name = sky_system_name(sat.system);
    buf[0] = name[0];
    buf[1] = name[1];
    std::snprintf(buf + 2, sizeof buf - 2, "%3d", sat.number % 1000);
    return buf;
}

void put_sky_entry(char* e, const SkySatellite& sat, SkySatellite& back) {
    // Each value is in the range of its digits where it is written, so none is cut to them.
    auto two = [](char* out, unsigned v) { std::memcpy(out, digit_pairs + 2 * v, 2); };
    auto three = [](char* out, unsigned v) { std::memcpy(out, digit_triples.at + 4 * v, 3); };
    const int el = sat.elevation_deg, az = sat.azimuth_deg, snr = sat.snr;
    e[0] = ' ';
    e[1] = sky_system_letter(sat.system);
    three(e + 2, static_cast<unsigned>(sat.number) % 1000);
    // What read_sky makes of the entry: the satellite, less what the entry cannot say.
    back = sat;
    // An elevation of -5 becomes "-05"; one of 95 becomes "---", and back takes the -99 that
    // read_sky gives for dashes.
    if (el >= -90 && el <= 90) {
        e[5] = el < 0 ? '-' : '+';
        two(e + 6, static_cast<unsigned>(el < 0 ? -el : el));
    } else {
        e[5] = e[6] = e[7] = '-';
        back.elevation_deg = -99;
    }
    if (az >= 0 && az <= 359) {
        three(e + 8, static_cast<unsigned>(az));
    } else {
        e[8] = e[9] = e[10] = '-';
        back.azimuth_deg = -1;
    }
    if (snr >= 0 && snr <= 99) {
        two(e + 11, static_cast<unsigned>(snr));
    } else {
        e[11] = e[12] = '-';
        back.snr = -1;
    }
    e[13] = sat.used ? 'U' : '-';
}

bool read_sky(std::string_view line, std::vector<SkySatellite>& sky) {
    sky.clear();
    // The length is tested first because substr throws when it starts beyond the end of the line.
    if (line.size() < record_columns_full + sky_mark.size() || line.substr(record_columns_full, sky_mark.size()) != sky_mark)
        return false;
    std::string_view rest = line.substr(record_columns_full + sky_mark.size());
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    // A bare mark leaves nothing here and passes: the result is true with no satellites. Trimming
    // blanks cannot shorten a well-formed entry, which ends in "U" or "-".
    if (rest.size() % sky_entry_size != 0) return false;
    for (size_t at = 0; at < rest.size(); at += sky_entry_size) {
        const std::string_view e = rest.substr(at, sky_entry_size);
        SkySatellite sat;
        sat.system = sky_system_of_letter(e[1]);
        sat.number = digits(e, 2, 3);
        const int el = digits(e, 6, 2), az = digits(e, 8, 3), snr = digits(e, 11, 2);
        const bool el_unknown = e[5] == '-' && el == -2;
        const bool used = e[13] == 'U';
        // A stray character (-1) is refused in every number, while dashes (-2) pass for azimuth
        // and signal, and for elevation only after a "-", so "+--" fails. A satellite number of
        // "000" or "---" fails as below 1.
        if (e[0] != ' ' || sat.system < 0 || sat.number < 1 || (!el_unknown && ((e[5] != '+' && e[5] != '-') || el < 0)) ||
            (el > 90) || az == -1 || az > 359 || snr == -1 || (!used && e[13] != '-')) {
            sky.clear();
            return false;
        }
        sat.elevation_deg = el_unknown ? -99 : e[5] == '-' ? -el : el;
        sat.azimuth_deg = az < 0 ? -1 : az;
        sat.snr = snr < 0 ? -1 : snr;
        sat.used = used;
        sky.push_back(sat);
    }
    return true;
}

std::string_view line_without_sky(std::string_view line) {
    // Only the mark is tested, so a line whose entries read_sky refuses is cut as well. The result
    // points into the caller's text.
    if (line.size() >= record_columns_full + sky_mark.size() && line.substr(record_columns_full, sky_mark.size()) == sky_mark)
        return line.substr(0, record_columns_full);
    return line;
}

}  // namespace gv
