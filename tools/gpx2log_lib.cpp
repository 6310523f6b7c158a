// The conversion behind gpx2log: a small GPX reader, the record fields, and the sky model
// that fills the eight receiver channels.
#include "gpx2log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gpx2log {

namespace {

// ---- Reading the GPX text ----------------------------------------------------------------

bool one_of(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }
// A plain range test, so the answer depends neither on the locale nor on whether char is signed.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Drops the namespace prefix, so "gpx:trkpt" and "trkpt" compare equal whatever prefix a document
// declares.
std::string local_name(const std::string& name) {
    size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Counts line feeds from the start of the text up to `at`, which must not exceed its size. The
// scan is long for a big file, but it runs only when an error is being reported.
int line_of(const std::string& xml, size_t at) {
    return 1 + static_cast<int>(std::count(xml.begin(), xml.begin() + static_cast<long>(at), '\n'));
}

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Succeeds only if the whole trimmed text is one finite number: "12.5m" leaves the m unread, and
// "nan", "inf" and the overflowing "1e999" fail the finite test. `out` may be overwritten even on
// failure.
bool parse_number(const std::string& text, double& out) {
    std::string s = trimmed(text);
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// One opening, closing or self-closing tag. A "/" before the name sets `closing`, one after it
// sets `self_closing`.
struct Tag {
    std::string name;  // local name, without a namespace prefix
    bool closing = false, self_closing = false;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// The tag whose "<" is at `at`; `end` is left just after its ">".
Tag read_tag(const std::string& xml, size_t at, size_t& end) {
    Tag tag;
    size_t i = at + 1;
    if (i < xml.size() && xml[i] == '/') {
        tag.closing = true;
        ++i;
    }
    // The name ends at white space, "/", ">" or "<", so "<time>" and "<trkpt lat=..." both give a
    // bare name.
    size_t name_start = i;
    while (i < xml.size() && !one_of(" \t\r\n/><", xml[i])) ++i;
    tag.name = local_name(xml.substr(name_start, i - name_start));
    while (i < xml.size() && xml[i] != '>') {
        if (xml[i] == '/') {
            tag.self_closing = true;
            ++i;
            continue;
        }
        if (one_of(" \t\r\n", xml[i])) {
            ++i;
            continue;
        }
        if (xml[i] == '<') break;  // the tag never closed
        // Each turn of the loop moves on by at least one character: the characters that end a key
        // are handled above, except "=", which is consumed below with an empty key.
        size_t key_start = i;
        while (i < xml.size() && !one_of(" \t\r\n=/><", xml[i])) ++i;
        std::string key = local_name(xml.substr(key_start, i - key_start));
        while (i < xml.size() && one_of(" \t\r\n", xml[i])) ++i;
        std::string value;
        if (i < xml.size() && xml[i] == '=') {
            ++i;
            while (i < xml.size() && one_of(" \t\r\n", xml[i])) ++i;
            if (i < xml.size() && (xml[i] == '"' || xml[i] == '\'')) {
                char quote = xml[i++];
                // Searching for the same quote character lets a value hold ">", "/" or the other
                // kind of quote without ending the tag.
                size_t close = xml.find(quote, i);
                // With no closing quote, `i` ends up past the end of the text, so the loop stops
                // and the check below reports an unterminated tag.
                if (close == std::string::npos) close = xml.size();
                value = xml.substr(i, close - i);
                i = close + 1;
            }
        }
        // Only a "/" after the last attribute makes the tag self-closing, so one seen earlier is
        // cancelled here.
        tag.self_closing = false;
        tag.attributes.emplace_back(key, value);
    }
    if (i >= xml.size() || xml[i] != '>') throw GpxError("line " + std::to_string(line_of(xml, at)) + ": unterminated tag");
    end = i + 1;
    return tag;
}

// Returns the first match, or null if there is none. The pointer refers into `tag` and is valid
// only as long as that tag lives unchanged.
const std::string* attribute(const Tag& tag, const std::string& key) {
    for (const auto& [k, v] : tag.attributes)
        if (k == key) return &v;
    return nullptr;
}

// ---- Time ------------------------------------------------------------------------------------

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, int m, int d) {
    // January and February count as months of the previous year, which puts the leap day at the
    // end of the year. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and doe 135080;
    // 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // The adjustment for negative years makes the division round down, so `yoe` stays within
    // 0..399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, with the same year starting in March. Day 0 gives era 4, doe
// 135080, yoe 369, doy 306 and mp 10, which is January 1 of 1970 once the last line has added a
// year for January and February.
void civil_from_days(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// Rounds toward minus infinity where plain division rounds toward zero: floor_div(-1, 86400) is
// -1, so the second before 1970 falls on the day before, at second 86399.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// ---- The sky model -----------------------------------------------------------------------------

uint64_t mix(uint64_t x) {
    // Unsigned 64-bit arithmetic wraps by definition, so the result is the same with every
    // compiler. Changing a constant or a shift changes the sky of every seed.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Chained rather than summed, so swapping a and b gives another value. `a` keeps the uses apart: 1
// seeds the channel streams, 2 + 16k picks dropouts and 3 + k the signal wander, and for eight
// channels these values do not collide.
uint64_t hash(uint64_t seed, uint64_t a, uint64_t b) { return mix(mix(mix(seed) ^ a) ^ b); }

// A seeded stream of numbers in [0, 1), the same on every platform.
struct Stream {
    uint64_t state;
    // The top 53 bits are as many as a double holds exactly, so the largest result stays below 1.
    // new_pass relies on that when it turns a draw into an index.
    double next() { return static_cast<double>((state = mix(state)) >> 11) * 0x1.0p-53; }
};

constexpr int channels = 8;
constexpr double pi = 3.14159265358979323846;

// One pass of a satellite over the sky, as one channel tracks it: it rises at start_s,
// climbs to max_el_deg halfway and sets after length_s, while its azimuth sweeps on.
// Real passes take hours; these take one and a half to three, so that a run of an hour
// or two shows satellites rising and setting and the letters change every few minutes.
struct Pass {
    // Zero means no satellite yet; real numbers run from 1 to 32.
    int sat = 0;
    int64_t scan_from_s = 0;  // the channel searches for this satellite from here to start_s
    int64_t start_s = 0;
    // Drawn between 5400 and 10800 seconds. The fraction of the pass uses it as it is, while the
    // end of the pass uses it cut to whole seconds.
    double length_s = 1;
    // The sweep is signed: positive turns clockwise as seen on a compass, negative the other way.
    double max_el_deg = 0, az_rise_deg = 0, az_sweep_deg = 0;
    int lock_s = 0;           // seconds from the rise until the satellite is in use
    // Such a satellite shows state "E" instead of "F" once locked, so it is not counted as in use.
    bool unhealthy = false;
    int index = 0;
};

// Eight channels, each with its own random stream and current pass. Passes only move forward, so
// ask for times in rising order; a time before the current pass gives a searching group. Channels
// share the satellite numbers, so the order in which they are asked can also affect the result.
class Sky {
public:
    explicit Sky(uint64_t seed) : seed_(seed) {
        // All the streams are seeded before the first pass is drawn, and each channel has its own,
        // so a draw on one does not shift the numbers of another.
        for (int k = 0; k < channels; ++k) stream_[k].state = hash(seed, 1, static_cast<uint64_t>(k));
        for (int k = 0; k < channels; ++k) {
            Pass p = new_pass(k, 0);
            // Already well up when the track starts, and in use.
            double u0 = 0.1 + 0.8 * stream_[k].next();
            // Dates the rise back by 10 to 90 percent of the pass. With u0 = 0.5 and a length of
            // 7200 the pass starts at -3600, and the satellite is at its highest as the track
            // begins.
            p.scan_from_s = p.start_s = -static_cast<int64_t>(u0 * p.length_s);
            // Without this, a pass dated back only a little would still depend on its drawn lock
            // time; zero puts it past locking at once.
            p.lock_s = 0;
            pass_[k] = p;
        }
    }

    // The five characters of channel k's group at second t from the start of the track.
    std::string group(int k, int64_t t) {
        // Must come before pass_[k] is read, since it may replace the pass that has just ended.
        advance(k, t);
        const Pass& p = pass_[k];
        // "A" in every place is the searching group; only the satellite letter is filled in before
        // the early return.
        std::string g(5, 'A');
        g[0] = satellite_letter(p.sat);
        if (t < p.start_s) return g;  // searching: no elevation, no azimuth, no signal
        double u = std::clamp((static_cast<double>(t - p.start_s)) / p.length_s, 0.0, 1.0);
        // Half a sine wave: zero at rise and set, the maximum halfway.
        double el = p.max_el_deg * std::sin(pi * u);
        // May run below 0 or above 360; azimuth_letter wraps it.
        double az = p.az_rise_deg + p.az_sweep_deg * u;
        g[1] = elevation_letter(el);
        g[2] = azimuth_letter(az);
        // Signal strength grows with height, from 8 at the horizon to 16 overhead. At 45 degrees
        // it is 8 + 4 = 12, the letter "L" before the wander.
        int level = 8 + static_cast<int>(std::lround(el * 8 / 90));
        char state = 'F';
        // The order of these tests matters: a fresh satellite shows "B" even if unhealthy, and an
        // unhealthy one stays at "E" without dropouts.
        if (t - p.start_s < p.lock_s) {
            state = 'B';
            level -= 3;
        } else if (p.unhealthy) {
            state = 'E';
        } else if (char dropout = dropout_state(k, t)) {
            state = dropout;
            level -= 2;
        }
        if (state == 'F' || state == 'E') {
            // The signal wanders a little, a step every few seconds.
            level += static_cast<int>(hash(seed_, 3 + static_cast<uint64_t>(k), static_cast<uint64_t>(floor_div(t, 7))) % 3) - 1;
            // The wander adds -1, 0 or 1. The lower bound keeps a locked signal at 8 or more,
            // while the weakened states skip this step and can go lower.
            level = std::clamp(level, 8, 17);
        }
        g[3] = state;
        // Levels 1 to 17 become "A" to "Q".
        g[4] = static_cast<char>('@' + std::clamp(level, 1, 17));
        return g;
    }

private:
    // Now and then a channel loses its satellite for a while: re-locking ("B") for 5 to 20
    // seconds, or holding ("D") for 10 to 40. Decided per second from a hash, so no state
    // is needed and a gap in the track skips the dropouts it spans.
    char dropout_state(int k, int64_t t) const {
        // Forty seconds back is enough because no dropout lasts longer: a hold is at most 10 + 30.
        // Lengthening the dropouts means lengthening this window too, or they would be cut short.
        for (int64_t s = t - 40; s <= t; ++s) {
            uint64_t h = hash(seed_, 2 + 16 * static_cast<uint64_t>(k), static_cast<uint64_t>(s));
            // One second in 1200 on average starts a dropout, so about three an hour per channel.
            if (h % 1200 != 0) continue;
            // Different bits of the same hash choose kind and length. One dropout in three is a
            // hold, on average.
            bool hold = (h >> 16) % 3 == 2;
            int64_t length = hold ? 10 + static_cast<int64_t>((h >> 24) % 31) : 5 + static_cast<int64_t>((h >> 24) % 16);
            // The earliest start that still covers t decides, so where two dropouts overlap the
            // older one shows until it ends.
            if (t < s + length) return hold ? 'D' : 'B';
        }
        // Zero counts as false in group's test, meaning no dropout.
        return 0;
    }

    void advance(int k, int64_t t) {
        // A loop rather than a single test, because a gap in the track can span several whole
        // passes. Each pass lasts at least 5400 seconds, so the loop always gets closer to t.
        while (t >= pass_[k].start_s + static_cast<int64_t>(pass_[k].length_s)) {
            int64_t set_s = pass_[k].start_s + static_cast<int64_t>(pass_[k].length_s);
            // pass_[k] must still hold the old pass here, since new_pass reads its satellite
            // number to avoid giving it out again.
            Pass next = new_pass(k, pass_[k].index + 1);
            next.scan_from_s = set_s;
            // The next satellite rises 20 to 59 seconds after the last one set; until then the
            // channel is searching.
            next.start_s = set_s + 20 + static_cast<int64_t>(40 * stream_[k].next());
            pass_[k] = next;
        }
    }

    // Draws the shape of a pass and its satellite but leaves the start time to the caller. Adding
    // or removing a draw shifts the later numbers of this channel's stream, and so changes the
    // logs of existing seeds.
    Pass new_pass(int k, int index) {
        Stream& r = stream_[k];
        Pass p;
        p.index = index;
        p.length_s = 5400 + 5400 * r.next();
        p.max_el_deg = 15 + 75 * r.next();
        p.az_rise_deg = 360 * r.next();
        p.az_sweep_deg = (r.next() < 0.5 ? -1 : 1) * (120 + 100 * r.next());
        // 8 to 15 seconds.
        p.lock_s = 8 + static_cast<int>(8 * r.next());
        p.unhealthy = r.next() < 1.0 / 8;
        // A satellite number no other channel has, and not the one just set.
        std::vector<int> free;
        for (int n = 1; n <= 32; ++n) {
            bool taken = n == pass_[k].sat;
            for (int j = 0; j < channels; ++j) taken = taken || (j != k && pass_[j].sat == n);
            if (!taken) free.push_back(n);
        }
        // The list cannot be empty: at most eight of the 32 numbers are excluded, seven from other
        // channels and one from this channel's last pass. As the draw is below 1, the index stays
        // inside the list.
        p.sat = free[static_cast<size_t>(r.next() * static_cast<double>(free.size()))];
        return p;
    }

    uint64_t seed_;
    std::array<Stream, channels> stream_{};
    std::array<Pass, channels> pass_{};
};

// The receiver's dilution of precision class, from how many satellites it uses.
char dop_letter(int in_use) {
    if (in_use >= 7) return 'B';
    if (in_use >= 5) return 'C';
    if (in_use == 4) return 'D';
    if (in_use == 3) return 'F';
    return 'J';
}

// The width is a minimum: a longer value is not cut and would shift the rest of the record, so
// make_records limits its values first.
std::string right_aligned(long long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*lld", width, value);
    return buf;
}

// Degrees, minutes and tenths of seconds of |deg|; rounding to tenths first carries
// 59.96 seconds into the next minute.
std::string dms(double deg, int degree_digits) {
    // For 48.5125 degrees this is 1746450 tenths: 48 degrees, 30 minutes and 450 tenths, written
    // "4830450". The sign is dropped here, and the callers show it as a letter.
    long long tenths = std::llround(std::fabs(deg) * 36000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld%02lld%03lld", degree_digits, tenths / 36000, tenths / 600 % 60, tenths % 600);
    return buf;
}

}  // namespace

// ---- GPX -------------------------------------------------------------------------------------

std::vector<TrackPoint> read_gpx(const std::string& xml) {
    std::vector<TrackPoint> points;
    TrackPoint point;
    bool in_point = false, has_time = false;
    // `depth` counts the open elements and `point_depth` is its value just before the current
    // trkpt opened, so the point's direct children open at point_depth + 1. Elements nested
    // deeper, such as an ele inside extensions, are passed over.
    int depth = 0, point_depth = 0;
    size_t point_at = 0;
    std::string child;  // "ele" or "time" while inside one directly under the point
    std::string text;
    // Always throws, so the code after a call can rely on the condition that was tested.
    auto fail = [&](size_t at, const std::string& what) {
        throw GpxError("line " + std::to_string(line_of(xml, at)) + ": " + what);
    };

    size_t i = 0;
    while (i < xml.size()) {
        size_t lt = xml.find('<', i);
        if (lt == std::string::npos) break;
        // Text is gathered in pieces, because a comment or CDATA section may split the value of
        // one element.
        if (!child.empty()) text += xml.substr(i, lt - i);
        // Comments and CDATA have to be tested before the general "<!" case below, which would end
        // them at the first ">" inside.
        if (xml.compare(lt, 4, "<!--") == 0) {
            size_t close = xml.find("-->", lt + 4);
            if (close == std::string::npos) fail(lt, "unterminated comment");
            i = close + 3;
            continue;
        }
        if (xml.compare(lt, 9, "<![CDATA[") == 0) {
            size_t close = xml.find("]]>", lt + 9);
            if (close == std::string::npos) fail(lt, "unterminated CDATA section");
            if (!child.empty()) text += xml.substr(lt + 9, close - lt - 9);
            i = close + 3;
            continue;
        }
        if (xml.compare(lt, 2, "<?") == 0 || xml.compare(lt, 2, "<!") == 0) {
            size_t close = xml.find('>', lt);
            if (close == std::string::npos) fail(lt, "unterminated declaration");
            i = close + 1;
            continue;
        }
        size_t end = 0;
        Tag tag = read_tag(xml, lt, end);
        i = end;
        if (tag.closing) {
            // Lowered before the comparisons, so a closing tag sees the same depth as its opening
            // tag did.
            --depth;
            if (!child.empty() && depth == point_depth + 1 && tag.name == child) {
                if (child == "ele") {
                    if (!parse_number(text, point.ele)) fail(lt, "height \"" + trimmed(text) + "\" is not a number");
                    point.has_ele = true;
                } else {
                    if (!parse_utc_time(text, point.time_s)) fail(lt, "time \"" + trimmed(text) + "\" is not a UTC time");
                    has_time = true;
                }
                child.clear();
            } else if (in_point && depth == point_depth && tag.name == "trkpt") {
                // Checked only at the end of the point because its children may come in any order.
                // The error names the line where the point opened.
                if (!has_time) fail(point_at, "track point without <time>");
                points.push_back(point);
                in_point = false;
            }
            continue;
        }
        if (tag.name == "trkpt" && !in_point) {
            // Starts from a blank point, so a height or time from the previous one cannot carry
            // over.
            point = TrackPoint{};
            has_time = false;
            point_at = lt;
            const std::string* lat = attribute(tag, "lat");
            const std::string* lon = attribute(tag, "lon");
            if (!lat || !lon) fail(lt, "track point without lat and lon");
            if (!parse_number(*lat, point.lat) || std::fabs(point.lat) > 90) fail(lt, "latitude \"" + *lat + "\" is not -90..90");
            if (!parse_number(*lon, point.lon) || std::fabs(point.lon) > 180) fail(lt, "longitude \"" + *lon + "\" is not -180..180");
            // A self-closed point has no children and so no time. It must stop here, as no closing
            // tag would follow to run the check above.
            if (tag.self_closing) fail(lt, "track point without <time>");
            in_point = true;
            point_depth = depth;
        } else if (in_point && depth == point_depth + 1 && !tag.self_closing && (tag.name == "ele" || tag.name == "time")) {
            // Starts collecting text for this element. An empty "<ele/>" does not get here, so the
            // point simply has no height.
            child = tag.name;
            text.clear();
        }
        // A self-closing tag has no closing tag to lower the depth again.
        if (!tag.self_closing) ++depth;
    }
    if (in_point) fail(point_at, "track point not closed");
    return points;
}

// "YYYY-MM-DDTHH:MM:SS", optional decimals, then "Z", "+hh:mm", "-hh:mm" or nothing (UTC).
bool parse_utc_time(const std::string& text, double& utc_s) {
    std::string s = trimmed(text);
    auto number = [&](size_t at, size_t digits, int& out) {
        // Too little text counts as a mismatch, so the callers may ask past the end.
        if (at + digits > s.size()) return false;
        out = 0;
        for (size_t j = at; j < at + digits; ++j) {
            if (!is_digit(s[j])) return false;
            out = out * 10 + (s[j] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, whole_sec;
    // The fixed part is 19 characters, which makes the separator positions below safe to index.
    if (s.size() < 19) return false;
    if (!number(0, 4, y) || s[4] != '-' || !number(5, 2, mo) || s[7] != '-' || !number(8, 2, d) ||
        (s[10] != 'T' && s[10] != 't') || !number(11, 2, h) || s[13] != ':' || !number(14, 2, mi) ||
        s[16] != ':' || !number(17, 2, whole_sec))
        return false;
    size_t i = 19;
    double sec = whole_sec;
    if (i < s.size() && s[i] == '.') {
        size_t end = i + 1;
        while (end < s.size() && is_digit(s[end])) ++end;
        if (end == i + 1) return false;
        // Only the decimals are parsed here: ".25" becomes "0.25" and is added to the whole
        // seconds.
        sec += std::strtod(("0" + s.substr(i, end - i)).c_str(), nullptr);
        i = end;
    }
    int offset_min = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh, om;
        if (!number(i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !number(i + 4, 2, om) || oh > 23 || om > 59)
            return false;
        // A zone ahead of UTC is subtracted at the end: 07:20:55+02:00 has an offset of 120
        // minutes and gives 05:20:55 UTC.
        offset_min = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
        i += 6;
    }
    // Anything left after the zone makes the text invalid.
    if (i != s.size()) return false;
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested first because it indexes the table of days. Second 60 is let through for
    // leap seconds and counts as the first second of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > month_days[mo - 1] || h > 23 || mi > 59 || whole_sec > 60) return false;
    // The table allows February 29 in every year, so this refuses it outside leap years: 2000
    // passes, 1900 does not.
    if (mo == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) return false;
    utc_s = static_cast<double>(days_from_civil(y, mo, d)) * 86400 + h * 3600 + mi * 60 + sec - offset_min * 60;
    return true;
}

// ---- Record fields ---------------------------------------------------------------------------

std::string time_field(int64_t utc_s) {
    int64_t days = floor_div(utc_s, 86400);
    int64_t second = utc_s - days * 86400;
    int64_t y;
    int m, d;
    civil_from_days(days, y, m, d);
    int weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%c%02d%02d%02d", static_cast<int>((y % 100 + 100) % 100), m, d,
                  static_cast<char>('0' + weekday), static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                  static_cast<int>(second % 60));
    return buf;
}

std::string latitude_field(double lat) { return (lat < 0 ? "S" : "N") + dms(lat, 2); }
std::string longitude_field(double lon) { return (lon < 0 ? "W" : "E") + dms(lon, 3); }

double distance_m(const TrackPoint& a, const TrackPoint& b) {
    constexpr double earth_radius_m = 6371008.8;
    double rad = pi / 180;
    double dlat = (b.lat - a.lat) * rad, dlon = (b.lon - a.lon) * rad;
    double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(a.lat * rad) * std::cos(b.lat * rad) * std::sin(dlon / 2) * std::sin(dlon / 2);
    // Rounding can push the root just above 1 for points on opposite sides of the globe, where
    // asin would give NaN. Crossing the 180th meridian needs no special case, as the squared sine
    // is the same for the long and the short way round.
    return 2 * earth_radius_m * std::asin(std::min(1.0, std::sqrt(h)));
}

double bearing_deg(const TrackPoint& a, const TrackPoint& b) {
    double rad = pi / 180;
    double dlon = (b.lon - a.lon) * rad;
    double y = std::sin(dlon) * std::cos(b.lat * rad);
    double x = std::cos(a.lat * rad) * std::sin(b.lat * rad) - std::sin(a.lat * rad) * std::cos(b.lat * rad) * std::cos(dlon);
    double deg = std::atan2(y, x) / rad;
    // atan2 gives -180 to 180, so due west comes out as -90 and becomes 270.
    return deg < 0 ? deg + 360 : deg;
}

// The number has to be within 1..32, which is the range new_pass draws from.
char satellite_letter(int number) {
    return static_cast<char>(number <= 24 ? 'A' + number - 1 : 'a' + number - 25);
}

char elevation_letter(double deg) {
    // Rounds to the nearest ten, halves upward: 44 degrees gives "E", 45 gives "F".
    return static_cast<char>('A' + std::clamp(static_cast<int>(std::lround(deg / 10)), 0, 9));
}

char azimuth_letter(double deg) {
    // 355 degrees rounds to 36 tens and wraps to 0, "A". The remainder of a negative angle is
    // negative, hence the correction below: -10 degrees becomes 35 tens, "a".
    int tens = static_cast<int>(std::lround(deg / 10)) % 36;
    if (tens < 0) tens += 36;
    return static_cast<char>(tens <= 18 ? 'A' + tens : 'a' + (36 - tens) - 1);
}

std::vector<std::string> make_records(const std::vector<TrackPoint>& points, uint64_t seed) {
    std::vector<std::string> out;
    Sky sky(seed);
    int64_t first_s = 0;
    double speed_kmh = 0, heading = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& p = points[i];
        // Rounds halves upward, also before 1970.
        int64_t utc_s = static_cast<int64_t>(std::floor(p.time_s + 0.5));  // receivers report whole seconds
        // The sky runs on seconds since the first point, so it depends on the seed and the track's
        // timing but not on its date.
        if (i == 0) first_s = utc_s;
        if (i > 0) {
            const TrackPoint& prev = points[i - 1];
            // Uses the unrounded times, so points less than a second apart still give a proper
            // speed.
            double dt = p.time_s - prev.time_s;
            double d = distance_m(prev, p);
            // Metres per second to km/h: 10 metres in 2 seconds gives 18. Points with equal or
            // backward times keep the last speed and heading, and the first record has 0 for both.
            if (dt > 0) speed_kmh = d / dt * 3.6;
            // Standing still, the direction of a metre of noise means nothing: keep the last.
            if (dt > 0 && d >= 1) heading = bearing_deg(prev, p);
        }
        std::string groups;
        int in_use = 0;
        for (int k = 0; k < channels; ++k) {
            std::string g = sky.group(k, utc_s - first_s);
            // Only state "F" counts as in use; the total sets the precision letter and the "4" or
            // "3" after it.
            in_use += g[3] == 'F';
            groups += g;
        }
        // Limited to what fits five characters, sign included. A point without a height gets five
        // blanks rather than a 0.
        long long height = p.has_ele ? std::clamp(std::llround(p.ele), -9999LL, 99999LL) : 0;
        // The widths add up to record_length: 6 + 13 + 8 + 9 + 5 + 3 + 3 + 13 + 3 + 40 + 5 = 108,
        // so a change to one field has to be matched there. The remainder on the heading turns
        // 359.6, which rounds to 360, into 0.
        std::string record = "SONY73" + time_field(utc_s) + latitude_field(p.lat) + longitude_field(p.lon) +
                             (p.has_ele ? right_aligned(height, 5) : std::string(5, ' ')) +
                             right_aligned(std::clamp(std::llround(speed_kmh), 0LL, 999LL), 3) +
                             right_aligned(std::llround(heading) % 360, 3) + std::string(13, '0') +
                             dop_letter(in_use) + (in_use >= 4 ? '4' : '3') + 'A' + groups + std::string(5, '0');
        out.push_back(record);
    }
    return out;
}

}  // namespace gpx2log
