// The record line of one fix, built field by field by the record layout, from whatever
// reported it (an NMEA epoch or a gpsd report). Each choice the record forces on a modern fix
// is made here and said where it is made.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "machine/calendar.h"
#include "export/export.h"
#include "receiver/nmea_in.h"
#include "receiver/sky_line.h"

namespace gv {

namespace {

// Below this speed the receiver stands: the course it reports is noise, so the course of the
// last moving fix stays and the needle does not spin.
constexpr double standing_kmh = 2.0;
// A channel with no satellite: number 0, elevation and azimuth 0, searching, no level bar.
constexpr const char* empty_channel = "@AAA@";
// The fields no part of the program reads are zeros, as in the receiver's own records.
constexpr const char* field8_zeros = "0000000000000";
constexpr const char* fields20to23_zeros = "00000";


// std::lround without the library call, for the values a record holds; the same result for
// every double (a value past 2^52 is whole already and goes to the library).
long long round_half_away(double v) {
    if (!(std::fabs(v) < 4503599627370496.0)) return std::lround(v);
    const long long whole = static_cast<long long>(v);  // towards zero
    const double rest = v - static_cast<double>(whole);  // exact
    return whole + (rest >= 0.5) - (rest <= -0.5);
}

// Whole degrees in tens, rounded half away from zero as std::lround(deg / 10.0) rounds them
// (the quotient of a whole number by ten is a half only when it is one exactly).
long tens(int deg) {
    const long long d = deg;
    return static_cast<long>(d >= 0 ? (d + 5) / 10 : -((5 - d) / 10));
}

// v (0 or more, below 10^width) in exactly width digits, two or three, with leading zeros, at
// out; returns the end. The record is built into a buffer of its width and copied into the
// line once.
char* put_digits(char* out, long long v, int width) {
    if (width == 2) put_two_digits(out, static_cast<unsigned>(v));
    else put_three_digits(out, static_cast<unsigned>(v));
    return out + width;
}

// v right-aligned in width columns, blank-padded, with its sign (v fits them: it is held to
// what they show).
char* put_right(char* out, long v, int width) {
    if (v >= 0 && v < 1000 && width >= 3) {
        // Nearly every speed, course and height: its digits from the table, blanks before them.
        for (int k = 0; k < width - 3; ++k) out[k] = ' ';
        std::memcpy(out + width - 3, digit_triples.at + 4 * v, 3);
        if (v < 100) out[width - 3] = ' ';
        if (v < 10) out[width - 2] = ' ';
        return out + width;
    }
    bool negative = v < 0;
    unsigned long u = negative ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    int k = width;
    do out[--k] = static_cast<char>('0' + u % 10); while ((u /= 10) > 0 && k > 0);
    if (negative && k > 0) out[--k] = '-';
    while (k > 0) out[--k] = ' ';
    return out + width;
}

// Field 2: YYMMDD, the time-reference character and HHMMSS. The fix's own date (RMC, ZDA or
// gpsd), else the last date seen, moved on a day when the time of day has wrapped past
// midnight. The receiver's times are UTC, so the character is the UTC one of the weekday,
// "0" (Sunday) to "6"; without any date it is "/", UTC with no weekday, and the date 00/00/00.
char* date_time_field(NmeaState& s, const FixReport& f, char* out) {
    int tod = f.hour * 3600 + f.minute * 60 + f.second;
    int y = 0, m = 0, d = 0;
    bool dated = false;
    if (f.has_date) {
        y = f.year, m = f.month, d = f.day, dated = true;
    } else if (s.has_kept_date) {
        y = s.kept_year, m = s.kept_month, d = s.kept_day, dated = true;
        if (f.has_time && tod + 43200 < s.kept_tod_s) civil_from_days(days_from_civil(y, m, d) + 1, y, m, d);
    }
    if (dated) {
        s.has_kept_date = true;
        s.kept_year = y, s.kept_month = m, s.kept_day = d;
        if (f.has_time) s.kept_tod_s = tod;
    }
    char ref = '/';
    if (dated) ref = static_cast<char>('0' + weekday(days_from_civil(y, m, d)));
    out = put_digits(out, dated ? (y % 100 + 100) % 100 : 0, 2);
    out = put_digits(out, dated ? m : 0, 2);
    out = put_digits(out, dated ? d : 0, 2);
    *out++ = ref;
    out = put_digits(out, f.has_time ? f.hour : 0, 2);
    out = put_digits(out, f.has_time ? f.minute : 0, 2);
    return put_digits(out, f.has_time ? f.second : 0, 2);
}

// Fields 3 and 4: hemisphere letter, degrees, minutes and seconds in tenths, rounded as one
// number of tenths so that 59.96 seconds carries into the minute. The letters are upper case
// for a valid fix and lower case otherwise; without any position "n" and "e" with zeros.
char* angle_field(double deg, int degree_digits, char positive, char negative, bool has, bool valid, char* out) {
    char letter = has && deg < 0 ? negative : positive;
    long long t = has ? round_half_away(std::fabs(deg) * 36000.0) : 0;
    if (!valid || !has) letter = static_cast<char>(letter - 'A' + 'a');
    *out++ = letter;
    out = put_digits(out, std::min(t / 36000, degree_digits == 2 ? 99LL : 999LL), degree_digits);
    out = put_digits(out, t / 600 % 60, 2);
    return put_digits(out, t % 600, 3);
}

// A whole number right-aligned in width columns, held to what the columns can show; blanks
// for a value the fix does not have (the display reads them as 0, the exports as unknown).
char* number_field(bool has, double v, int width, long lo, long hi, char* out) {
    if (!has || !std::isfinite(v)) {
        std::memset(out, ' ', static_cast<size_t>(width));
        return out + width;
    }
    return put_right(out, std::clamp(static_cast<long>(round_half_away(std::clamp(v, -1e9, 1e9))), lo, hi), width);
}

// Field 7: the course in whole degrees, kept from the last fix that moved.
char* course_field(NmeaState& s, const FixReport& f, char* out) {
    bool moving = !f.has_speed || f.speed_kmh >= standing_kmh;
    if (f.has_course && moving && std::isfinite(f.course_deg))
        s.kept_course = static_cast<int>(((static_cast<long>(round_half_away(f.course_deg)) % 360) + 360) % 360);
    return number_field(s.kept_course >= 0, s.kept_course, 3, 0, 359, out);
}

// Fields 12 to 19: the satellites used in the fix first, then the strongest others; ties by
// system and number, so that equal satellites keep their channels from record to record.
// As one number, for satellites the record can name (a known system, a number of 1 to 999):
// not used, then the signal from the strongest down, the system and the number.
uint64_t channel_key(const SkySatellite& sat) {
    const uint64_t weaker = static_cast<uint64_t>(0x7FFFFFFFLL - sat.snr);  // 0 .. 2^32 - 1
    return static_cast<uint64_t>(!sat.used) << 45 | weaker << 13 | static_cast<uint64_t>(sat.system) << 10 |
           static_cast<uint64_t>(sat.number);
}

// The satellites the record can name in the order of the channels, into order; a sky of any
// size is sorted whole, so that what follows column 108 lists the eight channels first, in
// their order.
void order_sky(const std::vector<SkySatellite>& sky, std::vector<NmeaState::ChannelOrder>& order) {
    order.clear();
    for (const SkySatellite& sat : sky)
        if (sky_system_known(sat.system) && sat.number >= 1 && sat.number <= 999) order.push_back({channel_key(sat), &sat});
    std::sort(order.begin(), order.end(), [](const NmeaState::ChannelOrder& a, const NmeaState::ChannelOrder& b) { return a.key < b.key; });
}

char* channel_fields(const std::vector<NmeaState::ChannelOrder>& order, char* out) {
    for (size_t k = 0; k < 8; ++k, out += 5) {
        if (k >= order.size()) {
            std::memcpy(out, empty_channel, 5);
            continue;
        }
        const SkySatellite& sat = *order[k].sat;
        bool signal = sat.snr > 0;
        out[0] = satellite_letter(sat);
        out[1] = sat.elevation_deg >= -90 ? elevation_letter(sat.elevation_deg) : 'A';
        out[2] = sat.azimuth_deg >= 0 ? azimuth_letter(sat.azimuth_deg) : 'A';
        // "F" in use, "B" tracked with a signal, "A" in view without one.
        out[3] = sat.used ? 'F' : signal ? 'B' : 'A';
        out[4] = level_letter(sat.snr);
    }
    return out;
}

}  // namespace

// The DOP rounded to a whole number, in the class whose range holds it: 1 to 10 each a class
// of its own ("A".."J", below 1 counts as 1), then 11-12 "K", 13-15 "L", 16-20 "M", 21-30 "N",
// 31-50 "O", 51-99 "P" and 100 or more "Q". An unknown DOP is "Q": no geometry to speak of.
char dop_letter(double dop) {
    if (!(dop >= 0) || !std::isfinite(dop)) return 'Q';
    double r = std::floor(dop + 0.5);
    if (r <= 10) return static_cast<char>('A' + std::max(0, static_cast<int>(r) - 1));
    static const struct { int upto; char letter; } classes[] = {{12, 'K'}, {15, 'L'}, {20, 'M'}, {30, 'N'}, {50, 'O'}, {99, 'P'}};
    for (const auto& c : classes)
        if (r <= c.upto) return c.letter;
    return 'Q';
}

// The letter code holds the 32 GPS satellites. Every other satellite (SBAS, GLONASS, Galileo,
// BeiDou, QZSS, or a GPS number beyond 32) is shown as satellite 0, the character "@", which
// no GPS satellite has: its elevation, azimuth, state and level are shown as for any other,
// and it is never taken for a GPS satellite of the same number.
char satellite_letter(const SkySatellite& sat) {
    if (sat.system != gnss_gps || sat.number < 1 || sat.number > 32) return '@';
    return static_cast<char>(sat.number <= 24 ? 'A' + sat.number - 1 : 'a' + sat.number - 25);
}

char elevation_letter(int deg) {
    long e = std::clamp(tens(deg), -9L, 9L);
    return static_cast<char>(e >= 0 ? 'A' + e : 'a' - e);
}

char azimuth_letter(int deg) {
    long a = tens(deg) % 36;
    if (a < 0) a += 36;
    return static_cast<char>(a <= 18 ? 'A' + a : 'a' + (36 - a) - 1);
}

// The level bar grows two pixels a level, so a level of half the signal-to-noise ratio makes
// the bar about one pixel per dB-Hz: 50 dB-Hz, a strong signal, nearly fills the 52-pixel box
// ("Y"), 52 dB-Hz and more fill it ("Z"), 1 or 2 dB-Hz give the shortest bar ("A"). Without
// a signal the level is 0 ("@"): no bar.
char level_letter(int snr) {
    if (snr <= 0) return '@';
    return static_cast<char>('A' + std::clamp((snr + 1) / 2, 1, 26) - 1);
}

std::string build_record(NmeaState& s, const FixReport& f, const std::vector<SkySatellite>& sky) {
    std::string line;
    build_record_into(s, f, sky, line);
    return line;
}

void build_record_into(NmeaState& s, const FixReport& fix, const std::vector<SkySatellite>& sky, std::string& line) {
    // A sentence's values are in range already; a gpsd's are whatever its client library read.
    FixReport f = fix;
    keep_in_range(f);
    // A valid fix is two-dimensional ("3") or three-dimensional ("4") by the receiver's own
    // word (GSA, gpsd's mode), else three-dimensional when it has a height; no fix is "0".
    int dims = 0;
    if (f.valid && f.has_position) dims = f.mode == 2 ? 2 : f.mode == 3 ? 3 : f.has_height ? 3 : 2;
    // Field 9: the class of the HDOP for a two-dimensional fix, of the PDOP for a
    // three-dimensional one, each standing in for the other when it is missing.
    double dop = dims == 3 ? (f.pdop >= 0 ? f.pdop : f.hdop) : (f.hdop >= 0 ? f.hdop : f.pdop);
    char r[record_columns_full];
    char* out = r;
    std::memcpy(out, "SONY80", 6);
    out = date_time_field(s, f, out + 6);
    bool valid = f.valid && f.has_position;
    out = angle_field(f.lat_deg, 2, 'N', 'S', f.has_position, valid, out);
    out = angle_field(f.lon_deg, 3, 'E', 'W', f.has_position, valid, out);
    out = number_field(f.has_height, f.height_m, 5, -9999, 99999, out);     // field 5, metres above sea level
    out = number_field(f.has_speed, f.speed_kmh, 3, 0, 999, out);           // field 6, km/h
    out = course_field(s, f, out);                                           // field 7
    std::memcpy(out, field8_zeros, 13);
    out += 13;
    *out++ = dop_letter(dop);
    *out++ = dims == 2 ? '3' : dims == 3 ? '4' : '0';                        // field 10
    *out++ = 'A';                                                            // field 11: WGS-84
    order_sky(sky, s.sky_order);
    out = channel_fields(s.sky_order, out);
    std::memcpy(out, fields20to23_zeros, 5);
    // Every satellite, after the columns the old receiver's records have, and the sky as the
    // record's reader reads it back from there.
    const size_t n = s.sky_order.size();
    line.resize(record_columns_full + sky_mark.size() + sky_entry_size * n);
    char* at = line.data();
    std::memcpy(at, r, record_columns_full);
    std::memcpy(at + record_columns_full, sky_mark.data(), sky_mark.size());
    at += record_columns_full + sky_mark.size();
    s.line_sky.resize(n);
    for (size_t k = 0; k < n; ++k, at += sky_entry_size) put_sky_entry(at, *s.sky_order[k].sat, s.line_sky[k]);
    SourceFix& kept = s.built.kept[s.built.next];
    s.built.next = (s.built.next + 1) % s.built.kept.size();
    kept.line = line;
    kept.fix = f;
    ++s.records;
}

const std::vector<SkySatellite>* last_built_sky(const NmeaState& s, const std::string& line) {
    const SourceFix& last = s.built.kept[(s.built.next + s.built.kept.size() - 1) % s.built.kept.size()];
    return !line.empty() && last.line == line ? &s.line_sky : nullptr;
}

}  // namespace gv
