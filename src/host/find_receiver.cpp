// The receiver behind "auto": a gpsd on this machine serves every program at once, so it comes
// first; else the serial devices, each held alone while it is listened to, and the first that
// speaks legibly at one of the receivers' speeds is the receiver. Every device is listened to at
// the same time, so the search takes no longer than one device's.
#include <glob.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "host/autobaud.h"
#include "machine/console.h"
#include "machine/find_receiver.h"
#include "machine/port.h"
#include "machine/port_path.h"
#include "machine/tcp.h"

namespace gv {

namespace {

// How long a gpsd has to answer with its banner, in real time: a peer's own time.
constexpr int gpsd_answer_ms = 1000;
constexpr size_t longest_line = 200;

std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// Every path the patterns name, in their order (each pattern's matches sorted).
std::vector<std::string> candidates(const std::string& patterns) {
    std::vector<std::string> found;
    for (size_t at = 0; at <= patterns.size();) {
        size_t colon = patterns.find(':', at);
        if (colon == std::string::npos) colon = patterns.size();
        const std::string pattern = patterns.substr(at, colon - at);
        at = colon + 1;
        if (pattern.empty()) continue;
        glob_t g{};
        if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
            for (size_t i = 0; i < g.gl_pathc; ++i) found.emplace_back(g.gl_pathv[i]);
        globfree(&g);
    }
    return found;
}

// A gpsd says who it is as soon as a client connects: {"class":"VERSION",...}.
bool gpsd_answers(const std::string& where, std::string& why) {
    PortPath path;
    if (!parse_port_path("gpsd://" + where, path, why)) return false;
    const int fd = tcp_start_connect(path.host, path.port, why);
    if (fd < 0) return false;
    bool answered = false;
    if (tcp_wait_connected(fd, gpsd_answer_ms, why) > 0) {
        std::string got;
        pollfd p{fd, POLLIN, 0};
        while (got.size() < 4096 && poll(&p, 1, gpsd_answer_ms) > 0) {
            char buf[512];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            if (got.find("\"class\":\"VERSION\"") != std::string::npos) {
                answered = true;
                break;
            }
        }
        if (!answered) why = "no gpsd answers there";
    } else if (why.empty()) {
        why = "no answer";
    }
    close(fd);
    return answered;
}

// One device being listened to.
struct Listened {
    std::string path;
    std::unique_ptr<Port> port;
    int tried = 0;          // index into receiver_speeds
    double since_s = 0;     // when that speed was set
    std::string line, failed;  // failed: why a read failed
    bool legible = false, records = false, done = false;
};

void set_speed(Listened& d, double now_s) {
    SerialSettings s;
    s.speed = receiver_speeds[d.tried];
    s.text_mode = false;
    s.cs_ms = s.ds_ms = 0;
    if (d.tried == 0) d.port->configure(s);
    d.port->set_speed(s.speed);
    d.since_s = now_s;
    d.line.clear();
}

void listen(Listened& d) {
    std::string got, why;
    if (!d.port->read_now(got, 4096, why)) {
        d.done = true;
        d.failed = why.empty() ? "hang-up" : why;
        return;
    }
    for (char b : got) {
        if (b == '\r' || b == '\n') {
            if (legible_line(d.line)) {
                d.legible = true;
                d.records = d.line.rfind("SONY", 0) == 0;
                return;
            }
            d.line.clear();
        } else if (d.line.size() < longest_line) {
            d.line += b;
        }
    }
}

// F10 while the search goes on ends the program, as at a wait for the receiver.
void end_on_f10(Console& con) {
    if (f10_waiting(con)) end_program(con, 0);
}

}  // namespace

bool find_receiver(Console& con, std::string& chosen, std::vector<std::string>& report) {
    report.clear();
    const std::string& gpsd = con.options.auto_gpsd;
    if (!gpsd.empty() && gpsd != "none") {
        std::string why;
        if (gpsd_answers(gpsd, why)) {
            chosen = "gpsd://" + gpsd;
            report.push_back("gpsd on " + gpsd + ": taken");
            return true;
        }
        report.push_back("gpsd on " + gpsd + ": " + why);
    }
    std::vector<Listened> devices;
    std::vector<std::pair<std::string, std::string>> seen;  // real path, the name it was seen by
    for (const std::string& path : candidates(con.options.auto_devices)) {
        const std::string real = real_path(path);
        bool same = false;
        for (const auto& [r, name] : seen)
            if (r == real) {
                report.push_back(path + ": the same device as " + name);
                same = true;
            }
        if (same) continue;
        seen.emplace_back(real, path);
        PortPath where;
        where.path = path;
        std::string why;
        int error = 0;
        std::unique_ptr<Port> port = open_host_port(where, PortData::channel, why, error);
        if (!port) {
            report.push_back(error == EBUSY ? path + ": held by another program" : why);
            continue;
        }
        Listened d;
        d.path = path;
        d.port = std::move(port);
        devices.push_back(std::move(d));
    }
    if (devices.empty() && seen.empty()) report.push_back("no device at " + con.options.auto_devices);
    const double start_s = monotonic_seconds(con.clock);
    for (Listened& d : devices) set_speed(d, start_s);
    // F10 ends it, and a script that runs out here ends the run (wait_for_f10).
    Listened* taken = nullptr;
    for (;;) {
        std::vector<int> fds;
        for (Listened& d : devices)
            if (!d.done && d.port->wait_fd() >= 0) fds.push_back(d.port->wait_fd());
        if (fds.empty()) break;
        wait_for_f10(con, fds, 100);
        end_on_f10(con);
        const double now = monotonic_seconds(con.clock);
        for (Listened& d : devices) {
            if (d.done) continue;
            listen(d);
            if (d.legible) {
                if (!taken) taken = &d;
                continue;
            }
            const double room = d.tried == 0 ? autobaud_first_wait_s : autobaud_per_speed_s;
            if (!d.done && now - d.since_s >= room) {
                if (++d.tried == static_cast<int>(std::size(receiver_speeds)))
                    d.done = true;
                else
                    set_speed(d, now);
            }
        }
        if (taken) break;
    }
    for (Listened& d : devices) {
        if (&d == taken) continue;
        if (d.legible)
            report.push_back(d.path + ": legible too; " + taken->path + " comes first");
        else if (!d.failed.empty())
            report.push_back(d.path + ": " + d.failed);
        else if (d.done)
            report.push_back(d.path + ": nothing legible at " + std::to_string(receiver_speeds[0]) + " to " +
                             std::to_string(receiver_speeds[std::size(receiver_speeds) - 1]) + " bit/s");
        else
            report.push_back(d.path + ": not legible before " + taken->path);
    }
    if (!taken) return false;
    const int speed = receiver_speeds[taken->tried];
    report.push_back(taken->path + ": " + (taken->records ? "records" : "NMEA") + " at " + std::to_string(speed) +
                     " bit/s, taken");
    chosen = taken->path + "," + std::to_string(speed);
    // Closed here: the open that follows holds it again for the run.
    taken->port.reset();
    return true;
}

}  // namespace gv
