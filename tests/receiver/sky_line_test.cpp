// Every satellite of every system on the record line: numbered per system, written after
// column 108 in the order of the channels, read back strictly, and sent on by --nmea-out so
// that this program and gpsd read the same sky back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "export/nmea.h"
#include "receiver/nmea_in.h"
#include "receiver/receiver.h"
#include "receiver/sky_line.h"
#include "receiver/nmea_records.h"
#include "serial/rig.h"
#include "support/run_gpsview.h"

namespace gv {
namespace {

const std::string source_dir = GPSVIEW_SOURCE_DIR;
const std::string f9_capture = source_dir + "/tests/receiver/ublox-zed-f9p.nmea";

using test::records_of_nmea;

SkySatellite sat(int system, int number, int el, int az, int snr, bool used) {
    SkySatellite s;
    s.system = system, s.number = number, s.elevation_deg = el, s.azimuth_deg = az, s.snr = snr, s.used = used;
    return s;
}

std::string described(const std::vector<SkySatellite>& sky) {
    std::string out;
    for (const SkySatellite& s : sky) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s el %d az %d snr %d%s\n", sky_satellite_name(s).c_str(), s.elevation_deg,
                      s.azimuth_deg, s.snr, s.used ? " used" : "");
        out += buf;
    }
    return out;
}

// A talker's satellite number as the table shows it: NMEA's ranges under GP and GN, each
// system's own numbers (and the extended ones) under its own talker.
TEST(SkyNumbers, EachTalkersNumbersGiveTheSystemAndItsOwnNumber) {
    struct Case {
        const char* talker;
        int id;
        const char* name;
    } cases[] = {
        {"GP", 1, "GP  1"},   {"GP", 32, "GP 32"},  {"GP", 33, "SB120"},  {"GP", 64, "SB151"},  {"GP", 65, "GL  1"},
        {"GP", 96, "GL 32"},  {"GP", 120, "SB120"}, {"GP", 158, "SB158"}, {"GP", 193, "QZ  1"}, {"GP", 202, "QZ 10"},
        {"GN", 203, "BD  3"}, {"GN", 263, "BD 63"}, {"GN", 301, "GA  1"}, {"GN", 336, "GA 36"}, {"GN", 401, "BD  1"},
        {"GN", 437, "BD 37"}, {"GL", 65, "GL  1"},  {"GL", 7, "GL  7"},   {"GA", 301, "GA  1"}, {"GA", 12, "GA 12"},
        {"GB", 201, "BD  1"}, {"GB", 437, "BD 37"}, {"GB", 19, "BD 19"},  {"BD", 230, "BD 30"}, {"GQ", 193, "QZ  1"},
        {"GQ", 3, "QZ  3"},   {"GI", 5, "IR  5"},   {"GP", 0, "GP  0"},   {"GL", 105, "GL105"},
    };
    for (const Case& c : cases) {
        SkySatellite s;
        satellite_system(c.talker, c.id, s.system, s.number);
        EXPECT_EQ(sky_satellite_name(s), c.name) << c.talker << " " << c.id;
    }
}

// What the line holds after column 108 is read only when all of it is as written; anything
// else there (the old receiver's records may hold anything) is no sky.
TEST(SkyLine, ReadOnlyWhenAllOfItIsWhole) {
    const std::string columns(108, '0');
    struct Case {
        std::string after;
        bool read;
        std::string sky;
    } cases[] = {
        {"", false, ""},
        {"|GNSS", true, ""},
        {"|GNSS G005+0611019U", true, "GP  5 el 6 az 110 snr 19 used\n"},
        {"|GNSS R012-05144---", true, "GL 12 el -5 az 144 snr -1\n"},
        {"|GNSS S133---------", true, "SB133 el -99 az -1 snr -1\n"},
        {"|GNSS E036+9035999U C063+0000000- J001+4500000- I014+3018045U", true,
         "GA 36 el 90 az 359 snr 99 used\nBD 63 el 0 az 0 snr 0\nQZ  1 el 45 az 0 snr 0\nIR 14 el 30 az 180 snr 45 used\n"},
        {"|GNSS G005+0611019U  ", true, "GP  5 el 6 az 110 snr 19 used\n"},
        {"|GNSS X005+0611019U", false, ""},   // no such system
        {"|GNSS G000+0611019U", false, ""},   // no number 0
        {"|GNSS G005+9111019U", false, ""},   // past the zenith
        {"|GNSS G005+0636019U", false, ""},   // azimuth 360
        {"|GNSS G005 0611019U", false, ""},   // no sign
        {"|GNSS G005+0611019X", false, ""},   // neither used nor not
        {"|GNSS G005+0611019", false, ""},    // cut short
        {"|GNSS G005+0611019U junk", false, ""},
        {"|GNSSG005+0611019U", false, ""},
        {"|GNS G005+0611019U", false, ""},
        {" |GNSS G005+0611019U", false, ""},
    };
    for (const Case& c : cases) {
        std::vector<SkySatellite> sky{sat(gnss_gps, 1, 0, 0, 0, false)};
        EXPECT_EQ(read_sky(columns + c.after, sky), c.read) << c.after;
        EXPECT_EQ(described(sky), c.sky) << c.after;
    }
    // Cut into fields, the record says whether it has a sky; a shorter line has none.
    RecordState rec;
    rec.record_line = columns + "|GNSS G005+0611019U";
    cut_fields(rec);
    EXPECT_TRUE(rec.has_sky);
    rec.record_line = columns.substr(0, 100);
    cut_fields(rec);
    EXPECT_FALSE(rec.has_sky);
    EXPECT_TRUE(rec.sky.empty());
}

// The eight channels: those in use first, then the strongest, ties by system and number; the
// sky after column 108 lists them first in the same order, then every other satellite. A
// satellite of no known system is in neither.
TEST(SkyLine, TheEightAreThoseInUseThenTheStrongestAndTheSkyFollowsTheirOrder) {
    std::vector<SkySatellite> sky = {
        sat(gnss_glonass, 5, 40, 90, 30, false), sat(gnss_gps, 12, 60, 180, 20, true),
        sat(gnss_galileo, 3, 10, 270, 45, false), sat(gnss_beidou, 21, 80, 0, 25, true),
        sat(gnss_sbas, 133, 30, 200, 40, false), sat(gnss_qzss, 2, 70, 135, 30, false),
        sat(gnss_gps, 7, 5, 45, -1, false),       sat(gnss_navic, 4, 20, 100, 30, false),
        sat(gnss_other, 9, 50, 50, 50, true),      sat(gnss_glonass, 1, 50, 300, 30, false),
        sat(gnss_gps, 30, 20, 10, 15, false),     sat(gnss_galileo, 11, -3, 20, 12, false),
    };
    NmeaState s;
    FixReport fix;
    const std::string line = build_record(s, fix, sky);
    std::vector<SkySatellite> back;
    ASSERT_TRUE(read_sky(line, back)) << line;
    EXPECT_EQ(described(back),
              "BD 21 el 80 az 0 snr 25 used\n"
              "GP 12 el 60 az 180 snr 20 used\n"
              "GA  3 el 10 az 270 snr 45\n"
              "SB133 el 30 az 200 snr 40\n"
              "QZ  2 el 70 az 135 snr 30\n"  // 30 dB-Hz four times: QZSS, GLONASS 1 and 5, NavIC
              "GL  1 el 50 az 300 snr 30\n"
              "GL  5 el 40 az 90 snr 30\n"
              "IR  4 el 20 az 100 snr 30\n"
              "GP 30 el 20 az 10 snr 15\n"
              "GA 11 el -3 az 20 snr 12\n"
              "GP  7 el 5 az 45 snr -1\n");
    // The channels' groups: only GPS has a number letter there ("L" is 12); the others "@".
    EXPECT_EQ(line.substr(63, 40), "@IAFMLGSFJ@BiBW@DpBT@HOBO@FfBO@EJBO@CKBO") << line;
}

// A record's sky through --nmea-out and back into the converter: every satellite of every
// system with its own number, place, signal and use. The capture's four systems, and a sky of
// all seven with the ends of their ranges (SBAS by GPS's 33-64 and as 152-158, NavIC in a GSA
// of its own, more than twelve in use).
TEST(SkyLine, NmeaOutAndBackKeepsTheWholeSky) {
    std::vector<std::string> records = records_of_nmea(gvtest::read_file(f9_capture));
    NmeaState maker;
    FixReport fix;
    fix.has_time = fix.has_date = fix.has_position = fix.valid = true;
    fix.year = 2026, fix.month = 3, fix.day = 1, fix.hour = 12, fix.lat_deg = 10, fix.lon_deg = 20, fix.mode = 3;
    fix.pdop = 1.2;
    records.push_back(build_record(maker, fix,
                                   {sat(gnss_gps, 1, 10, 0, 30, true), sat(gnss_gps, 32, 20, 10, 31, true),
                                    sat(gnss_sbas, 120, 30, 20, 32, true), sat(gnss_sbas, 151, 40, 30, 33, false),
                                    sat(gnss_sbas, 158, 50, 40, 34, true), sat(gnss_glonass, 1, 60, 50, 35, true),
                                    sat(gnss_glonass, 32, 70, 60, 36, false), sat(gnss_galileo, 1, 80, 70, 37, true),
                                    sat(gnss_galileo, 36, 90, 80, 38, true), sat(gnss_beidou, 1, 0, 90, 39, true),
                                    sat(gnss_beidou, 63, -5, 100, 40, false), sat(gnss_qzss, 1, 15, 110, 41, true),
                                    sat(gnss_qzss, 10, 25, 120, 42, true), sat(gnss_navic, 1, 35, 130, 43, true),
                                    sat(gnss_navic, 14, 45, 140, -1, false), sat(gnss_gps, 5, -99, -1, -1, true)}));
    for (const std::string& r : records) {
        RecordState rec;
        rec.record_line = r;
        cut_fields(rec);
        ASSERT_TRUE(rec.has_sky) << r;
        NmeaState s;
        std::string back;
        bool made = false;
        for (const std::string& sentence : nmea_sentences(decode_export_fix(rec))) made = nmea_take_line(s, sentence, back) || made;
        made = nmea_flush(s, back) || made;
        ASSERT_TRUE(made);
        RecordState again;
        again.record_line = back;
        cut_fields(again);
        ASSERT_TRUE(again.has_sky) << back;
        EXPECT_EQ(described(again.sky), described(rec.sky)) << r;
        EXPECT_EQ(back.substr(63, 40), r.substr(63, 40)) << "the channels";
        if (HasFailure()) break;
    }
}

// The record reader takes the sky of a record built here from the converter instead of
// reading it back from the line: it must be what the line reads back as, whatever the
// satellites said (unknown and out-of-range angles and signals, systems the line leaves out,
// many systems), and nothing for a line the converter did not build last.
TEST(SkyLine, TheSkyABuiltRecordBringsIsTheOneItsLineReadsBack) {
    const std::vector<std::vector<SkySatellite>> skies = {
        {},
        {sat(gnss_gps, 5, -99, -1, -1, true), sat(gnss_gps, 7, 95, 400, 120, false), sat(gnss_other, 3, 10, 10, 10, true),
         sat(gnss_sbas, 1000, 10, 10, 10, true), sat(gnss_glonass, 0, 10, 10, 10, true), sat(gnss_beidou, 12, -91, 360, 100, false),
         sat(gnss_qzss, 2, -90, 359, 99, true), sat(gnss_navic, 999, 90, 0, 0, false), sat(gnss_galileo, 36, -5, 5, 5, true),
         sat(gnss_gps, 5, 10, 20, 30, true), sat(gnss_gps, 5, 11, 21, 30, true)},
    };
    NmeaState s;
    FixReport fix;
    fix.has_time = fix.has_position = fix.valid = true;
    for (const auto& sky : skies) {
        const std::string line = build_record(s, fix, sky);
        std::vector<SkySatellite> back;
        ASSERT_TRUE(read_sky(line, back)) << line;
        const std::vector<SkySatellite>* brought = built_sky(s, line);
        ASSERT_NE(brought, nullptr) << line;
        EXPECT_EQ(described(*brought), described(back)) << line;
        EXPECT_EQ(built_sky(s, line.substr(0, record_columns_full)), nullptr);
    }
    // And from sentences: every record of a receiver of four systems, as read_record takes it.
    NmeaState f9;
    std::string r;
    for (const std::string& l : serialtest::lines_of(gvtest::read_file(f9_capture))) {
        if (!nmea_take_line(f9, l, r)) continue;
        RecordState brought, read;
        brought.record_line = read.record_line = r;
        cut_fields(brought, built_sky(f9, r));
        cut_fields(read);
        ASSERT_TRUE(brought.has_sky && read.has_sky) << r;
        EXPECT_EQ(described(brought.sky), described(read.sky)) << r;
        if (HasFailure()) break;
    }
}

// The sentences --nmea-out makes of a 41-satellite fix of four systems: GPS and GLONASS 65-96
// with their talkers, the others by their own.
TEST(SkyLine, NmeaOutGivesEachSystemItsTalker) {
    std::vector<std::string> records = records_of_nmea(gvtest::read_file(f9_capture));
    ASSERT_FALSE(records.empty());
    RecordState rec;
    rec.record_line = records[0];
    cut_fields(rec);
    std::string kinds;
    for (const std::string& sentence : nmea_sentences(decode_export_fix(rec))) kinds += sentence.substr(1, 5) + " ";
    EXPECT_EQ(kinds, "GPZDA GPRMC GPGGA GNGSA GNGSA GPGSV GPGSV GPGSV GLGSV GLGSV GLGSV GAGSV GAGSV GAGSV GBGSV GBGSV GBGSV ");
}

using gvtest::have;

// A number in a gpsd JSON object: "key":value.
bool json_number(const std::string& obj, size_t from, const std::string& key, double& v) {
    const size_t at = obj.find("\"" + key + "\":", from);
    const size_t end = obj.find('}', from);
    if (at == std::string::npos || at > end) return false;
    v = std::strtod(obj.c_str() + at + key.size() + 3, nullptr);
    return true;
}

// gpsd reads --nmea-out's sentences back into the same sky: each satellite by its system
// (gpsd's gnssid) and number (svid), at its place with its signal, and in use.
TEST(SkyLine, GpsdReadsNmeaOutsSkyBack) {
    for (const char* tool : {"gpsfake", "gpspipe"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
    std::vector<std::string> records = records_of_nmea(gvtest::read_file(f9_capture));
    ASSERT_GE(records.size(), 10u);
    // The capture's four systems, and SBAS (as GPS's 33 and as 158) and QZSS besides. gpsd
    // 3.22 reads no NavIC from NMEA, and QZSS only up to 5 (197).
    RecordState rec;
    rec.record_line = records[5] + " S120+3002032U S158+5004034U J001+1511041U J005+2512042-";
    cut_fields(rec);
    ASSERT_GE(rec.sky.size(), 40u);
    // The same sky for twenty seconds of fixes, so that gpspipe sees whole cycles.
    std::string text;
    for (int k = 0; k < 20; ++k) {
        RecordState at = rec;
        char when[8];
        std::snprintf(when, sizeof when, "0041%02d", k);
        at.record_line.replace(13, 6, when);
        cut_fields(at);
        for (const std::string& sentence : nmea_sentences(decode_export_fix(at))) text += sentence;
    }
    std::string dir = gvtest::make_temp_dir("sky-gpsd");
    gvtest::write_file(dir + "/out.nmea", text);
    const int free_port = gvtest::free_loopback_port();
    ASSERT_GT(free_port, 0);
    const std::string port = std::to_string(free_port);
    // gpsfake plays the sentences into a gpsd of its own; gpspipe watches it for 12 s, then
    // gpsfake (by its process number) is stopped.
    const std::string cmd = "cd " + dir + " && { timeout -k 5 40 gpsfake -1 -q -P " + port +
                            " -c 0.05 out.nmea >fake.out 2>&1 & echo $! >fake.pid; } && sleep 1.5 && " +
                            "timeout 20 gpspipe -w -x 12 127.0.0.1:" + port + " >pipe.out 2>&1; kill $(cat fake.pid) 2>/dev/null; wait";
    std::system(cmd.c_str());
    // The last SKY report with the whole sky in it.
    std::string last;
    for (const std::string& l : serialtest::lines_of(gvtest::read_file(dir + "/pipe.out"))) {
        double n = 0;
        if (l.find("\"class\":\"SKY\"") != std::string::npos && json_number(l, 0, "nSat", n) && n == rec.sky.size()) last = l;
    }
    ASSERT_FALSE(last.empty()) << gvtest::read_file(dir + "/pipe.out");
    int used = 0;
    for (const SkySatellite& s : rec.sky) {
        SCOPED_TRACE(sky_satellite_name(s));
        const int gnssid = s.system;  // the program numbers the systems as gpsd does
        const std::string key = "\"gnssid\":" + std::to_string(gnssid) + ",\"svid\":" + std::to_string(s.number) + "}";
        const size_t at = last.find(key);
        ASSERT_NE(at, std::string::npos) << last;
        const size_t from = last.rfind('{', at);
        double el = 0, az = 0, ss = 0;
        ASSERT_TRUE(json_number(last, from, "el", el) && json_number(last, from, "az", az));
        EXPECT_EQ(el, s.elevation_deg);
        EXPECT_EQ(az, s.azimuth_deg);
        if (s.snr > 0 && json_number(last, from, "ss", ss)) EXPECT_EQ(ss, s.snr);
        const size_t flag = last.find("\"used\":", from);
        EXPECT_EQ(last.compare(flag, 11, "\"used\":true") == 0, s.used);
        used += s.used;
    }
    double u = 0;
    ASSERT_TRUE(json_number(last, 0, "uSat", u));
    EXPECT_EQ(u, used);
    gvtest::remove_tree(dir);
}

}  // namespace
}  // namespace gv
