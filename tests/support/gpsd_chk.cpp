#include "support/gpsd_chk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace gpsd_chk {

namespace {

// A reader of the JSON gpsd writes: one object a line, no escapes beyond "\"" and "\\".
struct Reader {
    std::string_view s;
    size_t at = 0;
    bool ok = true;

    void blanks() {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
    }
    bool take(char c) {
        blanks();
        if (at < s.size() && s[at] == c) return ++at, true;
        return false;
    }
    std::string string() {
        std::string out;
        if (!take('"')) return ok = false, out;
        while (at < s.size() && s[at] != '"') {
            if (s[at] == '\\' && at + 1 < s.size()) ++at;
            out += s[at++];
        }
        if (at >= s.size()) ok = false;
        ++at;
        return out;
    }
    // A value as text; objects and lists other than "satellites" are read past.
    std::string value() {
        blanks();
        if (at >= s.size()) return ok = false, std::string{};
        if (s[at] == '"') return string();
        if (s[at] == '{' || s[at] == '[') {
            skip_nested();
            return {};
        }
        size_t from = at;
        while (at < s.size() && s[at] != ',' && s[at] != '}' && s[at] != ']') ++at;
        size_t to = at;
        while (to > from && s[to - 1] == ' ') --to;
        return std::string(s.substr(from, to - from));
    }
    void skip_nested() {
        int depth = 0;
        bool in_string = false;
        for (; at < s.size(); ++at) {
            char c = s[at];
            if (in_string) {
                if (c == '\\') ++at;
                else if (c == '"') in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                ++at;
                return;
            }
        }
        ok = false;
    }
    void members(Report::Members& out) {
        if (!take('{')) return void(ok = false);
        if (take('}')) return;
        do {
            std::string key = string();
            if (!ok || !take(':')) return void(ok = false);
            out[key] = value();
        } while (ok && take(','));
        if (!take('}')) ok = false;
    }
};

}  // namespace

std::string Report::text(const std::string& key) const {
    auto m = members.find(key);
    return m == members.end() ? std::string{} : m->second;
}

double Report::number(const std::string& key) const {
    auto m = members.find(key);
    if (m == members.end() || m->second.empty()) return std::nan("");
    char* end = nullptr;
    double v = std::strtod(m->second.c_str(), &end);
    return *end == '\0' ? v : std::nan("");
}

bool parse_report(std::string_view line, Report& out) {
    out = Report{};
    Reader r{line};
    if (!r.take('{')) return false;
    if (r.take('}')) return true;
    do {
        std::string key = r.string();
        if (!r.ok || !r.take(':')) return false;
        r.blanks();
        if (key == "satellites" && r.at < line.size() && line[r.at] == '[') {
            out.has_satellites = true;
            r.take('[');
            if (!r.take(']')) {
                do {
                    out.satellites.emplace_back();
                    r.members(out.satellites.back());
                } while (r.ok && r.take(','));
                if (!r.take(']')) return false;
            }
        } else {
            out.members[key] = r.value();
        }
    } while (r.ok && r.take(','));
    return r.ok && r.take('}');
}

namespace {

// The address ("GPRMC") and time field of an RMC, GGA or GNS, and of a ZDA or GLL; false for
// any other sentence.
bool timed_sentence(const std::string& sentence, std::string& address, std::string& time, bool& fix) {
    size_t start = sentence.find_last_of("$!", sentence.find('*'));
    if (start == std::string::npos || sentence.size() < start + 7) return false;
    address = sentence.substr(start + 1, 5);
    std::string type = address.substr(2);
    fix = type == "RMC" || type == "GGA" || type == "GNS";
    if (!fix && type != "ZDA" && type != "GLL") return false;
    size_t at = start;
    for (int k = type == "GLL" ? 5 : 1; k > 0 && at != std::string::npos; --k) at = sentence.find(',', at + 1);
    if (at == std::string::npos) return false;
    size_t end = sentence.find_first_of(",*", at + 1);
    time = end == std::string::npos ? std::string{} : sentence.substr(at + 1, end - at - 1);
    return true;
}

Satellite satellite_of(const Report::Members& m) {
    Report r;
    r.members = m;
    Satellite sat;
    double g = r.number("gnssid"), sv = r.number("svid");
    // Old gpsd wrote the NMEA number ("PRN") alone.
    if (std::isnan(g)) {
        double prn = r.number("PRN");
        g = prn <= 32 ? 0 : prn < 64 ? 1 : prn <= 96 ? 6 : -1;
        sv = prn <= 32 ? prn : prn < 64 ? prn + 87 : prn - 64;
    }
    sat.gnssid = static_cast<int>(g), sat.svid = static_cast<int>(sv);
    sat.el = r.number("el"), sat.az = r.number("az"), sat.ss = r.number("ss");
    sat.used = r.text("used") == "true";
    return sat;
}

}  // namespace

bool read_chk(const std::string& path, Capture& out) {
    out = Capture{};
    std::ifstream in(path);
    if (!in) return false;
    Cycle now;
    now.hdop = now.pdop = now.used = std::nan("");
    bool started = false, fix_timed = false, after_gsa = false;
    std::vector<std::string> addresses;  // the RMC, GGA and GNS of the cycle so far
    std::string line;
    Report report;
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '{') {
            if (!parse_report(line, report)) return false;
            std::string kind = report.text("class");
            if (kind == "TPV") {
                now.tpv = report;
                // Until a fix sentence has had a time, a cycle without one is at the time
                // gpsd gives it: the time the receiver gave last (a ZDA of an earlier cycle).
                std::string when = report.text("time");
                if (!fix_timed && now.time.empty() && when.size() >= 19)
                    now.time = when.substr(11, 2) + when.substr(14, 2) + when.substr(17, 2);
                now.rmc_reported = true;
            } else if (kind == "SKY") {
                now.hdop = report.number("hdop"), now.pdop = report.number("pdop");
                if (after_gsa) now.used = report.number("uSat");
                if (report.has_satellites) {
                    now.sky.clear();
                    for (const auto& m : report.satellites) now.sky.push_back(satellite_of(m));
                }
            }
            continue;
        }
        // A cycle ends where an RMC, GGA or GNS brings another time than the cycle's, or comes
        // a second time in it (a receiver without a clock yet repeats its cycle untimed); until
        // one of them has had a time, a ZDA's or GLL's time times the cycles.
        std::string address, t;
        bool fix = false;
        if (timed_sentence(line, address, t, fix) && (fix || !fix_timed)) {
            bool again = fix && std::find(addresses.begin(), addresses.end(), address) != addresses.end();
            bool other_time = !t.empty() && !now.time.empty() && t != now.time;
            if (started && (other_time || again)) {
                out.cycles.push_back(now);
                now.first_line = number;
                now.time.clear();
                addresses.clear();
                now.tpv = Report{};  // a cycle's fix is its own; the DOPs and the sky stay as gpsd keeps them
                now.has_gsa = false, now.rmc_reported = true;
                now.used = std::nan("");
            }
            if (!t.empty()) now.time = t;
            if (fix) addresses.push_back(address);
            if (fix && !t.empty()) fix_timed = true;
        }
        if (address.size() == 5 && address.substr(2) == "RMC") now.rmc_reported = false;
        after_gsa = line.find("GSA,") != std::string::npos;
        if (after_gsa) now.has_gsa = true;
        if (!started) now.first_line = number;
        started = true;
        out.sentences.push_back(line);
    }
    if (started) out.cycles.push_back(now);
    return true;
}

}  // namespace gpsd_chk
