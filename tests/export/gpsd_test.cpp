// End to end through a real gpsd: a headless replay with --nmea-out on one end of a
// pseudo-terminal pair, gpsd on the other, and gpspipe's TPV and SKY reports compared with
// the records. Every process is bounded in time and stopped by its id at the end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "support/run_gpsview.h"

namespace gv {
namespace {

const std::string fixture = std::string(GPSVIEW_SOURCE_DIR) + "/tests/export/gpsd-drive.log";
// gpsd takes a time before its own start for a receiver's GPS week rollover and moves it on by
// 1024 weeks; an old log replayed today shows that shift, and nothing else may differ.
constexpr int64_t rollover_s = 1024LL * 7 * 86400;

using gvtest::have;

// A helper process with its output in a file; stopped (TERM, then KILL) when it goes away.
struct Spawned {
    pid_t pid = -1;
    Spawned(std::vector<std::string> args, const std::string& out) {
        pid = fork();
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int n = open("/dev/null", O_RDONLY);
            dup2(n, 0);
            dup2(o, 1);
            dup2(o, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Spawned() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int n = 0; n < 300; ++n) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

using gvtest::accepts;

// Polls until ready() or the time is up.
template <class F>
bool wait_until(F ready, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// ---- What the records say, decoded here by the record format itself ----

struct Satellite {
    int prn, el, az, ss;
    bool used;
    bool operator==(const Satellite&) const = default;
};

struct Expected {
    int64_t time;
    bool valid;
    double lat, lon, speed_ms, track, alt;
    std::vector<Satellite> sats;
};

int num(const std::string& s, size_t at, size_t n) { return std::stoi(s.substr(at, n)); }

Expected expect(const std::string& line) {
    Expected e;
    std::tm t{};
    t.tm_year = 2000 + num(line, 6, 2) - 1900;
    t.tm_mon = num(line, 8, 2) - 1;
    t.tm_mday = num(line, 10, 2);
    t.tm_hour = num(line, 13, 2);
    t.tm_min = num(line, 15, 2);
    t.tm_sec = num(line, 17, 2);
    e.time = timegm(&t);
    e.valid = line[19] == 'N' || line[19] == 'S';
    e.lat = (num(line, 20, 2) + num(line, 22, 2) / 60.0 + num(line, 24, 3) / 36000.0) * (line[19] == 'S' ? -1 : 1);
    e.lon = (num(line, 28, 3) + num(line, 31, 2) / 60.0 + num(line, 33, 3) / 36000.0) * (line[27] == 'W' ? -1 : 1);
    e.alt = std::stod(line.substr(36, 5));
    e.speed_ms = std::stod(line.substr(41, 3)) / 3.6;
    e.track = std::stod(line.substr(44, 3));
    for (size_t g = 63; g + 5 <= 103; g += 5) {
        auto c = [&](size_t k) { return static_cast<int>(line[g + k]); };
        int az = c(2) < 'a' ? (c(2) - 'A') * 10 : -(c(2) - 'a' + 1) * 10;
        e.sats.push_back({c(0) > 'X' ? c(0) - 72 : c(0) - 64, c(1) < 'a' ? (c(1) - 'A') * 10 : -(c(1) - 'a') * 10,
                          az < 0 ? az + 360 : az, c(4) - 64, c(3) == 'F'});
    }
    return e;
}

// ---- What gpsd says ----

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

int64_t gpsd_time(const std::string& text) {  // 2033-12-24T07:37:34.000Z
    std::tm t{};
    if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &t)) return -1;
    return timegm(&t);
}

std::vector<Satellite> sky_satellites(const std::string& sky) {
    std::vector<Satellite> out;
    for (size_t at = sky.find("{\"PRN\":"); at != std::string::npos; at = sky.find("{\"PRN\":", at + 1)) {
        std::string s = sky.substr(at, sky.find('}', at) - at);
        double prn = 0, el = 0, az = 0, ss = 0;
        json_number(s, "PRN", prn), json_number(s, "el", el), json_number(s, "az", az), json_number(s, "ss", ss);
        out.push_back({static_cast<int>(prn), static_cast<int>(std::lround(el)), static_cast<int>(std::lround(az)),
                       static_cast<int>(std::lround(ss)), s.find("\"used\":true") != std::string::npos});
    }
    return out;
}

// The log's time of a gpsd time: the same, or moved on by whole rollovers.
int64_t log_time(int64_t t, const std::map<int64_t, Expected>& records) {
    for (int k = 0; k <= 2; ++k)
        if (records.count(t - k * rollover_s)) return t - k * rollover_s;
    return -1;
}

TEST(GpsdEndToEnd, TpvAndSkyReportsShowTheRecords) {
    for (const char* tool : {"gpsd", "gpspipe", "socat"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string dir = gvtest::make_temp_dir("gpsd");
    std::map<int64_t, Expected> records;
    {
        std::ifstream in(fixture, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SONY", 0) == 0) {
                Expected e = expect(line);
                records[e.time] = e;
            }
        ASSERT_EQ(records.size(), 12u);
        gvtest::write_file(dir + "/drive.log", gvtest::read_file(fixture));
    }
    gvtest::write_file(dir + "/drive.script",
                       "wait prompt\nline 0\nwait prompt\nline drive.log\nwait prompt\nline 259,112\n"
                       "wait prompt\nline 0\nwait prompt\nline 1\nwait records 12\nkey E\n");
    std::string pipe_out = dir + "/gpspipe.json";
    {
        Spawned socat({"socat", "pty,raw,echo=0,link=" + dir + "/gpsd-end", "pty,raw,echo=0,link=" + dir + "/our-end"},
                      dir + "/socat.txt");
        ASSERT_TRUE(wait_until([&] { return access((dir + "/our-end").c_str(), F_OK) == 0 &&
                                            access((dir + "/gpsd-end").c_str(), F_OK) == 0; }, 10))
            << gvtest::read_file(dir + "/socat.txt");
        int port = gvtest::free_loopback_port();
        ASSERT_GT(port, 0);
        // -N in the foreground, -n reading at once, -b never writing to the device, -F its
        // control socket here so that a system gpsd is never touched.
        Spawned gpsd({"gpsd", "-N", "-n", "-b", "-s", "4800", "-S", std::to_string(port), "-F", dir + "/gpsd.sock",
                      dir + "/gpsd-end"},
                     dir + "/gpsd.txt");
        ASSERT_TRUE(wait_until([&] { return accepts(port); }, 10)) << gvtest::read_file(dir + "/gpsd.txt");
        Spawned pipe({"gpspipe", "-w", "-x", "60", "localhost:" + std::to_string(port)}, pipe_out);
        ASSERT_TRUE(wait_until([&] { return gvtest::read_file(pipe_out).find("\"WATCH\"") != std::string::npos; }, 10));

        gvtest::RunResult r = gvtest::run_gpsview(
            {"--headless", "--script", "drive.script", "--pace-clock", "10", "--nmea-out", dir + "/our-end,4800"}, dir, 60);
        EXPECT_EQ(r.status, 0) << r.err;
        // gpsd reports the last record once its sentences are in: its TPV, then its SKY.
        wait_until([&] {
            std::string s = gvtest::read_file(pipe_out);
            size_t at = s.rfind("T07:37:45");
            return at != std::string::npos && s.find("\"class\":\"SKY\"", at) != std::string::npos;
        }, 15);
    }
    std::string lines = gvtest::read_file(pipe_out);

    std::map<int64_t, std::string> last_tpv, last_sky;
    std::map<int64_t, int> best_mode;
    int64_t current = -1;
    std::istringstream all(lines);
    for (std::string l; std::getline(all, l);) {
        if (json_text(l, "class") == "TPV") {
            double mode = 0;
            json_number(l, "mode", mode);
            std::string t = json_text(l, "time");
            if (t.empty()) continue;
            current = log_time(gpsd_time(t), records);
            EXPECT_GE(current, 0) << "a time that is no record's: " << l;
            last_tpv[current] = l;
            best_mode[current] = std::max(best_mode[current], static_cast<int>(mode));
        } else if (json_text(l, "class") == "SKY" && current >= 0) {
            last_sky[current] = l;
        }
    }
    // One TPV and one SKY line, as gpspipe shows them, for the report.
    if (!last_tpv.empty()) std::printf("gpspipe: %s\n", last_tpv.begin()->second.c_str());

    int checked = 0;
    for (const auto& [time, e] : records) {
        SCOPED_TRACE("record at " + std::to_string(time) + "\n" + last_tpv[time]);
        if (!e.valid) {
            // No fix: gpsd may report the time, never a position.
            EXPECT_LE(best_mode[time], 1);
            continue;
        }
        if (!last_tpv.count(time)) {
            // The first record may go by while gpsd settles on the device; the rest must be there.
            EXPECT_EQ(time, records.begin()->first) << "no TPV";
            continue;
        }
        const std::string& tpv = last_tpv[time];
        double v = 0;
        EXPECT_EQ(best_mode[time], 3);
        ASSERT_TRUE(json_number(tpv, "lat", v));
        EXPECT_NEAR(v, e.lat, 1e-6);
        ASSERT_TRUE(json_number(tpv, "lon", v));
        EXPECT_NEAR(v, e.lon, 1e-6);
        ASSERT_TRUE(json_number(tpv, "speed", v));
        EXPECT_NEAR(v, e.speed_ms, 0.002);
        ASSERT_TRUE(json_number(tpv, "track", v));
        EXPECT_NEAR(v, e.track, 0.01);
        ASSERT_TRUE(json_number(tpv, "altMSL", v) || json_number(tpv, "alt", v));
        EXPECT_NEAR(v, e.alt, 0.01);
        ASSERT_TRUE(last_sky.count(time)) << "no SKY";
        std::vector<Satellite> got = sky_satellites(last_sky[time]);
        EXPECT_EQ(got, e.sats) << last_sky[time];
        ++checked;
    }
    EXPECT_GE(checked, 10);
    if (HasFailure()) std::printf("gpspipe output:\n%s\ngpsd:\n%s\n", lines.c_str(), gvtest::read_file(dir + "/gpsd.txt").c_str());
    gvtest::remove_tree(dir);
}

}  // namespace
}  // namespace gv
