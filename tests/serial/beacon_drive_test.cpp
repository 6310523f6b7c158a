// SmartBeaconing against Dire Wolf's own tracker on one drive (beacon_drive.nmea, made by
// bench_make_nmea --drive): gpsfake plays it into a gpsd; Dire Wolf's tracker (TBEACON with
// SMARTBEACONING, from that gpsd) and gpsview (gpsd:// in, kiss:// out to the same Dire
// Wolf) beacon side by side, and Dire Wolf prints every frame with the time it went out.
// The drive runs four times as fast as the fixes' own clock: gpsfake sends a fix every
// quarter of a second and Dire Wolf's clock runs four times fast under libfaketime, so that
// both trackers see a fix a second.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "serial/direwolf.h"
#include "serial/rig.h"
#include "support/run_gpsview.h"

using namespace serialtest;

namespace {

const std::string settings = "60 0:20 5 1:00 0:05 30 255";
constexpr int turn_time_s = 5;
constexpr int drive_start_s = 12 * 3600;  // the first fix

// One fix of the drive, as its sentences have it: seconds from the first fix, minutes of arc
// (south and west negative), the course (-1 none), knots and metres.
struct DriveFix {
    int t = 0;
    double lat_min = 0, lon_min = 0, course = -1, knots = 0, height_m = 0;
};

double minutes_of(const std::string& v, int degree_digits, const std::string& hemisphere) {
    double m = std::stod(v.substr(0, static_cast<size_t>(degree_digits))) * 60 +
               std::stod(v.substr(static_cast<size_t>(degree_digits)));
    return hemisphere == "S" || hemisphere == "W" ? -m : m;
}

std::vector<std::string> fields_of(const std::string& sentence) {
    std::vector<std::string> out;
    std::string body = sentence.substr(0, sentence.find('*'));
    for (size_t at = 0;;) {
        size_t comma = body.find(',', at);
        out.push_back(body.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) return out;
        at = comma + 1;
    }
}

std::vector<DriveFix> read_drive(const std::string& text) {
    std::vector<DriveFix> out;
    for (const std::string& l : lines_of(text)) {
        std::vector<std::string> f = fields_of(l);
        int tod = std::stoi(f[1].substr(0, 2)) * 3600 + std::stoi(f[1].substr(2, 2)) * 60 + std::stoi(f[1].substr(4, 2));
        if (f[0] == "$GPRMC" && f[2] == "A") {
            DriveFix d;
            d.t = tod - drive_start_s;
            d.lat_min = minutes_of(f[3], 2, f[4]);
            d.lon_min = minutes_of(f[5], 3, f[6]);
            d.knots = std::stod(f[7]);
            if (!f[8].empty()) d.course = std::stod(f[8]);
            out.push_back(d);
        } else if (f[0] == "$GPGGA" && !out.empty() && out.back().t == tod - drive_start_s) {
            out.back().height_m = std::stod(f[9]);
        }
    }
    return out;
}

std::string angle_text(double minutes, int degree_digits, char plus, char minus) {
    long h = std::lround(std::fabs(minutes) * 100);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld%02ld.%02ld%c", degree_digits, h / 6000, h % 6000 / 100, h % 100,
                  minutes < 0 ? minus : plus);
    return buf;
}

// The report of a fix at its own precision, as gpsview sends it (symbol "/>").
std::string report_of(const DriveFix& d) {
    int tod = drive_start_s + d.t;
    char buf[96];
    std::snprintf(buf, sizeof buf, "/%02d%02d%02dh", tod / 3600, tod / 60 % 60, tod % 60);
    std::string out = buf + angle_text(d.lat_min, 2, 'N', 'S') + "/" + angle_text(d.lon_min, 3, 'E', 'W') + ">";
    if (d.course >= 0) {
        long c = std::lround(d.course) % 360;
        std::snprintf(buf, sizeof buf, "%03ld/%03ld", c == 0 ? 360 : c, std::lround(d.knots));
        out += buf;
    }
    std::snprintf(buf, sizeof buf, "/A=%06ld", std::lround(d.height_m / 0.3048));
    return out + buf;
}

// libfaketime's library for threaded programs; "" when it is not installed.
std::string faketime_library() {
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/lib", ec)) {
        std::filesystem::path lib = dir.path() / "faketime" / "libfaketimeMT.so.1";
        if (std::filesystem::exists(lib, ec)) return lib.string();
    }
    return "";
}

using gvtest::accepts;

// The beacons of both trackers, each at the drive's second of the fix it reports.
struct Beacons {
    std::vector<int> gpsview, direwolf;
    std::vector<std::string> gpsview_info, direwolf_info;
};

// gpsview's frames carry their fix's time. Dire Wolf's carry none: the time it sent one, less
// the lag of gpsview's frames behind their fixes on the same clock, is near the fix, and the
// position (with the course, when there is one) says which fix it is.
Beacons beacons_of(const std::vector<SentFrame>& frames, const std::vector<DriveFix>& drive, std::string& trouble) {
    Beacons b;
    std::vector<int> lags;
    const std::regex ours(R"(N0CALL-7>APZGPV,WIDE1-1,WIDE2-1:/(\d\d)(\d\d)(\d\d)h.*)");
    const std::regex theirs(R"(DW1TRK>APDW16,WIDE1-1:!(\d{4}\.\d\d)([NS])/(\d{5}\.\d\d)([EW])>(?:(\d{3})/\d{3})?.*)");
    std::smatch m;
    for (const SentFrame& f : frames) {
        if (!std::regex_match(f.text, m, ours)) continue;
        int tod = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
        b.gpsview.push_back(tod - drive_start_s);
        b.gpsview_info.push_back(f.text.substr(f.text.find(':') + 1));
        lags.push_back(f.at_s - tod);
    }
    if (lags.empty()) {
        trouble = "no frame of gpsview";
        return b;
    }
    std::nth_element(lags.begin(), lags.begin() + static_cast<long>(lags.size() / 2), lags.end());
    const int lag = lags[lags.size() / 2];
    for (const SentFrame& f : frames) {
        if (!std::regex_match(f.text, m, theirs)) continue;
        double lat = minutes_of(m[1], 2, m[2]), lon = minutes_of(m[3], 3, m[4]);
        int near = f.at_s - lag - drive_start_s;
        int best = -1;
        for (const DriveFix& d : drive) {
            bool here = std::fabs(d.lat_min - lat) <= 0.005 + 1e-9 && std::fabs(d.lon_min - lon) <= 0.005 + 1e-9;
            if (here && m[5].matched && d.course >= 0) {
                double turn = std::fabs(std::fmod(std::stod(m[5]) - d.course + 540, 360) - 180);
                here = turn <= 1;
            }
            if (here && (best < 0 || std::abs(d.t - near) < std::abs(best - near))) best = d.t;
        }
        if (best < 0 || std::abs(best - near) > 5) {
            trouble += "no fix of the drive near " + std::to_string(near) + " s for " + f.text + "\n";
            continue;
        }
        b.direwolf.push_back(best);
        b.direwolf_info.push_back(f.text.substr(f.text.find(':') + 1));
    }
    return b;
}

}  // namespace

TEST(BeaconDrive, SmartBeaconingAgreesWithDireWolfsTrackerBeaconByBeacon) {
    for (const char* tool : {"direwolf", "gpsd", "gpsfake"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed (make test installs it)";
    const std::string faketime = faketime_library();
    if (faketime.empty()) GTEST_SKIP() << "libfaketime is not installed (make test installs it)";
    const std::string fixture = std::string(GPSVIEW_SOURCE_DIR) + "/tests/serial/beacon_drive.nmea";
    const std::vector<DriveFix> drive = read_drive(slurp(fixture));
    ASSERT_EQ(drive.size(), 236u);

    Rig rig;
    spit(rig.path("drive.nmea"), slurp(fixture));
    int gpsd_port = free_port();
    Child fake;
    // Two sentences a fix, an eighth of a second apart; gpsd goes a second after the last.
    fake.start({"/usr/bin/env", "gpsfake", "-1", "-W", "1", "-q", "-P", std::to_string(gpsd_port), "-c", "0.125",
                rig.path("drive.nmea")},
               rig.dir, {}, rig.path("gpsfake.out"), rig.path("gpsfake.err"));
    ASSERT_TRUE(wait_until([&] { return accepts(gpsd_port); }, 30)) << slurp(rig.path("gpsfake.err"));

    DireWolf tnc(rig, false);
    tnc.mycall = "DW1TRK";  // Dire Wolf beacons under no N0CALL
    tnc.stamped = true;
    tnc.env = {"LD_PRELOAD=" + faketime, "FAKETIME=+0 x4"};
    // Frames go out at once: no key-up delays, no waiting for a clear channel.
    tnc.config = "MODEM 9600\nTXDELAY 0\nTXTAIL 0\nSLOTTIME 0\nPERSIST 255\nDWAIT 0\n"
                 "GPSD 127.0.0.1 " + std::to_string(gpsd_port) + "\n"
                 "TBEACON DELAY=0:01 VIA=WIDE1-1 SYMBOL=car\nSMARTBEACONING " + settings + "\n";
    // Dire Wolf asks gpsd first, which starts the drive: 20 s without a fix while gpsview comes.
    ASSERT_NO_FATAL_FAILURE(tnc.start());
    rig.launch(serial_start("", "30") + "wait records 100000\n", {},
               {"--com1", "gpsd://127.0.0.1:" + std::to_string(gpsd_port), "--com2", tnc.link_path(), "--callsign",
                "N0CALL-7", "--smart-beacon=" + settings});
    EXPECT_GE(fake.wait(300), 0) << "gpsfake is still playing";
    tnc.stop();
    // The last fix is 12:03:55.
    EXPECT_TRUE(wait_until([&] { return rig.log().find("120355") != std::string::npos; }, 30));
    rig.program.signal(SIGTERM);
    ASSERT_EQ(rig.finish(30), 0) << rig.program_err;

    std::string trouble;
    const std::vector<SentFrame> frames = tnc.sent_frames();
    Beacons b = beacons_of(frames, drive, trouble);
    std::string all;
    for (const SentFrame& f : frames) all += std::to_string(f.at_s) + " " + f.text + "\n";
    SCOPED_TRACE("Dire Wolf sent:\n" + all);
    EXPECT_EQ(trouble, "");

    // Each of gpsview's beacons is its fix at the fix's own precision, through gpsd.
    for (size_t k = 0; k < b.gpsview.size(); ++k) {
        auto fix = std::find_if(drive.begin(), drive.end(), [&](const DriveFix& d) { return d.t == b.gpsview[k]; });
        ASSERT_NE(fix, drive.end()) << b.gpsview_info[k];
        EXPECT_EQ(b.gpsview_info[k], report_of(*fix));
    }

    // The drive's beacons in order: the seconds of the drive within which gpsview's comes, and
    // how far after it Dire Wolf's may come. Dire Wolf samples gpsd once a second on a clock of
    // its own, and looks at the course only every TURN_TIME between beacons.
    enum Kind { both, dw_only, gv_only };
    struct Row {
        int gv_lo, gv_hi;  // gpsview's beacon between these seconds of the drive
        Kind kind;
        int dw_lo, dw_hi;  // Dire Wolf's, after gpsview's
        const char* what;
    } rows[] = {
        // gpsview comes to gpsd during the seconds without a fix; its first beacon is at its
        // second record (the first one's turn is the beacon-interval prompt).
        {0, 3, both, -3, 3, "standing at the first fix: no course, no speed"},
        {30, 33, both, -3, 3, "40 mph east: FAST_RATE x FAST_SPEED / 40 = 30 s on; setting off is no corner"},
        {48, 48, both, -1, turn_time_s + 1, "the sharp turn south: a corner, Dire Wolf's up to TURN_TIME late"},
        {78, 78, both, -1, turn_time_s + 2, "30 s on from each tracker's corner"},
        {108, 108, both, -1, turn_time_s + 2, "30 s on"},
        {123, 123, both, -1, turn_time_s + 2, "the curve: a corner, Dire Wolf's up to TURN_TIME late"},
        {143, 143, both, -1, turn_time_s + 2, "70 mph: FAST_RATE on from each tracker's corner"},
        // Dire Wolf sends at the time it set while fast, though it has stopped since.
        {-1, -1, dw_only, 0, 0, "Dire Wolf: a beacon while stopped after the fast stretch"},
        // Its standing beacon had no course: Dire Wolf has no corner until it beacons again.
        {191, 191, gv_only, 0, 0, "pulling away north: a corner; Dire Wolf's corners are off after its standing beacon"},
        {-1, -1, dw_only, 0, 0, "Dire Wolf: SLOW_RATE on from its standing beacon"},
    };
    size_t gi = 0, di = 0;
    int dw_stop_beacon = -1;
    std::printf("  gpsview  Dire Wolf  (seconds of the drive)\n");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        int gv = -1, dw = -1;
        if (r.kind != dw_only) {
            ASSERT_LT(gi, b.gpsview.size()) << "gpsview has no beacon here";
            gv = b.gpsview[gi++];
            EXPECT_GE(gv, r.gv_lo);
            EXPECT_LE(gv, r.gv_hi);
        }
        if (r.kind != gv_only) {
            ASSERT_LT(di, b.direwolf.size()) << "Dire Wolf has no beacon here";
            dw = b.direwolf[di++];
        }
        std::printf("  %7s  %9s  %s\n", gv < 0 ? "-" : std::to_string(gv).c_str(), dw < 0 ? "-" : std::to_string(dw).c_str(),
                    r.what);
        if (r.kind == both) {
            EXPECT_GE(dw - gv, r.dw_lo) << "gpsview " << gv << " s, Dire Wolf " << dw << " s";
            EXPECT_LE(dw - gv, r.dw_hi) << "gpsview " << gv << " s, Dire Wolf " << dw << " s";
        } else if (r.kind == dw_only && dw_stop_beacon < 0) {
            // The stop is from 158 s to 190 s.
            EXPECT_GE(dw, 158);
            EXPECT_LE(dw, 190);
            EXPECT_EQ(b.direwolf_info[di - 1].back(), '>') << "standing: no course";
            dw_stop_beacon = dw;
        } else if (r.kind == dw_only) {
            EXPECT_LE(std::abs(dw - (dw_stop_beacon + 60)), 2) << "Dire Wolf " << dw << " s";
        }
    }
    EXPECT_EQ(gi, b.gpsview.size()) << "gpsview sent more beacons";
    EXPECT_EQ(di, b.direwolf.size()) << "Dire Wolf sent more beacons";
}
