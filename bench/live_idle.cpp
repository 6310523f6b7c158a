// The live program at one record a second: how much of a core it uses while it waits, and how
// long after a line's last byte arrives the record has been shown (its turn ends with the log
// write, so the line appearing in the log marks the end of the turn).
//
//   bench_live_idle GPSVIEW [SECONDS] [--nmea]     (default 60)
//
// With --nmea the receiver is an NMEA one: each second a cycle of RMC, GGA, GSA and three GSV
// parts in one write, and the latency is from its last byte to the record in the log.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using clk = std::chrono::steady_clock;

static std::string record(int second_of_day, int i) {
    char t[16], lat[16];
    std::snprintf(t, sizeof t, "%02d%02d%02d", second_of_day / 3600 % 24, second_of_day / 60 % 60, second_of_day % 60);
    std::snprintf(lat, sizeof lat, "%03d", 291 + i % 600);
    return std::string("SONY739501033") + t + "N3539" + lat + "E13944288  123 120900000000000000C4A" +
           "DJSFMEEBFKHFCFJIDDBGKGaDHMIJEIaCCAEbbaAB00000\r\n";
}

static std::string sentence(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

static std::string nmea_cycle(int second_of_day, int i) {
    char t[16], buf[160];
    std::snprintf(t, sizeof t, "%02d%02d%02d.00", second_of_day / 3600 % 24, second_of_day / 60 % 60, second_of_day % 60);
    std::string pos = "3539." + std::to_string(4850 + i % 1000) + ",N,13944.4800,E";
    std::snprintf(buf, sizeof buf, "GPRMC,%s,A,%s,12.0,45.0,030195,,,A", t, pos.c_str());
    std::string out = sentence(buf);
    std::snprintf(buf, sizeof buf, "GPGGA,%s,%s,1,08,1.1,123.0,M,39.0,M,,", t, pos.c_str());
    out += sentence(buf);
    out += sentence("GPGSA,A,3,04,05,06,08,11,14,22,30,,,,,1.9,1.1,1.5");
    out += sentence("GPGSV,3,1,10,04,90,180,40,05,40,050,38,06,30,200,31,08,20,330,29");
    out += sentence("GPGSV,3,2,10,11,60,120,44,14,10,010,22,22,50,250,35,30,70,300,41");
    out += sentence("GPGSV,3,3,10,12,05,080,,17,15,140,18");
    return out;
}

static long cpu_ticks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), {});
    size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(all.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && in >> field; ++n) {
        if (n == 14) utime = std::stol(field);
        if (n == 15) stime = std::stol(field);
    }
    return utime + stime;
}

static off_t size_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_live_idle GPSVIEW [SECONDS]\n");
        return 2;
    }
    // The program runs in a directory of its own: a path relative to here would not find it there.
    char* whole = realpath(argv[1], nullptr);
    if (!whole) {
        std::perror(argv[1]);
        return 2;
    }
    std::string gpsview = whole;
    std::free(whole);
    int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    bool nmea = argc > 3 && std::string(argv[3]) == "--nmea";
    int m1, s1, m2, s2;
    char n1[128], n2[128];
    if (openpty(&m1, &s1, n1, nullptr, nullptr) != 0 || openpty(&m2, &s2, n2, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    char tmpl[] = "/tmp/gv-live-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    {
        std::ofstream s(dir + "/script");
        s << "wait prompt\nline 1\nwait prompt\nkey F3\nwait prompt\nkey Enter\nwait prompt\nline 30\n";
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        unsetenv("GPS");
        execl(gpsview.c_str(), gpsview.c_str(), "--headless", "--script", "script", "--snap-dir", ".", "--com1", n1,
              "--com2", n2, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(s1);
    close(s2);
    // The link device takes whatever it is sent.
    std::atomic<bool> done{false};
    std::thread link([&] {
        char buf[4096];
        fcntl(m2, F_SETFL, O_NONBLOCK);
        while (!done) {
            if (read(m2, buf, sizeof buf) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The receiver command comes first; then the first record brings the link set-up and its prompt.
    std::string heard;
    auto until = clk::now() + std::chrono::seconds(20);
    fcntl(m1, F_SETFL, O_NONBLOCK);
    while (heard.find("\r\n") == std::string::npos && clk::now() < until) {
        char buf[256];
        ssize_t n = read(m1, buf, sizeof buf);
        if (n > 0) heard.append(buf, n);
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string log;
    int sod = 12 * 3600;
    auto send = [&](int i) {
        std::string r = nmea ? nmea_cycle(sod + i, i) : record(sod + i, i);
        if (write(m1, r.data(), r.size()) != static_cast<ssize_t>(r.size())) std::perror("write");
    };
    send(0);
    // An NMEA epoch goes out when the next one begins until the cycle's end is learned: the
    // second cycle brings the first record, and with it the link set-up and its prompt.
    int first = 1;
    if (nmea) send(first++);
    // The log is the only file the program writes in its directory besides the script.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (int tries = 0; tries < 200 && log.empty(); ++tries) {
        std::system(("ls " + dir + " > " + dir + "/.ls").c_str());
        std::ifstream ls(dir + "/.ls");
        for (std::string name; std::getline(ls, name);)
            if (name.size() == 12 && name[8] == '.') log = dir + "/" + name;
        if (log.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (log.empty()) {
        std::fprintf(stderr, "bench_live_idle: no log appeared in %s\n", dir.c_str());
        kill(pid, SIGKILL);
        done = true;
        link.join();
        return 1;
    }
    std::vector<double> latency_ms;
    long ticks_start = cpu_ticks(pid);
    auto start = clk::now();
    for (int i = first; i < first + seconds; ++i) {
        auto due = start + std::chrono::seconds(i - first);
        std::this_thread::sleep_until(due);
        off_t before = size_of(log);
        send(i);
        auto sent = clk::now();
        while (size_of(log) <= before && clk::now() - sent < std::chrono::seconds(1))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        latency_ms.push_back(std::chrono::duration<double, std::milli>(clk::now() - sent).count());
        if (std::getenv("LIVE_TRACE")) std::fprintf(stderr, "%d: %.2f ms\n", i, latency_ms.back());
    }
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    double elapsed = std::chrono::duration<double>(clk::now() - start).count();
    long ticks = cpu_ticks(pid) - ticks_start;
    kill(pid, SIGTERM);
    int st = 0;
    waitpid(pid, &st, 0);
    done = true;
    link.join();
    std::sort(latency_ms.begin(), latency_ms.end());
    double cpu_percent = 100.0 * ticks / sysconf(_SC_CLK_TCK) / elapsed;
    std::printf("live, 1 %s a second for %d s:\n", nmea ? "NMEA cycle" : "record", seconds);
    std::printf("  CPU while waiting:        %.3f %% of a core (%ld ticks in %.1f s)\n", cpu_percent, ticks, elapsed);
    std::printf("  record shown after its last byte: median %.2f ms, 95th %.2f ms, max %.2f ms (poll step 0.2 ms)\n",
                latency_ms[latency_ms.size() / 2], latency_ms[latency_ms.size() * 95 / 100], latency_ms.back());
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
