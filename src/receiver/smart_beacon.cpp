// SmartBeaconing: beacons often when fast, seldom when slow, and at once in a corner. The
// rule and its seven settings are those of the APRS trackers, in the units Dire Wolf's
// SMARTBEACONING takes (mph, seconds, degrees). Without settings of its own the slow rate is
// the beacon-interval answer; a SLOW_RATE given is kept.
#include <cctype>
#include <cmath>
#include <sstream>
#include <vector>

#include "machine/numbers.h"
#include "receiver/aprs.h"

namespace gv {

int smart_beacon_rate_s(const SmartBeaconSettings& s, float speed_mph) {
    if (speed_mph > s.fast_speed_mph) return s.fast_rate_s;
    if (speed_mph < s.slow_speed_mph || !(speed_mph > 0)) return s.slow_rate_s;
    // No cap at the slow rate: just above the slow speed this can be longer than standing still,
    // as the trackers and Dire Wolf have it.
    return static_cast<int>(std::lround(static_cast<double>(s.fast_rate_s) * s.fast_speed_mph / speed_mph));
}

bool smart_beacon_corner(const SmartBeaconSettings& s, float speed_mph, float course_deg, float last_course_deg,
                         float elapsed_s) {
    if (!(speed_mph >= 1.0f)) return false;
    // From 350 to 10 degrees the difference is -340, so 340 here and 20 after the fold below.
    float change = std::fabs(std::fmod(course_deg - last_course_deg, 360.0f));
    if (change > 180) change = 360 - change;
    // Slower travel needs a sharper turn: with 30 and 255, 38.5 degrees at 30 mph but 81 at 5 mph.
    float threshold = s.turn_angle_deg + s.turn_slope / speed_mph;
    return change > threshold && elapsed_s >= static_cast<float>(s.turn_time_s);
}

// Minutes, or MIN:SEC, as Dire Wolf reads its times.
static bool interval_s(const std::string& t, int& out) {
    size_t colon = t.find(':');
    std::string m = t.substr(0, colon), s = colon == std::string::npos ? "0" : t.substr(colon + 1);
    auto digits = [](const std::string& x) {
        // Five digits at most keep stoi from throwing and the sum in seconds within an int.
        if (x.empty() || x.size() > 5) return false;
        for (unsigned char c : x)
            if (!std::isdigit(c)) return false;
        return true;
    };
    if (!digits(m) || !digits(s)) return false;
    out = std::stoi(m) * 60 + std::stoi(s);
    return true;
}

static bool positive(const std::string& t, float& out) {
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Trailing text, NaN, zero and infinity all fail here.
    if (t.empty() || *end != '\0' || !(v > 0) || v > 10000) return false;
    out = static_cast<float>(v);
    return true;
}

bool parse_smart_beacon(const std::string& text, SmartBeaconSettings& out, std::string& why) {
    std::string spaced = text;
    for (char& c : spaced)
        if (c == ',') c = ' ';
    std::istringstream in(spaced);
    std::vector<std::string> v;
    for (std::string w; in >> w;) v.push_back(w);
    why = "--smart-beacon takes FAST_SPEED FAST_RATE SLOW_SPEED SLOW_RATE TURN_TIME TURN_ANGLE TURN_SLOPE "
          "(mph, MIN:SEC, mph, MIN:SEC, MIN:SEC, degrees, degrees times mph), as \"60 3:00 5 30:00 0:15 30 255\"";
    if (v.size() != 7) return false;
    SmartBeaconSettings s;
    if (!positive(v[0], s.fast_speed_mph) || !interval_s(v[1], s.fast_rate_s) || !positive(v[2], s.slow_speed_mph) ||
        !interval_s(v[3], s.slow_rate_s) || !interval_s(v[4], s.turn_time_s) || !positive(v[5], s.turn_angle_deg) ||
        !positive(v[6], s.turn_slope))
        return false;
    if (s.fast_rate_s < 1 || s.slow_speed_mph >= s.fast_speed_mph) {
        why = "--smart-beacon: the fast rate must be a second or more and the slow speed below the fast speed";
        return false;
    }
    s.slow_rate_given = true;
    out = s;
    return true;
}

double record_speed_kmh(const Program& p) {
    // The record shows whole km/h; the thresholds take the speed as the fix gave it (5 mph is
    // 8.05 km/h, which the field shows as standing).
    const FixReport* f = record_source_fix(p);
    if (f && f->has_speed) return f->speed_kmh;
    return to_number(p.rec.field[6]);
}

bool beacon_due(const Program& p) {
    const LinkState& l = p.link;
    if (!(p.aprs.kiss && p.aprs.smart_beacon)) return l.beacon_elapsed_s >= l.beacon_interval_s;
    SmartBeaconSettings s = p.aprs.smart;
    if (!s.slow_rate_given) s.slow_rate_s = l.beacon_interval_s;
    float mph = static_cast<float>(record_speed_kmh(p) / 1.609344);
    if (l.beacon_elapsed_s >= static_cast<float>(smart_beacon_rate_s(s, mph))) return true;
    // A corner needs two courses: a blank one (no moving fix yet) is no course, not north.
    float course = 0;
    if (!p.aprs.sent_before || !p.aprs.last_course_known || !record_course(p, course)) return false;
    return smart_beacon_corner(s, mph, course, p.aprs.last_course_deg, l.beacon_elapsed_s);
}

}  // namespace gv
