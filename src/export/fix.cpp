// Decoding a record for the outside world: strict where the display is forgiving, so that
// what cannot be read is left out instead of becoming 0.
#include <cmath>
#include <cstdlib>

#include "machine/calendar.h"
#include "export/export.h"

namespace gv {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits at [at, at + n) of s as a number, or -1 if any of them is not a digit.
int digits(const std::string& s, size_t at, size_t n) {
    if (at + n > s.size()) return -1;
    int v = 0;
    for (size_t k = at; k < at + n; ++k) {
        if (!is_digit(s[k])) return -1;
        v = v * 10 + (s[k] - '0');
    }
    return v;
}

// A decimal number with blanks around it ("    8", "  -25", " 12"); false for anything else.
bool parse_decimal(const std::string& text, double& out) {
    size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return false;
    size_t b = text.find_last_not_of(' ');
    std::string t = text.substr(a, b - a + 1);
    bool digit = false;
    for (size_t k = 0; k < t.size(); ++k) {
        char c = t[k];
        if (is_digit(c)) digit = true;
        else if (!((c == '-' || c == '+') && k == 0) && c != '.') return false;
    }
    if (!digit || t.find('.') != t.rfind('.')) return false;
    out = std::strtod(t.c_str(), nullptr);
    return std::isfinite(out);
}


void set_from_epoch(ExportFix& f, int64_t t) {
    f.epoch_s = t;
    int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    int64_t sod = t - days * 86400;
    civil_from_days(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(sod / 3600);
    f.minute = static_cast<int>(sod / 60 % 60);
    f.second = static_cast<int>(sod % 60);
}

// Field 2: YYMMDD, the time-reference character, HHMMSS. The reference character picks UTC,
// GPS time or local time by the same code comparisons as the time line.
void decode_time(const std::string& f2, int weeks, ExportFix& f) {
    if (f2.size() < 13) return;
    int yy = digits(f2, 0, 2), mo = digits(f2, 2, 2), dd = digits(f2, 4, 2);
    int tod = record_time_of_day(f2);
    if (yy < 0 || mo < 1 || mo > 12 || dd < 1 || tod < 0) return;
    // Two-digit years: GPS began in 1980, so 80..99 are the 1900s.
    int year = yy >= 80 ? 1900 + yy : 2000 + yy;
    if (dd > days_in_month(year, mo)) return;
    unsigned char ref = static_cast<unsigned char>(f2[6]);
    // Moved on past the receiver's week rollover before GPS time becomes UTC: the leap
    // seconds are those of the true date.
    int64_t t = (days_from_civil(year, mo, dd) + weeks * 7LL) * 86400 + tod;
    bool gps = ref > '6' && ref <= 'G';
    f.utc = ref <= 'G';
    if (gps) t -= gps_utc_offset_s(t - gps_utc_offset_s(t));
    set_from_epoch(f, t);
    f.has_time = true;
}

// "N5122362": letter, degrees, minutes, seconds in tenths; lon has three degree digits.
bool decode_angle(const std::string& field, size_t deg_digits, int max_deg, double& out) {
    if (field.size() != 1 + deg_digits + 5) return false;
    int deg = digits(field, 1, deg_digits), min = digits(field, 1 + deg_digits, 2),
        tenths = digits(field, 3 + deg_digits, 3);
    if (deg < 0 || min < 0 || tenths < 0 || min > 59 || tenths > 599) return false;
    int64_t total = static_cast<int64_t>(deg) * 36000 + min * 600 + tenths;
    if (total > static_cast<int64_t>(max_deg) * 36000) return false;
    out = static_cast<double>(total) / 36000.0;
    return true;
}

void decode_position(const RecordState& rec, ExportFix& f) {
    const std::string &f3 = rec.field[3], &f4 = rec.field[4];
    if (f3.empty() || f4.empty()) return;
    char lat_letter = f3[0], lon_letter = f4[0];
    bool lat_ok = lat_letter == 'N' || lat_letter == 'S' || lat_letter == 'n' || lat_letter == 's';
    bool lon_ok = lon_letter == 'E' || lon_letter == 'W' || lon_letter == 'e' || lon_letter == 'w';
    double lat = 0, lon = 0;
    if (!lat_ok || !lon_ok || !decode_angle(f3, 2, 90, lat) || !decode_angle(f4, 3, 180, lon)) return;
    f.lat_deg = lat_letter == 'S' || lat_letter == 's' ? -lat : lat;
    f.lon_deg = lon_letter == 'W' || lon_letter == 'w' ? -lon : lon;
    f.has_position = true;
    // Only an upper-case latitude letter marks a fix; lower case is a position without one.
    f.valid = lat_letter == 'N' || lat_letter == 'S';
}

// A satellite group; false when it is not five characters or gives no possible number.
bool decode_satellite(const std::string& g, ExportSatellite& s) {
    if (g.size() != 5) return false;
    auto code = [&](size_t k) { return static_cast<int>(static_cast<unsigned char>(g[k])); };
    s.prn = code(0) > 'X' ? code(0) - 72 : code(0) - 64;
    s.elevation_deg = code(1) < 'a' ? (code(1) - 'A') * 10 : -(code(1) - 'a') * 10;
    int az = code(2) < 'a' ? (code(2) - 'A') * 10 : -(code(2) - 'a' + 1) * 10;
    s.state = code(3) - 64;
    s.level = code(4) - 64;
    if (s.prn < 1 || s.prn > 32 || s.elevation_deg < -90 || s.elevation_deg > 90 || az < -180 || az > 360)
        return false;
    // The receiver counts west of south as negative; NMEA wants 0..359 from north.
    s.azimuth_deg = (az % 360 + 360) % 360;
    if (s.level < 0) s.level = 0;
    if (s.level > 99) s.level = 99;
    return true;
}

}  // namespace


int record_time_of_day(const std::string& f2) {
    int hh = digits(f2, 7, 2), mm = digits(f2, 9, 2), ss = digits(f2, 11, 2);
    if (hh < 0 || mm < 0 || ss < 0 || hh > 23 || mm > 59 || ss > 59) return -1;
    return hh * 3600 + mm * 60 + ss;
}

int gps_utc_offset_s(int64_t utc) {
    long long y;
    int m, d;
    civil_from_days(utc >= 0 ? utc / 86400 : (utc - 86399) / 86400, y, m, d);
    return gps_minus_utc_s(y, m);
}

double dop_value(int index) {
    // "11 - 12" .. "51 - 99" stand for the middle of their range; "Over 100" for the largest
    // value an NMEA DOP field usually carries.
    static const double ranges[7] = {11.5, 14.0, 18.0, 25.5, 40.5, 75.0, 99.9};
    if (index >= 1 && index <= 10) return index;
    if (index >= 11 && index <= 17) return ranges[index - 11];
    return 0;
}

ExportFix decode_export_fix(const RecordState& rec, int weeks) {
    ExportFix f;
    decode_time(rec.field[2], weeks, f);
    decode_position(rec, f);
    double v = 0;
    if (parse_decimal(rec.field[5], v)) f.has_height = true, f.height_m = v;
    if (parse_decimal(rec.field[6], v) && v >= 0) f.has_speed = true, f.speed_kmh = v;
    if (parse_decimal(rec.field[7], v) && v >= 0 && v < 360) f.has_course = true, f.course_deg = v;
    const std::string &f9 = rec.field[9], &f10 = rec.field[10];
    if (f10.size() == 1 && is_digit(f10[0])) f.sats_used = f10[0] - '0';
    if (f.valid) f.dimensions = f.sats_used == 4 ? 3 : 2;
    if (f9.size() == 1 && f9[0] >= 'A' && f9[0] <= 'Q') {
        f.dop_index = f9[0] - 'A' + 1;
        f.dop = dop_value(f.dop_index);
        f.dop_is_pdop = f.sats_used == 4;
    }
    if (rec.has_sky) {
        // Every satellite of every system, each by its own number.
        f.from_sky = true;
        for (const SkySatellite& sat : rec.sky) {
            ExportSatellite s;
            s.from_sky = true;
            s.system = sat.system, s.prn = sat.number;
            s.has_elevation = sat.elevation_deg >= -90, s.elevation_deg = s.has_elevation ? sat.elevation_deg : 0;
            s.has_azimuth = sat.azimuth_deg >= 0, s.azimuth_deg = s.has_azimuth ? sat.azimuth_deg : 0;
            s.snr = sat.snr;
            s.state = sat.used ? 6 : sat.snr > 0 ? 2 : 1;
            s.level = sat.snr > 0 ? (sat.snr + 1) / 2 : 0;
            f.satellites.push_back(s);
        }
        return f;
    }
    for (int k = 12; k <= 19; ++k) {
        ExportSatellite s;
        if (!decode_satellite(rec.field[k], s)) continue;
        bool seen = false;
        for (const ExportSatellite& o : f.satellites) seen = seen || o.prn == s.prn;
        if (!seen) f.satellites.push_back(s);
    }
    return f;
}

ExportState& export_state(Program& p) {
    auto& s = p.con.options.export_state;
    if (!s) s = std::make_shared<ExportState>();
    return *s;
}

}  // namespace gv
