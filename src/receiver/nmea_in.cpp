// NMEA 0183 in: sentences checked and read field by field, gathered epoch by epoch.
//
// A receiver sends its cycle of sentences once per fix (1 to 10 times a second) and nothing
// says where a cycle ends. As gpsd does, the sentence seen last before the time changes is
// taken as the cycle's last one; from then on the record goes out right after it, not when the
// next cycle begins. Until it is learned, the record goes out when the time changes.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "machine/calendar.h"
#include "receiver/nmea_in.h"

namespace gv {

namespace {

using namespace fix_range;

constexpr double km_per_nautical_mile = 1.852;
// Bounds that no real receiver reaches, so that a stream of noise with good checksums costs
// neither memory nor time: satellites in a GSV part, in the sky, in use; sentence kinds an
// epoch keeps count of.
constexpr size_t satellites_per_part = 4, sky_limit = 256, used_limit = 64, seen_limit = 64;

// The fields of the sentence being read, by where they are bounded in its line: bounds[0]
// is the mark, bounds[k] the comma after field k - 1, bounds[n] the "*".
struct Fields {
    const char* line;
    const size_t* bounds;
    size_t n;
    size_t size() const { return n; }
    std::string_view operator[](size_t k) const {
        return std::string_view(line + bounds[k] + 1, bounds[k + 1] - bounds[k] - 1);
    }
    std::string_view back() const { return (*this)[n - 1]; }
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Up to fifteen digits the digits make an exact whole number and the power of ten is exact
// too, so one division rounds as the full conversion does, for a fraction of it.
constexpr size_t exact_digits = 15;
constexpr double powers_of_ten[exact_digits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A plain decimal number: an optional sign, digits, an optional fraction. Nothing else (no
// exponent, no blanks), so that noise never becomes a value.
bool decimal(std::string_view t, double& out) {
    const size_t size = t.size();
    if (size == 0 || size > 32) return false;
    const char* p = t.data();
    const size_t first = p[0] == '-' || p[0] == '+' ? 1 : 0;
    // Read and checked in one pass; the digits wrap past eighteen, where they are not used.
    unsigned long long whole = 0;
    size_t k = first, decimals = 0;
    for (unsigned d; k < size && (d = static_cast<unsigned char>(p[k]) - 48u) <= 9; ++k) whole = whole * 10 + d;
    size_t digits = k - first;
    if (k < size && p[k] == '.') {
        const size_t point = k;
        for (unsigned d; ++k < size && (d = static_cast<unsigned char>(p[k]) - 48u) <= 9;) whole = whole * 10 + d;
        decimals = k - point - 1;
        digits += decimals;
    }
    if (digits == 0 || k != size) return false;
    if (digits <= exact_digits) {
        const double v = static_cast<double>(whole) / powers_of_ten[decimals];
        out = p[0] == '-' ? -v : v;
        return true;
    }
    return std::from_chars(p + (p[0] == '+' ? 1 : 0), p + size, out).ec == std::errc{} && std::isfinite(out);
}

// A whole number of at most six digits with an optional sign ("07", "-5").
// Read some seventy times a fix, so inlined: the call would cost about what the reading does.
[[gnu::always_inline]] inline bool integer(std::string_view t, int& out) {
    const size_t size = t.size();
    const char* p = t.data();
    if (size == 2 || size == 3) {
        // Two or three digits, as nearly every satellite number, angle and signal comes: at once.
        const unsigned a = static_cast<unsigned char>(p[0]) - 48u, b = static_cast<unsigned char>(p[1]) - 48u;
        const unsigned c = size == 3 ? static_cast<unsigned char>(p[2]) - 48u : 0;
        if (a <= 9 && b <= 9 && c <= 9) {
            out = static_cast<int>(size == 2 ? a * 10 + b : a * 100 + b * 10 + c);
            return true;
        }
    }
    if (size == 0) return false;
    const size_t first = p[0] == '-' || p[0] == '+' ? 1 : 0;
    if (size - first - 1 > 5) return false;  // one to six digits
    int v = 0;
    for (size_t i = first; i < size; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - 48u;
        if (d > 9) return false;
        v = v * 10 + static_cast<int>(d);
    }
    out = p[0] == '-' ? -v : v;
    return true;
}

std::string_view field(const Fields& f, size_t n) { return n < f.size() ? f[n] : std::string_view{}; }

struct ClockTime {
    int hour = 0, minute = 0, second = 0, millis = 0;
};

// "hhmmss" or "hhmmss.sss" (any number of decimals): the time of day in milliseconds, or -1.
int time_ms(std::string_view t, ClockTime& out) {
    const size_t size = t.size();
    if (size < 6 || (size > 6 && t[6] != '.')) return -1;
    unsigned d[6];
    for (size_t k = 0; k < 6; ++k) d[k] = static_cast<unsigned char>(t[k]) - 48u;
    for (unsigned v : d)
        if (v > 9) return -1;
    for (size_t k = 7; k < size; ++k)
        if (!is_digit(t[k])) return -1;
    int h = static_cast<int>(d[0] * 10 + d[1]), m = static_cast<int>(d[2] * 10 + d[3]), sec = static_cast<int>(d[4] * 10 + d[5]);
    int ms = 0;
    for (size_t k = 7, scale = 100; k < size && k < 10; ++k, scale /= 10) ms += (t[k] - '0') * static_cast<int>(scale);
    if (!time_of_day_ok(h, m, sec)) return -1;
    out.hour = h, out.minute = m, out.second = std::min(sec, 59), out.millis = ms;
    return (h * 3600 + m * 60 + sec) * 1000 + ms;
}

// "ddmm.mmmm" with "N"/"S" (or "dddmm.mmmm" with "E"/"W"): signed degrees.
bool angle(std::string_view t, std::string_view hemi, double max_deg, char pos, char neg, double& out) {
    double v;
    if (t.empty() || t[0] == '-' || t[0] == '+' || !decimal(t, v) || hemi.size() != 1) return false;
    if (hemi[0] != pos && hemi[0] != neg) return false;
    double deg = std::floor(v / 100), min = v - deg * 100;
    if (min >= 60 || deg + min / 60 > max_deg) return false;
    out = (deg + min / 60) * (hemi[0] == neg ? -1 : 1);
    return true;
}

bool position(NmeaState& s, std::string_view lat, std::string_view ns, std::string_view lon, std::string_view ew,
              int rank, int& held_rank) {
    // GGA before RMC before GLL, whatever order they come in: each says the same, GGA to more digits.
    if (rank < held_rank) return true;
    double la, lo;
    if (!angle(lat, ns, max_lat_deg, 'N', 'S', la) || !angle(lon, ew, max_lon_deg, 'E', 'W', lo)) return false;
    held_rank = rank;
    s.epoch.has_position = true;
    s.epoch.lat_deg = la, s.epoch.lon_deg = lo;
    return true;
}

void vote(NmeaState& s, bool valid) { (valid ? s.valid_votes : s.invalid_votes)++; }

void set_date(FixReport& f, int y, int m, int d) {
    if (!date_ok(y, m, d)) return;
    f.has_date = true;
    f.year = y, f.month = m, f.day = d;
}

// ---- Sentences cut ----

constexpr uint64_t ones = 0x0101010101010101u, low7 = 0x7F7F7F7F7F7F7F7Fu;

// Eight bytes from at, the first in the lowest byte.
uint64_t load8(const char* at) {
    uint64_t w;
    std::memcpy(&w, at, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// The bytes of w below c, each as its high bit (exactly: no borrow runs between bytes).
uint64_t bytes_below(uint64_t w, unsigned char c) { return ~(((w & low7) + ones * (0x80u - c)) | w | low7); }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One pass over the line, eight bytes at a time: where the sentence begins, where its fields
// end (into bounds, as Fields reads them) and its checksum. The sentence begins,
// as gpsd reads a stream, at the last "$" (or "!", the encapsulated sentences' mark) before
// the first "*", so that an ST Teseo's "$$GPGGA" and noise before the "$" are skipped. True
// when "*HH" comes after the body, HH (either case) being the XOR of the bytes between the
// mark and the "*", with nothing but blanks after it. Of each word only the commas, the marks,
// the "*" and the few other bytes below "-" are looked at one by one; its XOR is taken lane
// by lane with the other words'.
bool scan_sentence(std::string_view line, std::vector<size_t>& bounds, size_t& count) {
    constexpr size_t none = std::string_view::npos;
    const char* at = line.data();
    const size_t size = line.size();
    size_t n = 0;  // the bounds so far, the mark's first
    size_t begin = none, star = none;
    uint64_t before = 0;  // the XOR of the words before the one being read
    uint64_t mark = 0;    // the same up to the mark, with it
    uint64_t sum = 0;     // the body's XOR, lane by lane
    // A bound for each byte at most, and the "*": room for all at once.
    if (bounds.size() <= size) bounds.resize(size + 1);
    size_t* b = bounds.data();
    // The word w at k: the commas, the marks, the "*" and the few other bytes below "-" (those
    // of e). True at the "*".
    auto word = [&](uint64_t w, uint64_t e, size_t k) {
        for (; e; e &= e - 1) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctzll(e)) >> 3;
            const size_t j = k + lane;
            const char c = at[j];
            if (c == ',') {
                b[n++] = j;
            } else if (c == '$' || c == '!') {
                begin = j, n = 0;
                b[n++] = j;
                mark = before ^ (w & (~0ull >> (8 * (7 - lane))));
            } else if (c == '*') {
                star = j;
                sum = before ^ (w & ((1ull << (8 * lane)) - 1)) ^ mark;
                return true;
            }
        }
        before ^= w;
        return false;
    };
    size_t k = 0;
    bool starred = false;
    for (; k + 8 <= size && !starred; k += 8) {
        const uint64_t w = load8(at + k);
        starred = word(w, bytes_below(w, '-'), k);
    }
    if (!starred && k < size) {
        // The last bytes: the line's last eight moved down, or the few there are.
        const size_t lanes = size - k;
        uint64_t w = 0;
        if (size >= 8) {
            w = load8(at + size - 8) >> (8 * (8 - lanes));
        } else {
            for (size_t j = 0; j < lanes; ++j) w |= static_cast<uint64_t>(static_cast<unsigned char>(at[k + j])) << (8 * j);
        }
        word(w, bytes_below(w, '-') & ((1ull << (8 * lanes)) - 1), k);
    }
    if (star == none || begin == none || star + 3 > size) return false;
    b[n] = star;
    count = n;
    for (size_t j = star + 3; j < size; ++j)
        if (!blank(at[j])) return false;
    sum ^= sum >> 32, sum ^= sum >> 16, sum ^= sum >> 8;
    const int hi = hex_value(at[star + 1]), lo = hex_value(at[star + 2]);
    return hi >= 0 && lo >= 0 && (sum & 0xff) == static_cast<unsigned>(hi * 16 + lo);
}

// ---- The sentences ----

void take_rmc(NmeaState& s, const Fields& f, int& rank) {
    FixReport& e = s.epoch;
    std::string_view status = field(f, 2);
    if (status == "A" || status == "V") vote(s, status == "A");
    position(s, field(f, 3), field(f, 4), field(f, 5), field(f, 6), 2, rank);
    double v;
    if (decimal(field(f, 7), v) && not_negative(v)) e.has_speed = true, e.speed_kmh = v * km_per_nautical_mile;
    if (decimal(field(f, 8), v)) e.has_course = true, e.course_deg = v;
    std::string_view d = field(f, 9);
    if (d.size() == 6 && std::all_of(d.begin(), d.end(), is_digit)) {
        s.epoch_date_ms = -1;  // the date of the epoch's own time
        int yy = (d[4] - '0') * 10 + (d[5] - '0');
        // Two digits of year: the receivers this program meets are from 1980 on.
        set_date(e, yy < 80 ? 2000 + yy : 1900 + yy, (d[2] - '0') * 10 + (d[3] - '0'), (d[0] - '0') * 10 + (d[1] - '0'));
    }
}

void take_gga(NmeaState& s, const Fields& f, int& rank) {
    FixReport& e = s.epoch;
    int quality;
    if (integer(field(f, 6), quality)) vote(s, quality > 0);
    position(s, field(f, 2), field(f, 3), field(f, 4), field(f, 5), 3, rank);
    double v;
    if (decimal(field(f, 8), v) && not_negative(v)) e.hdop = v;
    if (decimal(field(f, 9), v) && (field(f, 10).empty() || field(f, 10) == "M")) e.has_height = true, e.height_m = v;
}

// GNS, the position of a receiver of several systems, read as GGA: "time,lat,N/S,lon,E/W,mode,
// used,HDOP,height,separation,age,station", and in NMEA 4.10 a status. The mode has a letter
// for each system: N no fix, A autonomous, D differential, P precise, R and F real-time
// kinematic, E estimated, M manual, S simulated. The fix is valid when any system has one.
// The number of satellites used has no place in the record, as GGA's has not.
void take_gns(NmeaState& s, const Fields& f, int& rank) {
    FixReport& e = s.epoch;
    std::string_view mode = field(f, 6);
    bool any_fix = false, known = !mode.empty();
    for (char c : mode) {
        if (std::strchr("ADPRFEMS", c)) any_fix = true;
        else if (c != 'N') known = false;
    }
    if (known) vote(s, any_fix);
    position(s, field(f, 2), field(f, 3), field(f, 4), field(f, 5), 3, rank);
    double v;
    if (decimal(field(f, 8), v) && not_negative(v)) e.hdop = v;
    if (decimal(field(f, 9), v)) e.has_height = true, e.height_m = v;
}

void take_gll(NmeaState& s, const Fields& f, int& rank) {
    std::string_view status = field(f, 6);
    if (status == "A" || status == "V") vote(s, status == "A");
    position(s, field(f, 1), field(f, 2), field(f, 3), field(f, 4), 1, rank);
}

void take_vtg(NmeaState& s, const Fields& f) {
    FixReport& e = s.epoch;
    double v;
    // NMEA 2 and later: "course,T,course,M,knots,N,km/h,K"; the oldest: "course,course,knots,km/h".
    bool lettered = field(f, 2) == "T" || field(f, 4) == "M" || field(f, 6) == "N" || field(f, 8) == "K";
    if (decimal(field(f, 1), v)) e.has_course = true, e.course_deg = v;
    if (decimal(field(f, lettered ? 7 : 4), v) && not_negative(v)) e.has_speed = true, e.speed_kmh = v;
    else if (decimal(field(f, lettered ? 5 : 3), v) && not_negative(v)) e.has_speed = true, e.speed_kmh = v * km_per_nautical_mile;
}

void take_zda(NmeaState& s, const Fields& f) {
    int d, m, y;
    if (integer(field(f, 2), d) && integer(field(f, 3), m) && integer(field(f, 4), y) && field(f, 4).size() == 4) {
        set_date(s.epoch, y, m, d);
        ClockTime when;
        s.epoch_date_ms = time_ms(field(f, 1), when);  // a ZDA ahead of the fix may be past midnight
    }
}

// The talkers whose satellites are numbered alike, found once a sentence, not once a satellite.
enum class Talker { glonass, galileo, beidou, qzss, navic, nmea, other };

Talker talker_class(std::string_view t) {
    if (t.size() != 2) return Talker::other;
    auto is = [&](char a, char b) { return t[0] == a && t[1] == b; };
    if (is('G', 'L')) return Talker::glonass;
    if (is('G', 'A')) return Talker::galileo;
    if (is('G', 'B') || is('B', 'D')) return Talker::beidou;
    if (is('G', 'Q')) return Talker::qzss;
    if (is('G', 'I')) return Talker::navic;
    if (is('G', 'P') || is('G', 'N')) return Talker::nmea;
    return Talker::other;
}

[[gnu::always_inline]] inline void system_of(Talker talker, int id, int& system, int& number) {
    number = id;
    switch (talker) {
    case Talker::glonass:
        system = gnss_glonass;
        if (id > 64 && id <= 96) number = id - 64;
        break;
    case Talker::galileo:
        system = gnss_galileo;
        if (id > 300 && id <= 336) number = id - 300;
        break;
    case Talker::beidou:
        system = gnss_beidou;
        if (id > 200 && id <= 263) number = id - 200;
        else if (id > 400 && id <= 463) number = id - 400;
        break;
    case Talker::qzss:
        system = gnss_qzss;
        if (id >= 193 && id <= 202) number = id - 192;
        break;
    case Talker::navic: system = gnss_navic; break;
    case Talker::nmea:
        // NMEA's own numbering: 1-32 GPS, 33-64 SBAS (PRN 120-151), 65-96 GLONASS, and the
        // numbers receivers use beyond it: SBAS 120-158, QZSS 193-202, BeiDou 201-263 (the
        // older) and 401-463, Galileo 301-336.
        if (id <= 32) system = gnss_gps;
        else if (id <= 64) system = gnss_sbas, number = id + 87;
        else if (id <= 96) system = gnss_glonass, number = id - 64;
        else if (id >= 120 && id <= 158) system = gnss_sbas;
        else if (id >= 193 && id <= 202) system = gnss_qzss, number = id - 192;
        else if (id > 200 && id <= 263) system = gnss_beidou, number = id - 200;
        else if (id > 300 && id <= 336) system = gnss_galileo, number = id - 300;
        else if (id > 400 && id <= 463) system = gnss_beidou, number = id - 400;
        else system = gnss_other;
        break;
    default: system = gnss_other;
    }
}

// NMEA 4.10 GSA and GSV end with a system number; GN sentences are split by it.
std::string_view talker_of_system(std::string_view id, std::string_view talker) {
    static constexpr const char* talkers[] = {"", "GP", "GL", "GA", "GB", "GQ", "GI"};
    int n;
    if (talker == "GN" && integer(id, n) && n >= 1 && n <= 6) return talkers[n];
    return talker;
}

// A system number: NMEA 4.11 ends GSA with one digit, 1 (GPS) to 6 (NavIC). The DOPs before
// it are written with a decimal point.
bool system_number(std::string_view t) { return t.size() == 1 && t[0] >= '1' && t[0] <= '6'; }

void take_gsa(NmeaState& s, const Fields& f, std::string_view talker) {
    // The first GSA of an epoch starts the list of satellites in use; the others add theirs.
    if (!s.epoch_has_gsa) s.used.clear();
    s.epoch_has_gsa = true;
    // "mode,fix,slots...,PDOP,HDOP,VDOP", and in NMEA 4.11 the system's number after them.
    // Twelve slots are the rule, but receivers of many systems send more (24 and beyond), so
    // the DOPs are found from the end. Fewer fields than twelve slots and three DOPs keep the
    // places of the twelve.
    const bool has_system = f.size() == 19 || (f.size() > 19 && system_number(f.back()));
    const size_t pdop_at = f.size() >= 18 ? f.size() - 3 - (has_system ? 1 : 0) : 15;
    const Talker system_talker = talker_class(talker_of_system(has_system ? f.back() : std::string_view{}, talker));
    int mode;
    if (integer(field(f, 2), mode) && mode >= 1 && mode <= 3) s.gsa_mode = std::max(s.gsa_mode, mode);
    for (size_t k = 3; k < pdop_at && k < f.size(); ++k) {
        int id, system, number;
        if (!integer(f[k], id) || id <= 0) continue;
        system_of(system_talker, id, system, number);
        if (s.used.size() < used_limit) s.used.emplace_back(system, number);
    }
    double v;
    if (decimal(field(f, pdop_at), v) && not_negative(v)) s.gsa_pdop = v;
    if (decimal(field(f, pdop_at + 1), v) && not_negative(v)) s.gsa_hdop = v;
}

// GSV: "total,part,in view", then up to four "number,elevation,azimuth,SNR", and in NMEA 4.10
// a signal number. The parts of one talker's set come in order; a set completes the sky.
// Some receivers name the signal on some parts of a set only (the Quectel LC79D on its last
// part alone), so a part is known by its talker and the set's signal by any part that names
// it; parts that name two signals are not one set. Returns true when the set's last part came.
bool take_gsv(NmeaState& s, const Fields& f, std::string_view talker) {
    int total, part;
    if (!integer(field(f, 1), total) || !integer(field(f, 2), part) || total < 1 || total > 99 || part < 1 || part > total)
        return false;
    bool has_signal = f.size() > 4 && (f.size() - 4) % 4 == 1;
    const int talker_key = (static_cast<unsigned char>(talker[0]) << 16) | (static_cast<unsigned char>(talker[1]) << 8);
    // The signal's number (NMEA 4.10: one hex digit); 0 where the part does not name one.
    const int signal = has_signal && !f.back().empty() ? static_cast<unsigned char>(f.back()[0]) : 0;
    if (part == 1) {
        s.gsv_parts.clear();
        s.gsv_key = talker_key, s.gsv_signal = signal, s.gsv_total = total, s.gsv_next = 1;
    }
    if (talker_key != s.gsv_key || part != s.gsv_next || total != s.gsv_total ||
        (signal && s.gsv_signal && signal != s.gsv_signal)) {
        s.gsv_next = 0;  // a part went missing: the set is not used
        return false;
    }
    if (signal) s.gsv_signal = signal;
    size_t end = f.size() - (has_signal ? 1 : 0);
    const Talker numbering = talker_class(talker);
    for (size_t k = 4; k < end && k < 4 + 4 * satellites_per_part; k += 4) {
        int id, system, number, v;
        if (!integer(f[k], id) || id <= 0) continue;
        SkySatellite sat;
        system_of(numbering, id, system, number);
        sat.system = system, sat.number = number;
        if (k + 1 < end && integer(f[k + 1], v)) sat.elevation_deg = v;
        if (k + 2 < end && integer(f[k + 2], v)) sat.azimuth_deg = v;
        if (k + 3 < end && integer(f[k + 3], v)) sat.snr = v;
        keep_in_range(sat);
        s.gsv_parts.push_back(sat);
    }
    if (part < total) {
        ++s.gsv_next;
        return false;
    }
    // The set replaces what this talker's set of this signal said before.
    const int key = s.gsv_key | s.gsv_signal;
    s.gsv_next = 0;
    if (s.gsv_parts.size() <= sky_limit && std::all_of(s.sky_origin.begin(), s.sky_origin.end(), [&](int o) { return o == key; })) {
        // The sky was this set's alone, as with a receiver of one talker: the parts are the sky.
        s.sky.swap(s.gsv_parts);
        s.sky_origin.assign(s.sky.size(), key);
        return true;
    }
    size_t kept = 0;
    for (size_t k = 0; k < s.sky.size(); ++k)
        if (s.sky_origin[k] != key) {
            s.sky[kept] = s.sky[k];
            s.sky_origin[kept++] = s.sky_origin[k];
        }
    s.sky.resize(kept);
    s.sky_origin.resize(kept);
    for (const SkySatellite& sat : s.gsv_parts) {
        if (s.sky.size() >= sky_limit) {
            s.sky.erase(s.sky.begin());
            s.sky_origin.erase(s.sky_origin.begin());
        }
        s.sky.push_back(sat);
        s.sky_origin.push_back(key);
    }
    return true;
}

// ---- Epochs ----

void start_epoch(NmeaState& s) {
    s.epoch = FixReport{};
    s.epoch_open = s.epoch_emitted = false;
    s.epoch_time_ms = -1;
    s.valid_votes = s.invalid_votes = 0;
    s.epoch_has_gsa = false;
    s.epoch_date_ms = -1;
    s.epoch_side_timed = 0;
    s.gsa_mode = 0;
    s.gsa_pdop = s.gsa_hdop = -1;
    s.seen.clear();
    s.last_key = 0;
    s.last_count = 0;
    s.position_rank = 0;
}

// The sky as the record shows it: the satellites in view, one entry each (the strongest of
// its signals), marked when the fix uses them, and those in use that no GSV has named yet.
void epoch_sky(const NmeaState& s, std::vector<SkySatellite>& sky) {
    sky.clear();
    // Satellites of one GSV set are there once each; only sets of several talkers or signals
    // can name one twice.
    bool one_set = std::all_of(s.sky_origin.begin(), s.sky_origin.end(), [&](int o) { return o == s.sky_origin[0]; });
    if (one_set) sky = s.sky;
    for (size_t k = 0; !one_set && k < s.sky.size(); ++k) {
        const SkySatellite& sat = s.sky[k];
        auto same = std::find_if(sky.begin(), sky.end(), [&](const SkySatellite& o) {
            return o.system == sat.system && o.number == sat.number;
        });
        if (same == sky.end()) sky.push_back(sat);
        else if (sat.snr > same->snr) same->snr = sat.snr;
    }
    for (const auto& id : s.used) {
        const int system = id.first, number = id.second;
        auto in = std::find_if(sky.begin(), sky.end(), [&](const SkySatellite& o) {
            return o.system == system && o.number == number;
        });
        if (in != sky.end()) {
            in->used = true;
        } else {
            SkySatellite sat;
            sat.system = system, sat.number = number, sat.used = true;
            sky.push_back(sat);
        }
    }
}

void finish_epoch(NmeaState& s, std::string& record) {
    FixReport f = s.epoch;
    // A cycle without a time of its own is at the time the receiver gave last, as gpsd reads
    // it: a clock-less fix between two of the receiver's ZDA is not shown at midnight.
    NmeaState::GivenTime& given = s.given_time;
    if (f.has_time) {
        given = {true, f.hour, f.minute, f.second, f.millis};
    } else if (given.known) {
        f.has_time = true;
        f.hour = given.hour, f.minute = given.minute, f.second = given.second, f.millis = given.millis;
    }
    // Valid when RMC, GGA or GLL says so and none of them says otherwise.
    f.valid = f.has_position && s.valid_votes > 0 && s.invalid_votes == 0;
    // A date that came with a time on the other side of midnight from the fix's.
    constexpr int half_day_ms = 12 * 3600 * 1000;
    if (f.has_date && s.epoch_date_ms >= 0 && s.epoch_time_ms >= 0) {
        int step = s.epoch_time_ms - s.epoch_date_ms > half_day_ms ? -1 : s.epoch_date_ms - s.epoch_time_ms > half_day_ms ? 1 : 0;
        if (step) civil_from_days(days_from_civil(f.year, f.month, f.day) + step, f.year, f.month, f.day);
    }
    if (s.epoch_has_gsa) {
        f.mode = s.gsa_mode;
        if (s.gsa_pdop >= 0) f.pdop = s.gsa_pdop;
        if (f.hdop < 0) f.hdop = s.gsa_hdop;
    }
    s.epoch_emitted = true;
    epoch_sky(s, s.sky_shown);
    build_record_into(s, f, s.sky_shown, record);
}

// The two talker letters and the type as one number, for counting sentences cheaply.
int sentence_key(std::string_view talker, std::string_view type) {
    static constexpr const char* types[] = {"RMC", "GGA", "GSA", "GSV", "VTG", "ZDA", "GLL", "GNS"};
    int code = 0;
    while (code < 8 && !(type[0] == types[code][0] && type[1] == types[code][1] && type[2] == types[code][2])) ++code;
    return (static_cast<unsigned char>(talker[0]) << 16) | (static_cast<unsigned char>(talker[1]) << 8) | (code + 1);
}


int count_of(NmeaState& s, int key, bool add) {
    for (auto& [k, n] : s.seen)
        if (k == key) return add ? ++n : n;
    if (add && s.seen.size() < seen_limit) s.seen.emplace_back(key, 1);
    return add ? 1 : 0;
}

}  // namespace

bool nmea_checksum_ok(std::string_view line) {
    std::vector<size_t> bounds;
    size_t count;
    return scan_sentence(line, bounds, count);
}

void satellite_system(std::string_view t, int id, int& system, int& number) { system_of(talker_class(t), id, system, number); }

bool nmea_take_line(NmeaState& s, std::string_view line, std::string& record) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    size_t count;
    if (!scan_sentence(line, s.fields, count)) {
        ++s.bad_checksums;
        return false;
    }
    const Fields f{line.data(), s.fields.data(), count};
    // A sentence of a known talker: two letters and the three of its type. Proprietary
    // sentences ("$P...") and the rest say nothing of the fix.
    if (f[0].size() != 5 || f[0][0] == 'P') return false;
    std::string_view talker = f[0].substr(0, 2), type = f[0].substr(2);
    const int key = sentence_key(talker, type);
    const int code = key & 0xff;  // 1 RMC, 2 GGA, 3 GSA, 4 GSV, 5 VTG, 6 ZDA, 7 GLL, 8 GNS; 9 another
    if (code > 8) return false;
    ++s.sentences;

    ClockTime when;
    int t = -1;
    const bool fix_timed = code == 1 || code == 2 || code == 8;
    bool timed = fix_timed || code == 6 || code == 7;
    if (timed) t = time_ms(field(f, code == 7 ? 5 : 1), when);
    // Some receivers' ZDA or GLL run off the fix (a ZDA 2 s ahead, a GLL between an RMC and
    // a GGA a second ahead), others send theirs first in the cycle, at the time of the fix
    // that follows. Once RMC, GGA or GNS time the epochs, a ZDA or GLL at another time than
    // the epoch's joins the epoch it comes in, and its date counts there, until the next fix
    // sentence shows that it leads its cycle: from then on it starts its epoch as the fix's.
    bool leads_now = false;
    if (fix_timed && t >= 0) {
        s.fix_sentences_timed = true;
        for (int k = 0; k < 2; ++k) {
            if (s.side_pending_ms[k] >= 0 && s.side_leads[k] == 0) {
                s.side_leads[k] = s.side_pending_ms[k] == t ? 1 : -1;
                leads_now = leads_now || s.side_leads[k] == 1;
            }
            s.side_pending_ms[k] = -1;
        }
    } else if (timed && s.fix_sentences_timed && t != s.epoch_time_ms) {
        const int k = code == 6 ? 0 : 1;
        if (s.side_leads[k] <= 0) {
            if (s.side_leads[k] == 0) s.side_pending_ms[k] = t;
            timed = false, t = -1;
        }
    }
    bool ready = false;
    // The cycle is over when the time changes, or when a timed sentence comes a second time
    // in one epoch (a receiver without a clock yet, or one that repeats its time).
    bool new_time = t >= 0 && s.epoch_time_ms >= 0 && t != s.epoch_time_ms;
    // An epoch that a ZDA or GLL alone has timed, and the fix comes at another time: that one
    // runs off the fix, and the epoch is the fix's.
    if (new_time && fix_timed && s.epoch_side_timed) {
        s.side_leads[s.epoch_side_timed - 1] = -1;
        s.epoch_time_ms = -1;
        new_time = false;
    }
    bool repeated = timed && count_of(s, key, false) > 0;
    bool after_emitted = s.epoch_emitted && !(t >= 0 && t == s.epoch_time_ms);
    if (s.epoch_open && (new_time || repeated || after_emitted)) {
        if (s.last_key) s.ender_key = s.last_key, s.ender_count = s.last_count;
        // The ZDA or GLL that led this cycle was counted in the last: the next change of
        // time learns the cycle's end.
        if (leads_now) s.ender_key = 0;
        if (!s.epoch_emitted) {
            finish_epoch(s, record);
            ready = true;
        }
        start_epoch(s);
    } else if (s.epoch_emitted && t >= 0 && t == s.epoch_time_ms) {
        // More of an epoch already sent: the cycle's last sentence was taken too early; the
        // next change of time learns the right one.
        s.ender_key = 0;
    }
    s.epoch_open = true;
    if (fix_timed && t >= 0 && t == s.epoch_time_ms) s.epoch_side_timed = 0;
    if (t >= 0 && s.epoch_time_ms < 0) {
        s.epoch_time_ms = t;
        s.epoch_side_timed = fix_timed ? 0 : code == 6 ? 1 : 2;
        s.epoch.has_time = true;
        s.epoch.hour = when.hour, s.epoch.minute = when.minute, s.epoch.second = when.second;
        s.epoch.millis = when.millis;
    }

    bool counts = true;  // a GSV counts once per set, at its last part
    switch (code) {
    case 1: take_rmc(s, f, s.position_rank); break;
    case 2: take_gga(s, f, s.position_rank); break;
    case 7: take_gll(s, f, s.position_rank); break;
    case 8: take_gns(s, f, s.position_rank); break;
    case 5: take_vtg(s, f); break;
    case 6: take_zda(s, f); break;
    case 3: take_gsa(s, f, talker); break;
    default: counts = take_gsv(s, f, talker); break;
    }
    if (counts) {
        s.last_key = key;
        s.last_count = count_of(s, key, true);
    }
    if (!ready && counts && !s.epoch_emitted && s.ender_key && key == s.ender_key &&
        s.last_count == s.ender_count) {
        finish_epoch(s, record);
        return true;
    }
    return ready;
}

bool nmea_flush(NmeaState& s, std::string& record) {
    if (!s.epoch_open || s.epoch_emitted) return false;
    // A ZDA or GLL that came after the last fix sentence, at a time of its own, is no fix.
    if (s.fix_sentences_timed && s.epoch_side_timed) return false;
    finish_epoch(s, record);
    return true;
}

}  // namespace gv
