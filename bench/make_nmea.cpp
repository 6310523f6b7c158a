// Makes the NMEA input of bench/nmea_bench.sh: N fixes of a receiver at 1 Hz, each a cycle of
// RMC, GGA, GSA and three GSV parts (twelve satellites in view, eight in use), on a slow
// circle around a point in Kent, the time going on a second a fix. With --drive instead: the
// drive of the SmartBeaconing test against Dire Wolf (tests/serial/beacon_drive.nmea), RMC
// and GGA at 1 Hz: first no fix while the clients come, then stops, turns, a curve, a fast
// stretch and a crawl.
//
//   bench_make_nmea N OUT.nmea
//   bench_make_nmea --drive OUT.nmea
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string sentence(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

std::string angle(double deg, int degree_digits) {
    double a = std::fabs(deg);
    int d = static_cast<int>(a);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d%08.5f", degree_digits, d, (a - d) * 60);
    return buf;
}

// One leg of the drive: seconds, mph (-1: no fix), the course at its start and its turn a second.
struct Leg {
    int seconds;
    double mph, course_deg, turn_deg_s;
};

int drive(std::FILE* out) {
    const Leg legs[] = {
        {20, -1, 0, 0},    // no fix yet: every client is there for the first one
        {10, 0, 0, 0},     // standing, no course yet
        {38, 40, 90, 0},   // east
        {68, 40, 180, 0},  // a sharp right turn south
        {10, 40, 180, 6},  // a curve round to the south-west
        {32, 70, 240, 0},  // fast
        {33, 0, 240, 0},   // a stop
        {25, 20, 0, 0},    // pulling away north
        {20, 5.5, 45, 0},  // a crawl
    };
    double lat = 51.2, lon = 0.2;
    long t = 12 * 3600 - 20;
    for (const Leg& leg : legs) {
        for (int k = 0; k < leg.seconds; ++k, ++t) {
            char hms[48], buf[256];
            std::snprintf(hms, sizeof hms, "%02ld%02ld%02ld.00", t / 3600, t / 60 % 60, t % 60);
            if (leg.mph < 0) {
                std::string cycle = sentence(std::string("GPRMC,") + hms + ",V,,,,,,,070124,,,N");
                cycle += sentence(std::string("GPGGA,") + hms + ",,,,,0,00,,,M,,M,,");
                if (std::fwrite(cycle.data(), 1, cycle.size(), out) != cycle.size()) return 1;
                continue;
            }
            double course = std::fmod(leg.course_deg + leg.turn_deg_s * k + 360, 360);
            double metres = leg.mph * 1609.344 / 3600;
            lat += metres * std::cos(course * M_PI / 180) / 111320;
            lon += metres * std::sin(course * M_PI / 180) / (111320 * std::cos(lat * M_PI / 180));
            std::string ll = angle(lat, 2) + ",N," + angle(lon, 3) + ",E";
            // Standing, the receiver gives no course.
            std::string cse = leg.mph > 0 ? std::to_string(std::lround(course * 10) / 10) + "." +
                                                std::to_string(std::lround(course * 10) % 10)
                                          : "";
            std::snprintf(buf, sizeof buf, "GPRMC,%s,A,%s,%.2f,%s,070124,,,A", hms, ll.c_str(), leg.mph / 1.150779,
                          cse.c_str());
            std::string cycle = sentence(buf);
            std::snprintf(buf, sizeof buf, "GPGGA,%s,%s,1,08,1.0,%.1f,M,45.9,M,,", hms, ll.c_str(),
                          57.3 + 0.1 * static_cast<double>(t % 100));
            cycle += sentence(buf);
            if (std::fwrite(cycle.data(), 1, cycle.size(), out) != cycle.size()) return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--drive") {
        std::FILE* out = std::fopen(argv[2], "wb");
        return out ? drive(out) : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_make_nmea N OUT.nmea | --drive OUT.nmea\n");
        return 2;
    }
    long n = std::atol(argv[1]);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || n <= 0) return 1;
    const long start_day = 19852;  // 2024-05-10
    for (long k = 0; k < n; ++k) {
        long t = 7 * 3600 + k;
        long day = start_day + t / 86400, tod = t % 86400;
        // The civil date of the day, for RMC.
        long z = day + 719468, era = z / 146097, doe = z - era * 146097;
        long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365, doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        long mp = (5 * doy + 2) / 153, dd = doy - (153 * mp + 2) / 5 + 1, mm = mp < 10 ? mp + 3 : mp - 9;
        long yy = (yoe + era * 400 + (mm <= 2)) % 100;
        char hms[16], dmy[16];
        std::snprintf(hms, sizeof hms, "%02ld%02ld%02ld.00", tod / 3600, tod / 60 % 60, tod % 60);
        std::snprintf(dmy, sizeof dmy, "%02ld%02ld%02ld", dd, mm, yy);
        double phase = k * 0.001;
        double lat = 51.37 + 0.01 * std::sin(phase), lon = 0.73 + 0.016 * std::cos(phase);
        double course = std::fmod(360.0 - phase * 57.29578 + 360.0 * 1000, 360.0);
        std::string ll = angle(lat, 2) + ",N," + angle(lon, 3) + ",E";
        char buf[256];
        std::string cycle;
        std::snprintf(buf, sizeof buf, "GPRMC,%s,A,%s,6.2,%.1f,%s,,,A", hms, ll.c_str(), course, dmy);
        cycle += sentence(buf);
        std::snprintf(buf, sizeof buf, "GPGGA,%s,%s,1,08,1.1,%.1f,M,45.9,M,,", hms, ll.c_str(), 30 + 10 * std::sin(phase * 3));
        cycle += sentence(buf);
        cycle += sentence("GPGSA,A,3,02,05,07,10,13,18,21,29,,,,,1.9,1.1,1.5");
        static const int prn[12] = {2, 5, 7, 10, 13, 18, 21, 29, 12, 15, 24, 31};
        for (int part = 0; part < 3; ++part) {
            std::string body = "GPGSV,3," + std::to_string(part + 1) + ",12";
            for (int s = part * 4; s < part * 4 + 4; ++s) {
                int el = (s * 7 + static_cast<int>(k / 600)) % 90, az = (s * 31 + static_cast<int>(k / 60)) % 360;
                std::snprintf(buf, sizeof buf, ",%02d,%02d,%03d,%02d", prn[s], el, az, 20 + (s * 3 + static_cast<int>(k)) % 30);
                body += buf;
            }
            cycle += sentence(body);
        }
        if (std::fwrite(cycle.data(), 1, cycle.size(), out) != cycle.size()) return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
