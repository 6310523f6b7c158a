// APRS beacons end to end against the real peer: gpsview in serial mode (receiver_sim on a
// socat pseudo-terminal as the receiver), the link port on Debian's Dire Wolf over KISS TCP
// or its KISS pseudo-terminal. Dire Wolf runs without a sound card (ADEVICE stdin null, its
// standard input /dev/zero) and prints every frame it transmits; decode_aprs decodes each,
// and position, course, speed, altitude and time must agree with the record it came from.
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "export/rehearse.h"
#include "receiver/aprs.h"
#include "serial/direwolf.h"
#include "serial/rig.h"

using namespace serialtest;

namespace {

int hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }

// receiver_sim on one end of a socat pseudo-terminal pair, the program on the other (com1).
struct SocatReceiver {
    Child socat, sim;
    void start(Rig& rig, const std::vector<std::string>& lines, const std::vector<std::string>& pace) {
        spit(rig.path("receiver.log"), with_crlf(lines));
        socat.start({"/usr/bin/socat", "pty,raw,echo=0,link=" + rig.path("com1"), "pty,raw,echo=0,link=" + rig.path("sim")},
                    rig.dir, {}, rig.path("socat.out"), rig.path("socat.err"));
        ASSERT_TRUE(wait_until([&] { return access(rig.path("sim").c_str(), F_OK) == 0 && access(rig.path("com1").c_str(), F_OK) == 0; }, 10));
        std::vector<std::string> argv = {tool_path("receiver_sim"), "--device", rig.path("sim"), "--wait-command", "20000"};
        argv.insert(argv.end(), pace.begin(), pace.end());
        argv.push_back(rig.path("receiver.log"));
        sim.start(argv, rig.dir, {}, rig.path("receiver.out"), rig.path("receiver.err"));
    }
};

// One record of the drive, with its own height, speed, course and kind of fix.
struct Point {
    int time_s;
    char lat_letter, lon_letter;
    int height_m, speed_kmh, course_deg;
    char sats;
};

std::string record_of(const Point& pt, int i) {
    Fix f;
    f.time_s = pt.time_s;
    f.letter = pt.lat_letter;
    f.lat_s += 0.7 * i;
    f.lon_s += 1.3 * i;
    std::string line = record(f);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%5d%3d%03d", pt.height_m, pt.speed_kmh, pt.course_deg);
    line.replace(36, 11, buf);
    line[27] = pt.lon_letter;
    line[61] = pt.sats;
    return line;
}

std::vector<Point> drive(int count) {
    std::vector<Point> d;
    for (int i = 0; i < count; ++i) {
        Point pt{hms(12, 0, 0) + i, 'N', 'E', 20 + 37 * i, (i * 13) % 190, (i * 41) % 360, i % 7 == 3 ? '3' : '4'};
        if (i % 11 == 5) pt.lat_letter = 'n';  // no position: never sent
        if (i % 9 == 4) pt.lat_letter = 'S';
        if (i % 8 == 6) pt.lon_letter = 'W';
        d.push_back(pt);
    }
    return d;
}

// Which records the relay sends: not the first (its turn sets the link up), never an "n",
// otherwise when the interval has passed by the records' own clock.
std::vector<int> beacon_indexes(const std::vector<Point>& d, int interval) {
    std::vector<int> out;
    int last = 0;
    for (size_t i = 1; i < d.size(); ++i) {
        if (d[i].lat_letter == 'n') continue;
        int elapsed = d[i].time_s - last;
        if (elapsed <= 0) elapsed = interval;
        if (elapsed >= interval) {
            out.push_back(static_cast<int>(i));
            last = d[i].time_s;
        }
    }
    return out;
}

std::string decode_aprs(const std::string& dir, const std::string& frame) {
    spit(dir + "/frame.txt", frame + "\n");
    std::string cmd = "decode_aprs < '" + dir + "/frame.txt' 2>&1";
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[512];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        pclose(f);
    }
    return std::regex_replace(out, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
}

// The record's position in minutes of arc, signed by the hemisphere letters.
double record_minutes(const std::string& line, size_t at, int deg_digits) {
    double deg = std::stod(line.substr(at + 1, static_cast<size_t>(deg_digits)));
    double min = std::stod(line.substr(at + 1 + static_cast<size_t>(deg_digits), 2));
    double sec = std::stod(line.substr(at + 3 + static_cast<size_t>(deg_digits), 3)) / 10;
    char h = line[at];
    return (h == 'S' || h == 'W' ? -1 : 1) * (deg * 60 + min + sec / 60);
}

// Each frame decoded and held against the record it came from.
void check_frames(const std::string& dir, const std::vector<std::string>& frames, const std::vector<std::string>& lines,
                  const std::vector<Point>& d, const std::vector<int>& sent) {
    ASSERT_EQ(frames.size(), sent.size());
    std::regex position("([NS]) (\\d+) ([\\d.]+), ([EW]) (\\d+) ([\\d.]+), (\\d+) MPH, course (\\d+)(, alt (\\d+) ft)?");
    for (size_t k = 0; k < frames.size(); ++k) {
        const Point& pt = d[static_cast<size_t>(sent[k])];
        const std::string& line = lines[static_cast<size_t>(sent[k])];
        SCOPED_TRACE(frames[k] + "\nfrom " + line);
        ASSERT_EQ(frames[k].rfind("N0CALL-7>APZGPV,WIDE1-1,WIDE2-1:/", 0), 0u);
        // The time: the record's own, UTC.
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "/%02d%02d%02dh", pt.time_s / 3600, pt.time_s / 60 % 60, pt.time_s % 60);
        EXPECT_NE(frames[k].find(stamp), std::string::npos) << stamp;
        std::string text = decode_aprs(dir, frames[k]);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, position)) << text;
        EXPECT_NE(text.find("Position with time"), std::string::npos) << text;
        double lat = (m[1] == "S" ? -1 : 1) * (std::stod(m[2]) * 60 + std::stod(m[3]));
        double lon = (m[4] == "W" ? -1 : 1) * (std::stod(m[5]) * 60 + std::stod(m[6]));
        // Hundredths of a minute, rounded: half a hundredth at most.
        EXPECT_NEAR(lat, record_minutes(line, 19, 2), 0.005 + 1e-9);
        EXPECT_NEAR(lon, record_minutes(line, 27, 3), 0.005 + 1e-9);
        // Whole knots, shown as whole mph.
        EXPECT_NEAR(std::stod(m[7]), pt.speed_kmh / 1.609344, 0.5 * 1.150779 + 0.5 + 1e-9);
        EXPECT_EQ(std::stoi(m[8]), pt.course_deg == 0 ? 360 : pt.course_deg);
        if (pt.sats == '4') {
            ASSERT_TRUE(m[9].matched) << "a three-dimensional fix has its altitude";
            EXPECT_NEAR(std::stod(m[10]), pt.height_m / 0.3048, 0.5 + 1e-9);
        } else {
            EXPECT_FALSE(m[9].matched) << "a two-dimensional fix has no altitude";
        }
    }
}

struct AprsLive : ::testing::Test {
    void SetUp() override {
        if (!have("direwolf") || !have("decode_aprs")) GTEST_SKIP() << "direwolf is not installed (make test installs it)";
    }
};

}  // namespace

TEST_F(AprsLive, BeaconsThroughDireWolfsKissPortDecodeToTheirRecords) {
    std::vector<Point> d = drive(60);
    std::vector<std::string> lines;
    for (size_t i = 0; i < d.size(); ++i) lines.push_back(record_of(d[i], static_cast<int>(i)));
    std::vector<int> sent = beacon_indexes(d, 10);

    Rig rig;
    DireWolf tnc(rig, false);
    ASSERT_NO_FATAL_FAILURE(tnc.start());
    SocatReceiver receiver;
    ASSERT_NO_FATAL_FAILURE(receiver.start(rig, lines, {"--rate", "10"}));
    rig.launch(serial_start("", "10"), {}, {"--com2", tnc.link_path(), "--callsign", "n0call-7"});
    EXPECT_TRUE(wait_until([&] { return tnc.sent().size() >= sent.size() || rig.program.wait(0) >= 0; }, 90));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rig.program.signal(SIGTERM);
    ASSERT_EQ(rig.finish(30), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
    check_frames(rig.dir, tnc.sent(), lines, d, sent);
    tnc.stop();
}

TEST_F(AprsLive, BeaconsThroughDireWolfsKissPseudoTerminal) {
    std::vector<Point> d = drive(35);
    std::vector<std::string> lines;
    for (size_t i = 0; i < d.size(); ++i) lines.push_back(record_of(d[i], static_cast<int>(i)));
    std::vector<int> sent = beacon_indexes(d, 10);

    Rig rig;
    DireWolf tnc(rig, true);
    ASSERT_NO_FATAL_FAILURE(tnc.start());
    rig.start_receiver(lines, {"--rate", "10", "--wait-command", "20000"});
    rig.launch(serial_start("", "10"), {}, {"--com2", tnc.link_path(), "--callsign", "N0CALL-7"});
    EXPECT_TRUE(wait_until([&] { return tnc.sent().size() >= sent.size() || rig.program.wait(0) >= 0; }, 90));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rig.program.signal(SIGTERM);
    ASSERT_EQ(rig.finish(30), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
    check_frames(rig.dir, tnc.sent(), lines, d, sent);
    tnc.stop();
}

TEST_F(AprsLive, DireWolfStoppedAndStartedAgainLosesNoRecordAndBeaconsResume) {
    std::vector<Point> d = drive(240);
    for (Point& pt : d) pt.lat_letter = 'N';
    std::vector<std::string> lines;
    for (size_t i = 0; i < d.size(); ++i) lines.push_back(record_of(d[i], static_cast<int>(i)));

    Rig rig;
    DireWolf tnc(rig, false);
    ASSERT_NO_FATAL_FAILURE(tnc.start());
    rig.start_receiver(lines, {"--rate", "20", "--wait-command", "20000"});
    // The link's retries are on the virtual clock: it moves on 10 s every ten records, more than
    // the longest wait between two tries, so that each is a try once the TNC is away.
    std::string retries;
    for (size_t n = 10; n < lines.size(); n += 10) retries += "wait records " + std::to_string(n) + "\nadvance 10\n";
    rig.launch(serial_start("", "10") + retries, {}, {"--com2", tnc.link_path(), "--callsign", "N0CALL-7"});
    // The log grows with every record, also while the TNC is away: no wait of a second.
    size_t logged = 0;
    double longest_gap = 0;
    auto last_growth = std::chrono::steady_clock::now();
    auto watch_log = [&] {
        size_t now = lines_of(rig.log()).size();
        auto t = std::chrono::steady_clock::now();
        if (now != logged) {
            if (logged > 0) longest_gap = std::max(longest_gap, std::chrono::duration<double>(t - last_growth).count());
            logged = now;
            last_growth = t;
        }
        return logged >= lines.size() || rig.program.wait(0) >= 0;
    };
    ASSERT_TRUE(wait_until([&] { watch_log(); return tnc.sent().size() >= 2; }, 60));
    tnc.stop();
    size_t before = tnc.sent().size();
    size_t logged_at_stop = logged;
    ASSERT_TRUE(wait_until([&] { watch_log(); return logged >= logged_at_stop + 20; }, 30));
    ASSERT_NO_FATAL_FAILURE(tnc.start());
    EXPECT_TRUE(wait_until(watch_log, 60));
    EXPECT_TRUE(wait_until([&] { return tnc.sent().size() >= 2; }, 30)) << "no beacon after Dire Wolf came back";
    rig.program.signal(SIGTERM);
    ASSERT_EQ(rig.finish(30), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
    EXPECT_LT(longest_gap, 1.0) << "the log waited for the TNC";
    EXPECT_GE(before, 2u);
    // What came after the restart is still a good beacon of its record.
    std::vector<std::string> resumed = tnc.sent();
    for (const std::string& f : resumed) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(f, m, std::regex(":/(\\d\\d)(\\d\\d)(\\d\\d)h"))) << f;
        int t = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
        int i = t - hms(12, 0, 0);
        ASSERT_GE(i, 0);
        ASSERT_LT(static_cast<size_t>(i), d.size());
        check_frames(rig.dir, {f}, lines, d, {i});
    }
    tnc.stop();
}

TEST_F(AprsLive, SmartBeaconingSendsByTheSpeedAndInTheCorner) {
    // 100 mph east, then south from record 35: a fast rate of 20 s and a corner beacon.
    std::vector<Point> d;
    for (int i = 0; i < 60; ++i) d.push_back({hms(12, 0, 0) + i, 'N', 'E', 100, 161, i < 35 ? 90 : 180, '4'});
    std::vector<std::string> lines;
    for (size_t i = 0; i < d.size(); ++i) lines.push_back(record_of(d[i], static_cast<int>(i)));
    const std::vector<int> sent = {1, 21, 35, 55};

    Rig rig;
    DireWolf tnc(rig, false);
    ASSERT_NO_FATAL_FAILURE(tnc.start());
    rig.start_receiver(lines, {"--rate", "10", "--wait-command", "20000"});
    // The interval answer, 600 s, is the slow rate; at 100 mph it does not count.
    rig.launch(serial_start("", "600"), {},
               {"--com2", tnc.link_path(), "--callsign", "N0CALL-7", "--smart-beacon=60 0:20 5 30:00 0:05 30 255"});
    EXPECT_TRUE(wait_until([&] { return tnc.sent().size() >= sent.size() || rig.program.wait(0) >= 0; }, 60));
    EXPECT_TRUE(wait_until([&] { return lines_of(rig.log()).size() >= lines.size(); }, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    rig.program.signal(SIGTERM);
    ASSERT_EQ(rig.finish(30), 0) << rig.program_err;
    check_frames(rig.dir, tnc.sent(), lines, d, sent);
    tnc.stop();
}

// The rehearsal of a drive sends exactly what a live run over the same records sends: the
// drive slows, speeds up, turns, stands and loses its position, once through Dire Wolf live and
// once rehearsed, and the TNC2 lines are the same, in the same order.
TEST_F(AprsLive, RehearsalSendsExactlyTheLiveRunsBeacons) {
    std::vector<Point> d;
    for (int i = 0; i < 120; ++i) {
        int kmh = i < 30 ? 40 : i < 70 ? 161 : i < 90 ? 5 : 120;
        int course = i < 50 ? 90 : i < 58 ? 90 + (i - 49) * 12 : i < 100 ? 186 : 300;
        Point pt{hms(12, 0, 0) + i, 'N', 'E', 100, kmh, course, '4'};
        if (i == 20 || i == 51) pt.lat_letter = 'n';
        d.push_back(pt);
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < d.size(); ++i) lines.push_back(record_of(d[i], static_cast<int>(i)));
    const std::string smart = "60 0:20 5 30:00 0:05 30 255";
    gv::AprsState aprs;
    aprs.callsign = "N0CALL-7";
    gv::BeaconSetting setting;
    setting.interval_s = 40;
    setting.smart = true;
    std::string why;
    ASSERT_TRUE(gv::parse_smart_beacon(smart, setting.smart_settings, why)) << why;
    std::istringstream drive(with_crlf(lines));
    gv::Rehearsal rehearsed = gv::rehearse(drive, aprs, setting);
    std::vector<std::string> expected;
    std::set<std::string> reasons;
    for (const gv::RehearsedBeacon& b : rehearsed.beacons) {
        expected.push_back(b.line);
        reasons.insert(b.reason);
    }
    EXPECT_EQ(reasons, (std::set<std::string>{"interval", "speed", "turn"})) << "the drive has every reason";

    Rig rig;
    DireWolf tnc(rig, false);
    ASSERT_NO_FATAL_FAILURE(tnc.start());
    rig.start_receiver(lines, {"--rate", "10", "--wait-command", "20000"});
    rig.launch(serial_start("", "40"), {}, {"--com2", tnc.link_path(), "--callsign", "N0CALL-7", "--smart-beacon=" + smart});
    EXPECT_TRUE(wait_until([&] { return lines_of(rig.log()).size() >= lines.size() || rig.program.wait(0) >= 0; }, 60));
    EXPECT_TRUE(wait_until([&] { return tnc.sent().size() >= expected.size(); }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    rig.program.signal(SIGTERM);
    ASSERT_EQ(rig.finish(30), 0) << rig.program_err;
    EXPECT_EQ(tnc.sent(), expected);
    tnc.stop();
}

// Frames whose bytes need every escape of KISS reach the air as they were: FEND and FESC in
// the data, side by side, at its end.
TEST_F(AprsLive, DireWolfTransmitsFramesWithEveryEscapeIntact) {
    Rig rig;
    DireWolf tnc(rig, false);
    ASSERT_NO_FATAL_FAILURE(tnc.start());
    const std::vector<std::string> infos = {">fend \xC0 here", ">fesc \xDB here", ">both \xC0\xDB\xDB\xC0",
                                            ">tfend \xDC tfesc \xDD", ">at the end \xDB"};
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(tnc.port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    for (const std::string& info : infos) {
        std::string frame = gv::kiss_data_frame(gv::ax25_ui_frame(gv::aprs_destination, "N0CALL-7", "", info));
        ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    }
    EXPECT_TRUE(wait_until([&] { return tnc.sent().size() >= infos.size(); }, 30));
    close(fd);
    std::vector<std::string> got = tnc.sent();
    ASSERT_EQ(got.size(), infos.size());
    for (size_t i = 0; i < infos.size(); ++i) EXPECT_EQ(got[i], "N0CALL-7>APZGPV:" + infos[i]);
    tnc.stop();
}

// A TNC that accepts, sends garbage and never reads: every record is still displayed and
// logged on time, and the program ends as it should.
TEST(AprsBadTnc, AGarbledTncThatNeverReadsHoldsNeitherDisplayNorLog) {
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    setsockopt(server, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    listen(server, 4);
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i) {
        Fix f;
        f.time_s = hms(12, 0, 0) + 10 * i;  // every record a beacon
        lines.push_back(record(f));
    }
    Rig rig;
    rig.start_receiver(lines, {"--rate", "100", "--wait-command", "20000"});
    rig.launch(serial_start("", "10"), {},
               {"--com2", "kiss://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), "--callsign", "N0CALL"});
    pollfd pf{server, POLLIN, 0};
    ASSERT_EQ(poll(&pf, 1, 20000), 1);
    int conn = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    std::string noise(64 * 1024, 'x');
    send(conn, noise.data(), noise.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    size_t logged = 0;
    double longest_gap = 0;
    auto last_growth = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_until([&] {
        size_t now = lines_of(rig.log()).size();
        auto t = std::chrono::steady_clock::now();
        if (now != logged) {
            if (logged > 0) longest_gap = std::max(longest_gap, std::chrono::duration<double>(t - last_growth).count());
            logged = now;
            last_growth = t;
        }
        return logged >= lines.size() || rig.program.wait(0) >= 0;
    }, 60));
    rig.program.signal(SIGTERM);
    EXPECT_EQ(rig.finish(30), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
    EXPECT_LT(longest_gap, 1.0) << "the log waited for the TNC";
    close(conn);
    close(server);
}

TEST(AprsOptions, AKissLinkWithoutACallsignIsRefusedBeforeSetUp) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--com2", "kiss://localhost:8001"}, "kiss://localhost:8001 is a KISS TNC: its beacons need --callsign"},
        {{"--com1", "kiss:/dev/pts/9"}, "kiss:/dev/pts/9 is a KISS TNC: its beacons need --callsign"},
        {{"--callsign", "TOOLONG1", "--com2", "kiss://x"}, "--callsign: \"TOOLONG1\""},
        {{"--callsign", "N0CALL", "--aprs-symbol", "x"}, "--aprs-symbol: a symbol is two characters"},
        {{"--callsign", "N0CALL", "--aprs-comment", "a|b"}, "--aprs-comment: a comment has only printable"},
        {{"--callsign", "N0CALL", "--aprs-path", "WIDE1-99"}, "--aprs-path: \"WIDE1-99\""},
        {{"--smart-beacon=1 2 3"}, "--smart-beacon=1 2 3: --smart-beacon takes"},
        {{"--callsign", "N0CALL", "--com2", "kiss://localhost:70000"}, "bad port \"70000\""},
    };
    for (const Case& c : cases) {
        Rig rig;
        std::vector<std::string> args = {"--headless", "--script", "/dev/null"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child prog;
        std::vector<std::string> argv = {GPSVIEW_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        prog.start(argv, rig.dir, {}, rig.path("out"), rig.path("err"));
        EXPECT_EQ(prog.wait(30), 2) << c.error;
        EXPECT_NE(slurp(rig.path("err")).find(c.error), std::string::npos) << slurp(rig.path("err"));
    }
}
