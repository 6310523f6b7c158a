// Receivers on the network. A gpsd's fixes as records, each value held to the ranges a
// sentence's is; the receiver port on a peer of the test's own (a gpsd that sends the reports
// it is given, an NMEA server); and end to end against the real peers: gpsfake plays an NMEA
// log into a gpsd that the program reads through gpsd://, gpspipe -w watches the same gpsd.
// The records the program logs must say what gpsd's TPV and SKY reports say, and the same log
// replayed as a file must give the same screen.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "machine/console.h"
#include "program/note.h"
#include "receiver/nmea_in.h"
#include "receiver/sky_line.h"
#include "receiver/receiver.h"
#include "serial/rig.h"
#include "support/run_gpsview.h"

namespace gv {
namespace {

using serialtest::Child;
using serialtest::wait_until;

const std::string source_dir = GPSVIEW_SOURCE_DIR;
const std::string fixture = source_dir + "/tests/receiver/drive.nmea";

using gvtest::have;

using gvtest::accepts;

void start_tool(Child& c, std::vector<std::string> args, const std::string& dir, const std::string& name) {
    args.insert(args.begin(), "/usr/bin/env");
    c.start(args, dir, {}, dir + "/" + name + ".out", dir + "/" + name + ".err");
}

bool json_number(const std::string& obj, const std::string& key, double& out) {
    size_t at = obj.find("\"" + key + "\":");
    if (at == std::string::npos) return false;
    out = std::strtod(obj.c_str() + at + key.size() + 3, nullptr);
    return true;
}

std::string json_text(const std::string& obj, const std::string& key) {
    size_t at = obj.find("\"" + key + "\":\"");
    if (at == std::string::npos) return "";
    at += key.size() + 4;
    return obj.substr(at, obj.find('"', at) - at);
}

int num(const std::string& s, size_t at, size_t n) { return std::atoi(s.substr(at, n).c_str()); }
// A number field of a record; NaN for blanks, so that a comparison with it fails and says so.
double value(const std::string& s, size_t at, size_t n) {
    std::string t = s.substr(at, n);
    return t.find_first_not_of(' ') == std::string::npos ? NAN : std::strtod(t.c_str(), nullptr);
}

// The program's answers in serial mode, then a snapshot once n records are shown, then F10.
std::string serial_script(int n) {
    return serialtest::serial_start() + "wait records " + std::to_string(n) + "\nsnap shown\nkey F10\n";
}

std::string file_script(const std::string& file, int n) {
    return "wait prompt\nline 0\nwait prompt\nline " + file + "\nwait prompt\nline 259,112\nwait prompt\nline 0\n"
           "wait prompt\nline 1\nwait records " + std::to_string(n) + "\nsnap shown\nkey E\n";
}

// What a screen shows of the fix: the date and time, the position line, speed and height, and
// the satellite table. The track differs when a run starts later in the log.
std::string fix_text(const serialtest::Snap& s) {
    std::string out = serialtest::cells(s, 2, 1, 38) + "|" + serialtest::cells(s, 3, 1, 68) + "|" +
                      serialtest::cells(s, 5, 1, 6) + "|" + serialtest::cells(s, 5, 60, 5);
    for (int row = 6; row <= 25; ++row) out += "|" + serialtest::cells(s, row, 66, 15);
    return out;
}

// ---- A gpsd's values, kept to the ranges of a sentence's ----

// A three-dimensional fix on Sunday 7 January 2024 with every value a record shows.
FixReport good_fix() {
    FixReport f;
    f.has_time = f.has_date = true;
    f.year = 2024, f.month = 1, f.day = 7, f.hour = 10, f.minute = 0, f.second = 1;
    f.valid = f.has_position = f.has_height = f.has_speed = f.has_course = true;
    f.lat_deg = 51.5, f.lon_deg = -0.125, f.height_m = 30, f.speed_kmh = 18, f.course_deg = 90;
    f.mode = 3, f.hdop = 1.2, f.pdop = 2.1;
    return f;
}

// A value out of its range is not known: the record of the fix with it is the record of the
// fix without it, as when a sentence's field is out of range. A position out of range is no
// position, so no fix.
TEST(GpsdReports, AValueOutOfRangeIsNotKnown) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(FixReport&)> bad, unknown;
    };
    auto no_position = [](FixReport& f) { f.has_position = false; };
    const Case cases[] = {
        {"lat 95", [](FixReport& f) { f.lat_deg = 95; }, no_position},
        {"lon 400", [](FixReport& f) { f.lon_deg = 400; }, no_position},
        {"lat -90.001", [](FixReport& f) { f.lat_deg = -90.001; }, no_position},
        {"lon 180.001", [](FixReport& f) { f.lon_deg = 180.001; }, no_position},
        {"lat 1e308", [](FixReport& f) { f.lat_deg = 1e308; }, no_position},
        {"lat NaN", [=](FixReport& f) { f.lat_deg = nan; }, no_position},
        {"lon -inf", [=](FixReport& f) { f.lon_deg = -inf; }, no_position},
        {"height inf", [=](FixReport& f) { f.height_m = inf; }, [](FixReport& f) { f.has_height = false; }},
        {"speed -1", [](FixReport& f) { f.speed_kmh = -1; }, [](FixReport& f) { f.has_speed = false; }},
        {"speed NaN", [=](FixReport& f) { f.speed_kmh = nan; }, [](FixReport& f) { f.has_speed = false; }},
        {"course inf", [=](FixReport& f) { f.course_deg = inf; }, [](FixReport& f) { f.has_course = false; }},
        {"hdop -2", [](FixReport& f) { f.mode = 2, f.hdop = -2; }, [](FixReport& f) { f.mode = 2, f.hdop = -1; }},
        {"pdop NaN", [=](FixReport& f) { f.pdop = nan; }, [](FixReport& f) { f.pdop = -1; }},
        {"mode 7", [](FixReport& f) { f.mode = 7, f.has_height = false; },
         [](FixReport& f) { f.mode = 0, f.has_height = false; }},
        {"year 1970", [](FixReport& f) { f.year = 1970; }, [](FixReport& f) { f.has_date = false; }},
        {"month 13", [](FixReport& f) { f.month = 13; }, [](FixReport& f) { f.has_date = false; }},
        {"hour 24", [](FixReport& f) { f.hour = 24; }, [](FixReport& f) { f.has_time = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixReport bad = good_fix(), unknown = good_fix();
        c.bad(bad);
        c.unknown(unknown);
        NmeaState a, b;
        std::vector<SkySatellite> sky{SkySatellite{gnss_gps, 5, 45, 90, 40, true}};
        EXPECT_EQ(build_record(a, bad, sky), build_record(b, unknown, sky));
    }
    // The ends of the ranges are in them.
    FixReport edge = good_fix();
    edge.lat_deg = -90, edge.lon_deg = 180;
    NmeaState s;
    EXPECT_EQ(build_record(s, edge, {}).substr(19, 17), "S9000000E18000000");
    // gpsd's lat 95, lon 400 is no fix: the position's letters in lower case, field 10 "0".
    FixReport far = good_fix();
    far.lat_deg = 95, far.lon_deg = 400;
    std::string r = build_record(s, far, {});
    EXPECT_EQ(r.substr(19, 17), "n0000000e00000000");
    EXPECT_EQ(r[61], '0');
}

// ---- The receiver port on a peer of the test's own ----

void write_all(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

// gpsd's reports as its clients read them, one JSON object a line.
std::string tpv(const std::string& time, int mode = 3) {
    std::string t = time.empty() ? "" : ",\"time\":\"2024-01-07T" + time + ".000Z\"";
    std::string fix = mode >= 2 ? ",\"lat\":51.5,\"lon\":-0.125,\"altMSL\":30.0,\"track\":90.0,\"speed\":5.0" : "";
    return "{\"class\":\"TPV\",\"device\":\"/dev/ttyUSB0\",\"mode\":" + std::to_string(mode) + t + fix + "}\r\n";
}
const std::string sky =
    "{\"class\":\"SKY\",\"device\":\"/dev/ttyUSB0\",\"hdop\":1.2,\"pdop\":2.1,\"satellites\":"
    "[{\"PRN\":5,\"el\":45.0,\"az\":90.0,\"ss\":40.0,\"used\":true}]}\r\n";

// The program's receiver port (COM1) on a listener of the test's: gpsd:// or tcp://.
struct NetReceiver : ::testing::Test {
    Program p;
    int listener = -1, port = 0;
    int peer = -1;           // the connection the reports go to
    std::vector<int> taken;  // every connection accepted, the program's probes too
    std::map<int, std::string> heard;
    bool gpsd = true;

    void SetUp() override {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener, 8), 0);
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        p.con.program = &p;
    }
    void TearDown() override {
        start_over();
        close(listener);
    }
    Channel& receiver() { return p.con.channels.ch[1]; }

    void open(const std::string& scheme) {
        gpsd = scheme == "gpsd";
        p.con.options.com1 = scheme + "://127.0.0.1:" + std::to_string(port);
        open_serial(p.con, "COM1:9600,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000", 1);
    }
    // Pumps the port until ready(), for at most 5 s, taking the program's connections on the
    // way: the peer is an NMEA server's first, or the one that asks a gpsd for its reports
    // (the program first makes sure the gpsd's port is there with a probe).
    bool pump_until(const std::function<bool()>& ready) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            pump_serial(p.con);
            pollfd l{listener, POLLIN, 0};
            while (poll(&l, 1, 0) > 0) {
                int fd = accept(listener, nullptr, nullptr);
                fcntl(fd, F_SETFL, O_NONBLOCK);
                taken.push_back(fd);
                if (!gpsd && peer < 0) peer = fd;
            }
            char buf[512];
            for (int fd : taken)
                for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) heard[fd].append(buf, static_cast<size_t>(n));
            for (int fd : taken)
                if (gpsd && peer < 0 && heard[fd].find("?WATCH") != std::string::npos) peer = fd;
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool connect() { return pump_until([&] { return peer >= 0; }); }
    // The peer goes away once the program has read everything it sent.
    bool hang_up() {
        shutdown(peer, SHUT_WR);
        return pump_until([&] { return window_title(p.con).find("trying again") != std::string::npos; });
    }
    // The port closed and the peer's connections with it, for the next case.
    void start_over() {
        close_all(p.con);
        for (int fd : taken) close(fd);
        taken.clear(), heard.clear(), peer = -1;
        set_title_part(p.con, TitlePart::receiver, "");
    }
    std::vector<std::string> records() {
        return serialtest::lines_of(receiver().in.substr(receiver().in_pos));
    }
    // The records of a gpsd that sends the reports and goes away.
    std::vector<std::string> records_of_gpsd(const std::string& reports) {
        open("gpsd");
        std::vector<std::string> out;
        if (connect()) {
            write_all(peer, reports);
            if (hang_up()) out = records();
        }
        start_over();
        return out;
    }
};

// The title's "no data from PATH for N s" counts from the last byte (or report) that came,
// or from the open: the same for a network receiver as for a serial one.
TEST_F(NetReceiver, TheLastByteIsTheOpenThenEachArrival) {
    for (const char* scheme : {"gpsd", "tcp"}) {
        SCOPED_TRACE(scheme);
        double opened = gv::monotonic_seconds(p.con.clock);
        open(scheme);
        EXPECT_GE(receiver().last_byte_s, opened);
        receiver_waiting(p, 0);
        EXPECT_EQ(window_title(p.con).find("no data"), std::string::npos) << window_title(p.con);
        ASSERT_TRUE(connect());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        double sent = gv::monotonic_seconds(p.con.clock);
        write_all(peer, gpsd ? tpv("10:00:01") + sky + tpv("10:00:02") : "$GPGGA,100001.00,,,,,0,00,,,M,,M,,*48\r\n");
        ASSERT_TRUE(pump_until([&] { return !records().empty(); }));
        EXPECT_GE(receiver().last_byte_s, sent);
        start_over();
    }
}

// What gpsd reports becomes records: none for a report without a time (gpsd has no date yet,
// or no fix), and the cycle under way when gpsd goes away is the last record.
TEST_F(NetReceiver, GpsdReportsWithoutATimeAreNoRecordsAndTheLastCycleIsKept) {
    struct Case {
        const char* what;
        std::string reports;
        std::vector<std::string> times;  // of the records, YYMMDD, weekday and HHMMSS
    };
    const Case cases[] = {
        {"timeless reports first", tpv("", 1) + sky + tpv("", 3) + sky + tpv("10:00:01") + sky + tpv("10:00:02") + sky,
         {"2401070100001", "2401070100002"}},
        {"one cycle, then gpsd goes away", tpv("10:00:01") + sky, {"2401070100001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> times;
        for (const std::string& r : records_of_gpsd(c.reports)) times.push_back(r.substr(6, 13));
        EXPECT_EQ(times, c.times);
    }
}

// A satellite's value out of its range is not known, as in a GSV sentence: the record shows the
// satellite as it shows it without that value, and no other satellite's channel changes.
TEST_F(NetReceiver, AGpsdSatelliteValueOutOfRangeIsNotKnown) {
    struct Case {
        const char* what;
        std::string bad, unknown;  // satellite 5's values in a SKY report
    };
    const Case cases[] = {
        {"elevation 95", "\"el\":95.0,\"az\":90.0,\"ss\":40.0", "\"az\":90.0,\"ss\":40.0"},
        {"elevation -91", "\"el\":-91.0,\"az\":90.0,\"ss\":40.0", "\"az\":90.0,\"ss\":40.0"},
        {"elevation 1e308", "\"el\":1e308,\"az\":90.0,\"ss\":40.0", "\"az\":90.0,\"ss\":40.0"},
        {"azimuth 400", "\"el\":45.0,\"az\":400.0,\"ss\":40.0", "\"el\":45.0,\"ss\":40.0"},
        {"azimuth -5", "\"el\":45.0,\"az\":-5.0,\"ss\":40.0", "\"el\":45.0,\"ss\":40.0"},
        {"azimuth 360 is north", "\"el\":45.0,\"az\":360.0,\"ss\":40.0", "\"el\":45.0,\"az\":0.0,\"ss\":40.0"},
        {"signal 150", "\"el\":45.0,\"az\":90.0,\"ss\":150.0", "\"el\":45.0,\"az\":90.0"},
    };
    auto channels = [&](const std::string& satellite) {
        std::string sky = "{\"class\":\"SKY\",\"device\":\"/dev/ttyUSB0\",\"satellites\":["
                          "{\"PRN\":12,\"el\":30.0,\"az\":200.0,\"ss\":35.0,\"used\":false},"
                          "{\"PRN\":5," + satellite + ",\"used\":false}]}\r\n";
        std::vector<std::string> r = records_of_gpsd(tpv("10:00:01") + sky);
        return r.size() == 1 ? r[0].substr(63, 40) : "no record";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string unknown = channels(c.unknown);
        ASSERT_EQ(unknown.size(), 40u) << unknown;
        EXPECT_EQ(channels(c.bad), unknown);
    }
}

TEST(GpsdReceiver, RecordsAgreeWithGpspipeAndReplayGivesTheSameScreen) {
    for (const char* tool : {"gpsd", "gpsfake", "gpspipe", "socat"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string dir = gvtest::make_temp_dir("gpsd-in");
    gvtest::write_file(dir + "/drive.nmea", gvtest::read_file(fixture));
    int port = gvtest::free_loopback_port();
    ASSERT_GT(port, 0);

    Child link, fake, pipe, program;
    start_tool(link, {"socat", "pty,raw,echo=0,link=" + dir + "/com2", "pty,raw,echo=0,link=" + dir + "/com2-far"}, dir,
               "socat");
    ASSERT_TRUE(wait_until([&] { return access((dir + "/com2").c_str(), F_OK) == 0; }, 10));
    // gpsfake starts its own gpsd on the port and plays the log once, a sentence every 0.15 s.
    start_tool(fake, {"gpsfake", "-1", "-q", "-P", std::to_string(port), "-c", "0.15", dir + "/drive.nmea"}, dir,
               "gpsfake");
    ASSERT_TRUE(wait_until([&] { return accepts(port); }, 20)) << gvtest::read_file(dir + "/gpsfake.err");
    start_tool(pipe, {"gpspipe", "-w", "-x", "40", "127.0.0.1:" + std::to_string(port)}, dir, "gpspipe");
    gvtest::write_file(dir + "/test.script", serial_script(8));
    program.start({GPSVIEW_BINARY, "--headless", "--script", dir + "/test.script", "--snap-dir", dir, "--com1",
                   "gpsd://127.0.0.1:" + std::to_string(port), "--com2", dir + "/com2", "--clock",
                   "2024-01-07T00:00:05"},
                  dir, {"GPS=" + dir + "/"}, dir + "/program.out", dir + "/program.err");
    int status = program.wait(60);
    if (status < 0) program.kill_now();
    EXPECT_EQ(status, 0) << gvtest::read_file(dir + "/program.err");
    wait_until([&] { return gvtest::read_file(dir + "/gpspipe.out").find("07:37:45") != std::string::npos; }, 15);
    pipe.stop();
    fake.stop();
    link.stop();

    // gpsd's reports: the last TPV of each time, and the SKY that follows it.
    std::map<std::string, std::string> tpv, sky;
    std::string current;
    std::istringstream all(gvtest::read_file(dir + "/gpspipe.out"));
    for (std::string l; std::getline(all, l);) {
        std::string cls = json_text(l, "class");
        if (cls == "TPV" && !json_text(l, "time").empty()) tpv[current = json_text(l, "time").substr(11, 8)] = l;
        if (cls == "SKY" && !current.empty()) sky[current] = l;
    }
    std::vector<std::string> records = serialtest::lines_of(gvtest::read_file(dir + "/24010700.005"));
    EXPECT_GE(records.size(), 7u) << "the log starts at the first valid fix";
    int checked = 0;
    for (const std::string& r : records) {
        ASSERT_EQ(line_without_sky(r).size(), 108u) << r;
        std::string time = r.substr(13, 2) + ":" + r.substr(15, 2) + ":" + r.substr(17, 2);
        SCOPED_TRACE(r + "\n" + tpv[time]);
        if (!tpv.count(time)) continue;  // gpspipe may have come in later than the program
        const std::string& t = tpv[time];
        double mode = 0, v = 0;
        json_number(t, "mode", mode);
        EXPECT_EQ(std::isupper(static_cast<unsigned char>(r[19])) != 0, mode >= 2);
        if (mode < 2) continue;
        double lat = (num(r, 20, 2) + num(r, 22, 2) / 60.0 + num(r, 24, 3) / 36000.0) * (r[19] == 'S' ? -1 : 1);
        double lon = (num(r, 28, 3) + num(r, 31, 2) / 60.0 + num(r, 33, 3) / 36000.0) * (r[27] == 'W' ? -1 : 1);
        ASSERT_TRUE(json_number(t, "lat", v));
        EXPECT_NEAR(lat, v, 0.05 / 3600 + 1e-9);
        ASSERT_TRUE(json_number(t, "lon", v));
        EXPECT_NEAR(lon, v, 0.05 / 3600 + 1e-9);
        ASSERT_TRUE(json_number(t, "speed", v));
        EXPECT_NEAR(value(r, 41, 3), v * 3.6, 0.5);
        ASSERT_TRUE(json_number(t, "track", v));
        EXPECT_NEAR(value(r, 44, 3), v, 0.5);
        ASSERT_TRUE(json_number(t, "altMSL", v) || json_number(t, "alt", v));
        EXPECT_NEAR(value(r, 36, 5), v, 0.5);
        EXPECT_EQ(r[61], mode == 3 ? '4' : '3');
        // Every GPS satellite of the SKY report is in a channel, with its position and use.
        ASSERT_TRUE(sky.count(time)) << "no SKY";
        const std::string& s = sky[time];
        std::string groups = r.substr(63, 40);
        int sats = 0;
        for (size_t at = s.find("{\"PRN\":"); at != std::string::npos; at = s.find("{\"PRN\":", at + 1), ++sats) {
            std::string one = s.substr(at, s.find('}', at) - at);
            double prn = 0, el = 0, az = 0;
            json_number(one, "PRN", prn), json_number(one, "el", el), json_number(one, "az", az);
            SkySatellite sat{gnss_gps, static_cast<int>(prn)};
            std::string want{satellite_letter(sat), elevation_letter(static_cast<int>(el)),
                             azimuth_letter(static_cast<int>(az)),
                             one.find("\"used\":true") != std::string::npos ? 'F' : 'B'};
            bool found = false;
            for (size_t g = 0; g < 40; g += 5) found = found || groups.compare(g, 4, want) == 0;
            EXPECT_TRUE(found) << "satellite " << prn << " as " << want << " in " << groups;
        }
        EXPECT_GT(sats, 0);
        ++checked;
    }
    EXPECT_GE(checked, 5);

    // The same log as a replay file: the screen of the same record is the same screen.
    serialtest::Snap live = serialtest::read_snap(dir + "/shown.txt");
    std::string shown_time = serialtest::cells(live, 2, 33, 2);
    ASSERT_FALSE(shown_time.empty());
    int index = std::stoi(shown_time) - 34 + 1;  // the log's records are one a second from 07:37:34
    std::string replay_dir = gvtest::make_temp_dir("gpsd-in-replay");
    gvtest::write_file(replay_dir + "/drive.nmea", gvtest::read_file(fixture));
    gvtest::write_file(replay_dir + "/replay.script", file_script("drive.nmea", index));
    gvtest::RunResult rr = gvtest::run_gpsview({"--headless", "--script", "replay.script"}, replay_dir, 60);
    EXPECT_EQ(rr.status, 0) << rr.err;
    serialtest::Snap replayed = serialtest::read_snap(replay_dir + "/shown.txt");
    EXPECT_EQ(fix_text(live), fix_text(replayed));
    if (HasFailure())
        std::printf("gpspipe:\n%s\nprogram:\n%s\n", gvtest::read_file(dir + "/gpspipe.out").c_str(),
                    gvtest::read_file(dir + "/program.err").c_str());
    gvtest::remove_tree(dir);
    gvtest::remove_tree(replay_dir);
}


// A real receiver's capture through gpsfake and gpsd: gpsd reports its first fixes without a
// time, and the last cycle ends only when gpsfake does. Each cycle's time is one record up to
// the last, and none is without its date. The first cycles may go by while gpsd settles on the
// device.
TEST(GpsdReceiver, ACaptureGivesOneRecordForEachTimeUpToTheLast) {
    for (const char* tool : {"gpsd", "gpsfake", "socat"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string dir = gvtest::make_temp_dir("gpsd-capture");
    std::string capture = gvtest::read_file(source_dir + "/tests/receiver/navika-100.nmea");
    gvtest::write_file(dir + "/capture.nmea", capture);
    std::vector<std::string> times;  // of the cycles, by their RMC
    for (const std::string& l : serialtest::lines_of(capture))
        if (l.rfind("$GPRMC,", 0) == 0) times.push_back(l.substr(7, 6));
    ASSERT_EQ(times.size(), 20u);
    int port = gvtest::free_loopback_port();
    ASSERT_GT(port, 0);

    Child link, fake, program;
    start_tool(link, {"socat", "pty,raw,echo=0,link=" + dir + "/com2", "pty,raw,echo=0,link=" + dir + "/com2-far"}, dir,
               "socat");
    ASSERT_TRUE(wait_until([&] { return access((dir + "/com2").c_str(), F_OK) == 0; }, 10));
    // -1 plays the capture once; -W 1 ends gpsfake, and its gpsd, a second after that.
    start_tool(fake, {"gpsfake", "-1", "-W", "1", "-q", "-P", std::to_string(port), "-c", "0.05", dir + "/capture.nmea"},
               dir, "gpsfake");
    ASSERT_TRUE(wait_until([&] { return accepts(port); }, 20)) << gvtest::read_file(dir + "/gpsfake.err");
    // The program runs until it is told to stop, as F10 would end it.
    gvtest::write_file(dir + "/test.script", serialtest::serial_start() + "wait records 1000\n");
    program.start({GPSVIEW_BINARY, "--headless", "--script", dir + "/test.script", "--snap-dir", dir, "--com1",
                   "gpsd://127.0.0.1:" + std::to_string(port), "--com2", dir + "/com2", "--clock",
                   "2024-01-07T00:00:05"},
                  dir, {"GPS=" + dir + "/"}, dir + "/program.out", dir + "/program.err");
    // gpsfake ends once it has played the capture, and its gpsd with it.
    EXPECT_GE(fake.wait(60), 0) << "gpsfake is still playing";
    const std::string log = dir + "/24010700.005";
    auto logged = [&] {
        std::vector<std::string> out;
        for (const std::string& r : serialtest::lines_of(gvtest::read_file(log)))
            if (r.size() >= 19) out.push_back(r.substr(13, 6));
        return out;
    };
    EXPECT_TRUE(wait_until([&] { auto l = logged(); return !l.empty() && l.back() == times.back(); }, 10))
        << "the last cycle is not logged";
    program.signal(SIGTERM);
    int status = program.wait(20);
    if (status < 0) program.kill_now();
    EXPECT_EQ(status, 0) << gvtest::read_file(dir + "/program.err");
    link.stop();

    std::string records = gvtest::read_file(log);
    for (const std::string& r : serialtest::lines_of(records))
        EXPECT_NE(r.substr(6, 6), "000000") << "a record without a date: " << r;
    std::vector<std::string> got = logged();
    ASSERT_GE(got.size(), 12u) << records;
    EXPECT_EQ(got, std::vector<std::string>(times.end() - static_cast<long>(got.size()), times.end())) << records;
    if (HasFailure()) std::printf("gpsfake:\n%s\n", gvtest::read_file(dir + "/gpsfake.err").c_str());
    gvtest::remove_tree(dir);
}

}  // namespace
}  // namespace gv
