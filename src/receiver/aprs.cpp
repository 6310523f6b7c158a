// APRS position reports and the frames that carry them.
//
// The report is the uncompressed "position with timestamp, no messaging" of APRS 1.01:
//   /HHMMSSh DDMM.hhN T DDDMM.hhE C CCC/SSS [/A=aaaaaa] comment
// The receiver's degrees, minutes and tenths of seconds become minutes to the hundredth
// (rounded half up); the hemisphere letters give the signs; the speed goes from km/h to knots
// and the height from metres to feet. A record built from an NMEA or gpsd fix has its values
// from the fix itself, rounded once: through the record's fields they would be rounded twice
// (57.3 m is 57 m, then 187 ft; 10.51 kn is 19 km/h, then 10 kn).
#include "receiver/aprs.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "machine/calendar.h"
#include "machine/numbers.h"
#include "machine/text.h"
#include "receiver/week_fix.h"

namespace gv {

const char* const aprs_destination = "APZGPV";

namespace {

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!std::isdigit(c)) return false;
    return true;
}

// CALL or CALL-SSID, as AX.25 addresses take it.
bool split_address(const std::string& text, std::string& call, int& ssid, std::string& why) {
    size_t dash = text.find('-');
    call = text.substr(0, dash);
    ssid = 0;
    if (call.empty() || call.size() > 6) {
        why = "\"" + text + "\": a callsign has one to six letters or digits";
        return false;
    }
    for (unsigned char c : call) {
        if (!std::isupper(c) && !std::isdigit(c)) {
            why = "\"" + text + "\": a callsign has only letters and digits";
            return false;
        }
    }
    if (dash == std::string::npos) return true;
    std::string s = text.substr(dash + 1);
    // "-0" is the bare callsign; leading zeros and other texts are refused.
    if (!all_digits(s) || s.size() > 2 || (s.size() == 2 && s[0] == '0') || std::stoi(s) > 15) {
        why = "\"" + text + "\": the SSID after '-' is 0 to 15";
        return false;
    }
    ssid = std::stoi(s);
    return true;
}

std::string upper(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// One address of the address field: six characters shifted left by one, then the SSID byte
// with its two reserved bits set.
std::string ax25_address(const std::string& text, bool command_bit, bool last) {
    std::string call;
    int ssid = 0;
    std::string why;
    split_address(text, call, ssid, why);
    call.resize(6, ' ');
    std::string out;
    for (char c : call) out += static_cast<char>(static_cast<unsigned char>(c) << 1);
    int b = 0x60 | (ssid << 1) | (command_bit ? 0x80 : 0) | (last ? 1 : 0);
    out += static_cast<char>(b);
    return out;
}

std::vector<std::string> path_items(const std::string& path) {
    std::vector<std::string> out;
    if (path.empty()) return out;
    for (size_t at = 0;;) {
        size_t comma = path.find(',', at);
        out.push_back(path.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

// Degrees, minutes and tenths of seconds as the record has them, in hundredths of a minute
// (half up); -1 when the characters are no such value.
long hundredths_of_minute(const std::string& deg, const std::string& min, const std::string& tenths, long max_deg) {
    if (!all_digits(deg) || !all_digits(min) || !all_digits(tenths) || tenths.size() != 3) return -1;
    long d = std::stol(deg), m = std::stol(min), t = std::stol(tenths);
    if (m >= 60 || t >= 600) return -1;
    long h = (d * 60 + m) * 100 + (t + 3) / 6;
    return h > max_deg * 6000 ? -1 : h;
}

std::string angle_text(long hundredths, int deg_digits, char hemisphere) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%0*ld%02ld.%02ld%c", deg_digits, hundredths / 6000, hundredths % 6000 / 100,
                  hundredths % 100, hemisphere);
    return buf;
}


// The timestamp: HHMMSSh in UTC for UTC and GPS time; a record in local time has no known
// offset to UTC, so it goes out as APRS's local day-hour-minute, DDHHMM/.
bool timestamp_text(const std::string& when, std::string& out, std::string& why) {
    long h = static_cast<long>(to_number(chars(when, 8, 2)));
    long m = static_cast<long>(to_number(chars(when, 10, 2)));
    long s = static_cast<long>(to_number(chars(when, 12, 2)));
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) {
        why = "the record's time is out of range";
        return false;
    }
    std::string ref = chars(when, 7, 1);
    unsigned char r = ref.empty() ? 'a' : static_cast<unsigned char>(ref[0]);
    char buf[16];
    if (r > 'G') {
        long day = static_cast<long>(to_number(chars(when, 5, 2)));
        if (day < 1 || day > 31) {
            why = "the record's day is out of range";
            return false;
        }
        std::snprintf(buf, sizeof buf, "%02ld%02ld%02ld/", day, h, m);
    } else {
        long t = h * 3600 + m * 60 + s;
        if (r > '6') {
            long yy = static_cast<long>(to_number(chars(when, 1, 2)));
            long year = yy < 80 ? 2000 + yy : 1900 + yy;
            t -= gps_minus_utc_s(static_cast<int>(year), static_cast<int>(to_number(chars(when, 3, 2))));
            t = (t % 86400 + 86400) % 86400;
        }
        std::snprintf(buf, sizeof buf, "%02ld%02ld%02ldh", t / 3600, t / 60 % 60, t % 60);
    }
    out = buf;
    return true;
}

}  // namespace

bool check_callsign(const std::string& text, std::string& up, std::string& why) {
    up = upper(text);
    std::string call;
    int ssid = 0;
    return split_address(up, call, ssid, why);
}

bool check_aprs_path(const std::string& text, std::string& up, std::string& why) {
    up = upper(text);
    std::vector<std::string> items = path_items(up);
    if (items.size() > 8) {
        why = "a path has at most 8 digipeaters";
        return false;
    }
    for (const std::string& item : items) {
        std::string call;
        int ssid = 0;
        if (!split_address(item, call, ssid, why)) return false;
    }
    return true;
}

bool check_aprs_symbol(const std::string& text, std::string& why) {
    if (text.size() != 2) {
        why = "a symbol is two characters: the table (/ or \\ or an overlay 0-9, A-Z) and the symbol";
        return false;
    }
    unsigned char table = static_cast<unsigned char>(text[0]), code = static_cast<unsigned char>(text[1]);
    if (table != '/' && table != '\\' && !std::isdigit(table) && !std::isupper(table)) {
        why = "the symbol table is /, \\ or an overlay 0-9, A-Z, not '" + text.substr(0, 1) + "'";
        return false;
    }
    if (code < '!' || code > '~') {
        why = "the symbol is a printable character from ! to ~";
        return false;
    }
    return true;
}

bool check_aprs_comment(const std::string& text, std::string& why) {
    if (text.size() > aprs_comment_max) {
        why = "a comment has at most " + std::to_string(aprs_comment_max) + " characters";
        return false;
    }
    for (unsigned char c : text) {
        // | and ~ are kept for TNC channel switching.
        if (c < ' ' || c > '~' || c == '|' || c == '~') {
            why = "a comment has only printable characters, and no | or ~";
            return false;
        }
    }
    return true;
}

const FixReport* record_source_fix(const Program& p) {
    const SourceFixes& b = p.nmea.built;
    const size_t n = b.kept.size();
    // Newest first: the record read is nearly always the last one built.
    for (size_t k = 1; k <= n; ++k) {
        const SourceFix& s = b.kept[(b.next + n - k) % n];
        if (s.line.empty()) break;
        if (s.line == p.rec.record_line) return &s.fix;
    }
    return nullptr;
}

bool record_course(const Program& p, float& deg) {
    const std::string& f = p.rec.field[7];
    bool digit = false;
    for (unsigned char c : f) digit = digit || std::isdigit(c);
    if (!digit) return false;
    deg = static_cast<float>(to_number(f));
    return true;
}

std::string aprs_position_report(const Program& p, std::string& why) {
    const auto& f = p.rec.field;
    std::string stamp, date;
    // The local day of month and the leap seconds of GPS time are those of the true date.
    const bool moved = moved_on_date(p, date) != 0;
    if (!timestamp_text(moved ? date + f[2].substr(6) : f[2], stamp, why)) return "";
    const FixReport* source = record_source_fix(p);
    if (source && !source->has_position) source = nullptr;
    long lat = -1, lon = -1;
    char lat_h = 'N', lon_h = 'E';
    if (source) {
        lat = std::lround(std::fabs(source->lat_deg) * 6000);
        lon = std::lround(std::fabs(source->lon_deg) * 6000);
        if (source->lat_deg < 0) lat_h = 'S';
        if (source->lon_deg < 0) lon_h = 'W';
    } else {
        lat = hundredths_of_minute(chars(f[3], 2, 2), chars(f[3], 4, 2), chars(f[3], 6, 3), 90);
        lon = hundredths_of_minute(chars(f[4], 2, 3), chars(f[4], 5, 2), chars(f[4], 7, 3), 180);
        std::string ns = chars(f[3], 1, 1), ew = chars(f[4], 1, 1);
        if (ns == "S" || ns == "s") lat_h = 'S';
        if (ew == "W" || ew == "w") lon_h = 'W';
    }
    if (lat < 0 || lon < 0) {
        why = "the record's position is not readable";
        return "";
    }
    // Course and speed go together: without a known course both are left out, as Dire Wolf's
    // tracker does, so that a tracker that has never moved does not say north. The fix's own
    // course is the one its source gave; the record's keeps the last moving fix's.
    float course_deg = 0;
    double kmh = to_number(f[6]);
    bool course_known = false;
    if (source) {
        course_known = source->has_course;
        course_deg = static_cast<float>(source->course_deg);
        kmh = source->has_speed ? source->speed_kmh : 0;
    } else {
        course_known = record_course(p, course_deg);
    }
    char ext[16] = "";
    if (course_known) {
        long course = std::lround(course_deg);
        course = (course % 360 + 360) % 360;
        if (course == 0) course = 360;  // 000 would say "no course"
        long knots = std::lround(kmh / 1.852);
        if (knots < 0) knots = 0;
        if (knots > 999) knots = 999;
        std::snprintf(ext, sizeof ext, "%03ld/%03ld", course, knots);
    }
    std::string info = "/" + stamp + angle_text(lat, 2, lat_h) + p.aprs.symbol.substr(0, 1) + angle_text(lon, 3, lon_h) +
                       p.aprs.symbol.substr(1, 1) + ext;
    // The altitude has six digits and no sign: a height below the sea is left out.
    if (chars(f[10], 1, 1) == "4" && (!source || source->has_height)) {
        long feet = std::lround((source ? source->height_m : to_number(f[5])) / 0.3048);
        if (feet >= 0 && feet <= 999999) {
            char alt[16];
            std::snprintf(alt, sizeof alt, "/A=%06ld", feet);
            info += alt;
        }
    }
    return info + p.aprs.comment;
}

std::string ax25_ui_frame(const std::string& destination, const std::string& source, const std::string& path,
                          const std::string& info) {
    std::vector<std::string> via = path_items(path);
    // A command frame: the destination's C bit set, the source's clear.
    std::string out = ax25_address(destination, true, false) + ax25_address(source, false, via.empty());
    for (size_t i = 0; i < via.size(); ++i) out += ax25_address(via[i], false, i + 1 == via.size());
    out += '\x03';
    out += '\xF0';
    return out + info;
}

std::string kiss_data_frame(const std::string& data) {
    constexpr char fend = '\xC0', fesc = '\xDB', tfend = '\xDC', tfesc = '\xDD';
    std::string out;
    out.reserve(data.size() + 8);
    out += fend;
    out += '\x00';
    for (char c : data) {
        if (c == fend) {
            out += fesc;
            out += tfend;
        } else if (c == fesc) {
            out += fesc;
            out += tfesc;
        } else {
            out += c;
        }
    }
    out += fend;
    return out;
}

}  // namespace gv
