// Makes the inputs of the whole-process benchmark from the sample log: a replay log of any
// length, and optionally an NMEA log of the same fixes for gpsdecode, each fix as a receiver
// sends it (RMC, GGA, GSA and the GSV sentences of its satellites).
//
// The drive is the sample's records again and again, each pass later than the one before, so
// the times keep advancing; most values repeat from record to record, as they do on the road.
// The walk (--walk) starts at the sample's first record and changes every field on every
// record: the position, height and heading walk at random, the speed, dilution class,
// satellite count and datum jump, and each channel's satellite, elevation, azimuth, state
// and signal level change. It is the worst case for a display that redraws what changed.
//
//   make_logs [--walk] SAMPLE N OUT.log [OUT.nmea]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Fix {
    std::string line;   // the record without its line end
    long long second;   // seconds since 1970 of its time stamp
};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int two(const std::string& s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// Field 2 (columns 7-19): YYMMDD, the time-reference character, HHMMSS.
long long stamp_of(const std::string& line) {
    const long long days = days_from_civil(2000 + two(line, 6), two(line, 8), two(line, 10));
    return days * 86400 + two(line, 13) * 3600 + two(line, 15) * 60 + two(line, 17);
}

// The same record at another second: date, UTC weekday character ("0" Sunday) and time.
std::string restamp(const std::string& line, long long second) {
    const long long days = second / 86400;
    const int tod = static_cast<int>(second % 86400);
    int y, m, d;
    civil_from_days(days, y, m, d);
    const int weekday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
    char field[48];
    std::snprintf(field, sizeof field, "%02d%02d%02d%c%02d%02d%02d", y % 100, m, d, '0' + weekday,
                  tod / 3600, tod / 60 % 60, tod % 60);
    std::string out = line;
    out.replace(6, 13, field);
    return out;
}

void add_checksum(std::string& sentence) {
    unsigned sum = 0;
    for (size_t i = 1; i < sentence.size(); ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    sentence += tail;
}

double number(const std::string& line, size_t at, size_t n) { return std::atof(line.substr(at, n).c_str()); }

// A satellite of a record's channel group, as the receiver's NMEA sentences give it.
struct Satellite {
    int prn, elevation, azimuth, snr;
    bool used;
};

// The eight channel groups (columns 64-103): satellite letter, elevation and azimuth in steps
// of ten degrees, channel state ("F" in use) and signal level.
std::vector<Satellite> satellites_of(const std::string& line) {
    std::vector<Satellite> out;
    for (size_t k = 0; k < 8; ++k) {
        const size_t at = 63 + 5 * k;
        if (line.size() < at + 5) break;
        const int n = static_cast<unsigned char>(line[at]), e = static_cast<unsigned char>(line[at + 1]);
        const int a = static_cast<unsigned char>(line[at + 2]);
        Satellite sat;
        sat.prn = n > 'X' ? n - 72 : n - 64;
        sat.elevation = e < 'a' ? (e - 'A') * 10 : -(e - 'a') * 10;
        const int azimuth = a < 'a' ? (a - 'A') * 10 : -(a - 'a' + 1) * 10;
        sat.azimuth = (azimuth % 360 + 360) % 360;
        sat.snr = std::min(99, std::max(0, (line[at + 4] - 'A' + 1) * 3));
        sat.used = line[at + 3] == 'F';
        if (sat.prn >= 1 && sat.prn <= 32 && sat.elevation >= 0 && sat.elevation <= 90) out.push_back(sat);
    }
    return out;
}

// The sentences of one record, in the order a receiver sends an epoch.
std::string nmea_of(const std::string& line) {
    const int yy = two(line, 6), mo = two(line, 8), dd = two(line, 10);
    const int hh = two(line, 13), mi = two(line, 15), ss = two(line, 17);
    // Field 3 "N5122362": degrees, minutes, seconds in tenths; field 4 "E00043528" likewise.
    const double lat_min = number(line, 22, 2) + number(line, 24, 3) / 600.0;
    const double lon_min = number(line, 31, 2) + number(line, 33, 3) / 600.0;
    const int lat_deg = static_cast<int>(number(line, 20, 2));
    const int lon_deg = static_cast<int>(number(line, 28, 3));
    const char ns = line[19] == 'S' || line[19] == 's' ? 'S' : 'N';
    const char ew = line[27] == 'W' || line[27] == 'w' ? 'W' : 'E';
    const double height = number(line, 36, 5), speed_kmh = number(line, 41, 3);
    const double heading = number(line, 44, 3);
    const int sats = line[61] >= '0' && line[61] <= '9' ? line[61] - '0' : 0;
    // The dilution class letter ("A" 1 and up) as a dilution of about that size.
    const double hdop = line[60] >= 'A' && line[60] <= 'Q' ? 1.0 + (line[60] - 'A') * 0.5 : 99.0;
    const std::vector<Satellite> sky = satellites_of(line);
    char buf[160];
    std::string out;
    std::snprintf(buf, sizeof buf, "$GPRMC,%02d%02d%02d.00,A,%02d%07.4f,%c,%03d%07.4f,%c,%.1f,%.1f,%02d%02d%02d,,,A",
                  hh, mi, ss, lat_deg, lat_min, ns, lon_deg, lon_min, ew, speed_kmh / 1.852, heading, dd, mo, yy);
    std::string sentence = buf;
    add_checksum(sentence);
    out += sentence;
    std::snprintf(buf, sizeof buf, "$GPGGA,%02d%02d%02d.00,%02d%07.4f,%c,%03d%07.4f,%c,1,%02d,%.1f,%.1f,M,47.0,M,,",
                  hh, mi, ss, lat_deg, lat_min, ns, lon_deg, lon_min, ew, sats, hdop, height);
    sentence = buf;
    add_checksum(sentence);
    out += sentence;
    // GSA: the satellites in use in twelve places, then PDOP, HDOP and VDOP.
    sentence = sats >= 4 ? "$GPGSA,A,3" : "$GPGSA,A,2";
    int places = 0;
    for (const Satellite& sat : sky)
        if (sat.used && places < 12) {
            std::snprintf(buf, sizeof buf, ",%02d", sat.prn);
            sentence += buf;
            ++places;
        }
    for (; places < 12; ++places) sentence += ',';
    std::snprintf(buf, sizeof buf, ",%.1f,%.1f,%.1f", hdop * 1.5, hdop, hdop * 1.1);
    sentence += buf;
    add_checksum(sentence);
    out += sentence;
    // GSV: four satellites a sentence.
    const int count = static_cast<int>(sky.size());
    const int total = count == 0 ? 1 : (count + 3) / 4;
    for (int m = 0; m < total; ++m) {
        std::snprintf(buf, sizeof buf, "$GPGSV,%d,%d,%02d", total, m + 1, count);
        sentence = buf;
        for (int i = 4 * m; i < std::min(count, 4 * m + 4); ++i) {
            const Satellite& sat = sky[static_cast<size_t>(i)];
            std::snprintf(buf, sizeof buf, ",%02d,%02d,%03d,%02d", sat.prn, sat.elevation, sat.azimuth, sat.snr);
            sentence += buf;
        }
        add_checksum(sentence);
        out += sentence;
    }
    return out;
}

// A small, fixed random sequence (xorshift), so every run of the walk is the same walk.
struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // A step of 1 to most, either way.
    int step(int most) { return (below(2) ? 1 : -1) * (1 + below(most)); }
    // A value of 0 to n - 1 other than the one before.
    int other(int before, int n) { return (before + 1 + below(n - 1)) % n; }
};

// The walk: what changes from record to record, and the record it makes.
struct Walk {
    Random rng;
    long long second = 0;
    int lat_tenths = 0, lon_tenths = 0;  // tenths of an arc second
    int height = 120, speed = 40, heading = 90, dop = 3, sats = 4, datum = 0;
    struct Channel {
        int sat = 0, elevation = 3, azimuth = 9, state = 5, level = 8;  // sat: 0..3
    } channel[8];
    std::string fixed;  // the sample's first record, for the fields nobody reads

    explicit Walk(const Fix& first) : second(first.second), fixed(first.line) {
        const std::string& l = first.line;
        lat_tenths = ((two(l, 20) * 60 + two(l, 22)) * 60) * 10 + std::atoi(l.substr(24, 3).c_str());
        lon_tenths = ((std::atoi(l.substr(28, 3).c_str()) * 60 + two(l, 31)) * 60) * 10 +
                     std::atoi(l.substr(33, 3).c_str());
        for (int k = 0; k < 8; ++k) channel[k].azimuth = 4 * k;
        fixed.resize(108, '0');
    }

    std::string next() {
        ++second;
        lat_tenths += rng.step(20);
        lon_tenths += rng.step(30);
        height = std::max(0, std::min(9999, height + rng.step(5)));
        heading = (heading + 360 + rng.step(20)) % 360;
        speed = rng.other(speed, 200);
        dop = rng.other(dop, 17);
        sats = 3 + rng.other(sats - 3, 6);
        datum = 1 - datum;
        std::string line = restamp(fixed, second);
        char buf[64];
        const int la = lat_tenths, lo = lon_tenths;
        std::snprintf(buf, sizeof buf, "N%02d%02d%03d", la / 36000, la / 600 % 60, la % 600);
        line.replace(19, 8, buf);
        std::snprintf(buf, sizeof buf, "E%03d%02d%03d", lo / 36000, lo / 600 % 60, lo % 600);
        line.replace(27, 9, buf);
        std::snprintf(buf, sizeof buf, "%5d%3d%3d", height, speed, heading);
        line.replace(36, 11, buf);
        line[60] = static_cast<char>('A' + dop);
        line[61] = static_cast<char>('0' + sats);
        line[62] = datum ? 'B' : 'A';
        for (int k = 0; k < 8; ++k) {
            Channel& c = channel[k];
            c.sat = rng.other(c.sat, 4);  // channel k tracks k + 1, k + 9, k + 17 or k + 25
            c.elevation = c.elevation == 0 ? 1 : c.elevation == 9 ? 8 : c.elevation + rng.step(1);
            c.azimuth = (c.azimuth + 36 + rng.step(1)) % 36;   // 0..35, tens of degrees
            c.state = rng.other(c.state, 6);
            c.level = rng.other(c.level, 20);
            char* g = &line[static_cast<size_t>(63 + 5 * k)];
            const int prn = k + 1 + 8 * c.sat;
            g[0] = static_cast<char>(prn <= 24 ? 'A' + prn - 1 : 'a' + prn - 25);
            g[1] = static_cast<char>('A' + c.elevation);
            // 0..180 degrees east as "A".."S", west of south as "a".."q" (-10..-170).
            g[2] = static_cast<char>(c.azimuth <= 18 ? 'A' + c.azimuth : 'a' + (36 - c.azimuth) - 1);
            g[3] = static_cast<char>('A' + c.state);
            g[4] = static_cast<char>('A' + c.level);
        }
        return line;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool walk = argc > 1 && std::string(argv[1]) == "--walk";
    if (walk) --argc, ++argv;
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: make_logs [--walk] SAMPLE N OUT.log [OUT.nmea]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "make_logs: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Fix> fixes;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 63 || (line.compare(0, 6, "SONY73") != 0 && line.compare(0, 6, "SONY80") != 0)) continue;
        fixes.push_back({line, stamp_of(line)});
    }
    if (fixes.empty()) {
        std::cerr << "make_logs: no records in " << argv[1] << "\n";
        return 1;
    }
    const long long n = std::atoll(argv[2]);
    // One pass of the sample lasts from its first to one second after its last record.
    const long long period = fixes.back().second - fixes.front().second + 1;

    std::FILE* log = std::fopen(argv[3], "wb");
    std::FILE* nmea = argc == 5 ? std::fopen(argv[4], "wb") : nullptr;
    if (!log || (argc == 5 && !nmea)) {
        std::cerr << "make_logs: cannot write the output\n";
        return 1;
    }
    Walk walker(fixes.front());
    for (long long i = 0; i < n; ++i) {
        const Fix& f = fixes[static_cast<size_t>(i % static_cast<long long>(fixes.size()))];
        const long long pass = i / static_cast<long long>(fixes.size());
        const std::string line = walk ? walker.next() : restamp(f.line, f.second + pass * period);
        std::fputs(line.c_str(), log);
        std::fputs("\r\n", log);
        if (nmea) std::fputs(nmea_of(line).c_str(), nmea);
    }
    const bool ok = std::fclose(log) == 0 && (!nmea || std::fclose(nmea) == 0);
    if (!ok) {
        std::cerr << "make_logs: writing failed\n";
        return 1;
    }
    return 0;
}
