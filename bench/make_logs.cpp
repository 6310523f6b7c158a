// Makes the inputs of the whole-process benchmark from the sample log: a replay log of any
// length (the sample's records again and again, each pass later than the one before, so the
// times keep advancing), and optionally an NMEA log of the same fixes (one RMC and one GGA
// sentence per fix) for gpsdecode.
//
//   make_logs SAMPLE N OUT.log [OUT.nmea]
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

// The RMC and GGA sentences of one record.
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
    char buf[160];
    std::snprintf(buf, sizeof buf, "$GPRMC,%02d%02d%02d.00,A,%02d%07.4f,%c,%03d%07.4f,%c,%.1f,%.1f,%02d%02d%02d,,,A",
                  hh, mi, ss, lat_deg, lat_min, ns, lon_deg, lon_min, ew, speed_kmh / 1.852, heading, dd, mo, yy);
    std::string rmc = buf;
    add_checksum(rmc);
    std::snprintf(buf, sizeof buf, "$GPGGA,%02d%02d%02d.00,%02d%07.4f,%c,%03d%07.4f,%c,1,%02d,1.0,%.1f,M,47.0,M,,",
                  hh, mi, ss, lat_deg, lat_min, ns, lon_deg, lon_min, ew, sats, height);
    std::string gga = buf;
    add_checksum(gga);
    return rmc + gga;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: make_logs SAMPLE N OUT.log [OUT.nmea]\n";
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
    for (long long i = 0; i < n; ++i) {
        const Fix& f = fixes[static_cast<size_t>(i % static_cast<long long>(fixes.size()))];
        const long long pass = i / static_cast<long long>(fixes.size());
        const std::string line = restamp(f.line, f.second + pass * period);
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
