// gpsview --rehearse: which records become beacons and why, the summary's figures, every APRS
// line decoded by Dire Wolf's decode_aprs back to its record, and the GPX beside them read by
// xmllint with the GPX 1.1 schema and by gpsbabel. That the beacons are those of a live run is
// shown against Dire Wolf in tests/serial/aprs_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "export/rehearse.h"
#include "receiver/aprs.h"
#include "support/run_gpsview.h"

namespace gv {
namespace {

const std::string schema = std::string(GPSVIEW_SOURCE_DIR) + "/tests/export/gpx-1.1.xsd";
const std::string sample = std::string(GPSVIEW_SOURCE_DIR) + "/samples/kent-run.log";

using gvtest::have;

std::string run_command(const std::string& cmd) { return gvtest::output_of(cmd); }

// A record of the drive: second t after 12:00:00, speed in km/h, course in degrees, a little
// further north each second; letter 'n' for no position.
std::string drive_record(int t, int kmh, int course, char letter = 'N') {
    std::string line = "SONY731405106072056N5122363E00043528    8 11  50000000000000C4AAGPFOWGLELaDaFJJDeFJPEKFLVDaFKNCBEJCGNFM00000";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", 12 + t / 3600, t / 60 % 60, t % 60);
    line.replace(13, 6, buf);
    line[19] = letter;
    std::snprintf(buf, sizeof buf, "%02d%03d", 22 + t / 600, t % 600);
    line.replace(22, 5, buf);
    std::snprintf(buf, sizeof buf, "%3d%3d", kmh, course);
    line.replace(41, 6, buf);
    return line;
}

struct Leg {
    int seconds, kmh, course;
};

std::string drive_of(const std::vector<Leg>& legs, const std::vector<int>& no_position = {}) {
    std::string text;
    int t = 0;
    for (const Leg& leg : legs)
        for (int i = 0; i < leg.seconds; ++i, ++t) {
            bool none = std::find(no_position.begin(), no_position.end(), t) != no_position.end();
            text += drive_record(t, leg.kmh, leg.course, none ? 'n' : 'N') + "\r\n";
        }
    return text;
}

struct Sent {
    long record_no;
    const char* reason;
};

struct RuleCase {
    const char* what;
    std::vector<Leg> legs;
    std::vector<int> no_position;
    bool aprs;
    const char* smart;  // "" for the interval alone
    int interval_s;
    std::vector<Sent> sent;
};

// Record numbers are 1-based; record n is second n - 1 of the drive. The first record's turn
// sets the link up and sends nothing, as live.
const RuleCase rule_cases[] = {
    {"raw records every 30 s; a record without a position waits for the next", {{100, 20, 90}}, {61}, false, "", 30,
     {{2, "interval"}, {32, "interval"}, {63, "interval"}, {93, "interval"}}},
    {"an interval answer below 10 s is taken as 10", {{25, 20, 90}}, {}, false, "", 3,
     {{2, "interval"}, {12, "interval"}, {22, "interval"}}},
    {"APRS without SmartBeaconing keeps the interval", {{40, 160, 90}, {20, 160, 180}}, {}, true, "", 20,
     {{2, "interval"}, {22, "interval"}, {42, "interval"}}},
    // 161 km/h is 100 mph, over the fast speed: every 20 s, and at once in the corner.
    {"SmartBeaconing in a corner", {{35, 161, 90}, {25, 161, 180}}, {}, true, "60 0:20 5 30:00 0:05 30 255", 600,
     {{2, "interval"}, {22, "interval"}, {36, "turn"}, {56, "interval"}}},
    // 32 km/h is 20 mph: every 60 s; then 100 mph makes the next due 20 s after the last.
    {"SmartBeaconing faster", {{10, 32, 90}, {50, 161, 90}}, {}, true, "60 0:20 5 30:00 0:05 30 255", 600,
     {{2, "interval"}, {22, "speed"}, {42, "interval"}}},
    // A turn within the turn time waits for it: 5 s after the last beacon.
    {"SmartBeaconing's turn time", {{22, 161, 90}, {20, 161, 200}}, {}, true, "60 0:20 5 30:00 0:05 30 255", 600,
     {{2, "interval"}, {22, "interval"}, {27, "turn"}}},
};

TEST(Rehearse, BeaconsAndTheirReasonsByTheRelaysRules) {
    for (const RuleCase& c : rule_cases) {
        SCOPED_TRACE(c.what);
        AprsState aprs;
        if (c.aprs) aprs.callsign = "N0CALL-7";
        BeaconSetting s;
        s.interval_s = static_cast<int16_t>(c.interval_s);
        std::string why;
        if (*c.smart) {
            s.smart = true;
            ASSERT_TRUE(parse_smart_beacon(c.smart, s.smart_settings, why)) << why;
        }
        std::istringstream in(drive_of(c.legs, c.no_position));
        Rehearsal r = rehearse(in, aprs, s);
        std::vector<std::pair<long, std::string>> got, want;
        for (const RehearsedBeacon& b : r.beacons) got.emplace_back(b.record_no, b.reason);
        for (const Sent& w : c.sent) want.emplace_back(w.record_no, w.reason);
        EXPECT_EQ(got, want);
        for (const RehearsedBeacon& b : r.beacons) {
            if (c.aprs)
                EXPECT_EQ(b.line.rfind("N0CALL-7>APZGPV,WIDE1-1,WIDE2-1:/", 0), 0u) << b.line;
            else
                EXPECT_EQ(b.line, b.record);
        }
    }
}

// An NMEA file is rehearsed as the receiver's converter makes records of it.
TEST(Rehearse, AnNmeaDriveBecomesRecordsFirst) {
    std::ifstream in(std::string(GPSVIEW_SOURCE_DIR) + "/tests/receiver/drive.nmea", std::ios::binary);
    ASSERT_TRUE(in);
    AprsState aprs;
    aprs.callsign = "N0CALL";
    BeaconSetting s;
    s.interval_s = 10;
    Rehearsal r = rehearse(in, aprs, s);
    EXPECT_GT(r.records, 10);
    ASSERT_FALSE(r.beacons.empty());
    for (const RehearsedBeacon& b : r.beacons) EXPECT_EQ(b.record.rfind("SONY", 0), 0u) << b.record;
}

struct SummaryCase {
    std::vector<int> times;  // the beacons' seconds
    int64_t longest;
    long from, long_gaps, close;
};

TEST(Rehearse, SummaryCountsGapsAndCrowds) {
    const SummaryCase cases[] = {
        {{0}, 0, 0, 0, 0},
        {{0, 30, 60}, 30, 0, 0, 0},
        {{0, 29, 60}, 31, 1, 0, 1},
        {{0, 601, 620, 1300}, 680, 2, 2, 1},
        {{0, 600, 1200}, 600, 0, 0, 0},  // ten minutes is no gap over ten minutes
    };
    for (const SummaryCase& c : cases) {
        Rehearsal r;
        for (int t : c.times) {
            RehearsedBeacon b;
            b.epoch_s = t;
            b.reason = t % 2 ? "turn" : "interval";
            r.beacons.push_back(b);
        }
        RehearsalSummary s = summarise(r, RehearsalLimits{});
        SCOPED_TRACE(testing::PrintToString(c.times));
        EXPECT_EQ(s.beacons, static_cast<long>(c.times.size()));
        EXPECT_EQ(s.longest_gap_s, c.longest);
        EXPECT_EQ(s.longest_gap_from, c.from);
        EXPECT_EQ(s.long_gaps, c.long_gaps);
        EXPECT_EQ(s.close, c.close);
        EXPECT_EQ(s.by_turn + s.by_interval, s.beacons);
    }
}

// The record's position in minutes of arc, signed by the hemisphere letters.
double record_minutes(const std::string& line, size_t at, int deg_digits) {
    double deg = std::stod(line.substr(at + 1, static_cast<size_t>(deg_digits)));
    double min = std::stod(line.substr(at + 1 + static_cast<size_t>(deg_digits), 2));
    double sec = std::stod(line.substr(at + 3 + static_cast<size_t>(deg_digits), 3)) / 10;
    return (line[at] == 'S' || line[at] == 'W' ? -1 : 1) * (deg * 60 + min + sec / 60);
}

// The sample drive with SmartBeaconing, as the command writes it, every line through
// decode_aprs: the position and the time of the record after its tab.
TEST(Rehearse, EveryLineOfTheSampleDriveDecodesToItsRecord) {
    if (!have("decode_aprs")) GTEST_SKIP() << "decode_aprs (direwolf) is not installed (make test installs it)";
    std::string dir = gvtest::make_temp_dir("rehearse");
    gvtest::RunResult run = gvtest::run_gpsview({"--rehearse", sample, "--callsign", "N0CALL-7", "--smart-beacon"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    gvtest::write_file(dir + "/lines.txt", run.out);
    std::string decoded = std::regex_replace(run_command("decode_aprs < '" + dir + "/lines.txt' 2>&1"),
                                             std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
    std::regex position("([NS]) (\\d+) ([\\d.]+), ([EW]) (\\d+) ([\\d.]+)");
    std::vector<std::pair<double, double>> positions;
    for (std::sregex_iterator m(decoded.begin(), decoded.end(), position), end; m != end; ++m)
        positions.emplace_back(((*m)[1] == "S" ? -1 : 1) * (std::stod((*m)[2]) * 60 + std::stod((*m)[3])),
                               ((*m)[4] == "W" ? -1 : 1) * (std::stod((*m)[5]) * 60 + std::stod((*m)[6])));
    size_t k = 0;
    for (std::string line; std::getline(lines, line); ++k) {
        SCOPED_TRACE(line);
        size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
        ASSERT_NE(tab2, std::string::npos);
        const std::string record = line.substr(tab2 + 1);
        ASSERT_LT(k, positions.size()) << "decode_aprs found no position";
        EXPECT_NEAR(positions[k].first, record_minutes(record, 19, 2), 0.005 + 1e-9);
        EXPECT_NEAR(positions[k].second, record_minutes(record, 27, 3), 0.005 + 1e-9);
        EXPECT_NE(line.find(":/" + record.substr(13, 6) + "h"), std::string::npos) << "the record's time";
    }
    EXPECT_GT(k, 20u);
    EXPECT_EQ(positions.size(), k) << decoded;
    EXPECT_EQ(std::regex_search(decoded, std::regex("ERROR|[Ii]nvalid")), false) << decoded;
    gvtest::remove_tree(dir);
}

// Two settings on one drive: each line says which it is, the summary gives both, and the GPX
// holds the track and the beacons of both as waypoints, valid for xmllint and read by gpsbabel.
TEST(Rehearse, TwoSettingsComparedWithTheirGpx) {
    std::string dir = gvtest::make_temp_dir("rehearse");
    gvtest::RunResult run = gvtest::run_gpsview(
        {"--rehearse", sample, "--callsign", "N0CALL-7", "--smart-beacon", "--compare", "60", "--rehearse-gpx", "both.gpx"},
        dir);
    ASSERT_EQ(run.status, 0) << run.err;
    long a = 0, b = 0;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        a += line.find("\tA ") != std::string::npos;
        b += line.find("\tB interval\t") != std::string::npos;
    }
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, 131) << "a beacon a minute over the drive's records";
    EXPECT_NE(run.err.find("A: APRS, SmartBeaconing"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("B:   131 beacons: 131 by the interval"), std::string::npos) << run.err;
    if (have("xmllint"))
        EXPECT_EQ(run_command("xmllint --noout --schema '" + schema + "' '" + dir + "/both.gpx' 2>&1"),
                  dir + "/both.gpx validates\n");
    if (have("gpsbabel")) {
        std::string wpts = run_command("gpsbabel -i gpx -f '" + dir + "/both.gpx' -o unicsv -F - 2>&1");
        EXPECT_EQ(std::count(wpts.begin(), wpts.end(), '\n'), a + b + 1) << wpts.substr(0, 400);
        std::string track = run_command("gpsbabel -t -i gpx -f '" + dir + "/both.gpx' -o unicsv -F - 2>&1");
        EXPECT_GT(std::count(track.begin(), track.end(), '\n'), 7000) << track.substr(0, 400);
    }
    gvtest::remove_tree(dir);
}

TEST(Rehearse, RefusedSettingsAreSaid) {
    const std::vector<std::vector<std::string>> cases = {
        {"--rehearse", sample, "--compare", "smart"},               // SmartBeaconing without a callsign
        {"--rehearse", sample, "--callsign", "N0CALL", "--compare", "fast"},
        {"--rehearse", sample, "--beacon-interval", "0"},
        {"--compare", "60", sample},
        {"--rehearse", sample, "--gpx", sample},
    };
    for (const auto& args : cases) {
        gvtest::RunResult run = gvtest::run_gpsview(args, "");
        EXPECT_EQ(run.status, 2) << args[2] << run.err;
        EXPECT_NE(run.err.find("gpsview: "), std::string::npos);
    }
    gvtest::RunResult missing = gvtest::run_gpsview({"--rehearse", "/nonexistent/drive.log"}, "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read /nonexistent/drive.log"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace gv
