// Receivers on the network, as the port of a serial channel whose bytes come from elsewhere:
// tcp://HOST:PORT gives NMEA lines as a phone app or ser2net sends them; gpsd://HOST:PORT
// gives gpsd's reports through its own client library, each fix turned into a record line.
// Either way the port gives text lines, read as the receiver port's lines are.
//
// Nothing is ever sent: the receiver command is for the old receiver, not for a gpsd or an
// NMEA server. A connection that fails or drops is tried again every second of the console's
// clock, without holding the program; the window title says how it stands.
#include <gps.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

#include "machine/console.h"
#include "host/net_channel.h"
#include "program/program.h"
#include "receiver/nmea_in.h"
#include "machine/port_path.h"
#include "machine/port.h"
#include "machine/tcp.h"

namespace gv {

namespace {

constexpr double retry_after_s = 1;
constexpr size_t gpsd_message_limit = 64 * 1024;

}  // namespace

struct NetSource {
    PortPath where;
    Console* con = nullptr;
    enum State { down, connecting, up } state = down;
    int socket = -1;                 // the TCP connection, or the probe of a gpsd's port
    bool gps_opened = false;
    gps_data_t gps{};
    double next_try_s = 0;           // monotonic_seconds of the console's clock
    std::string shown;               // the status in the title
    // gpsd: a fix waits for the satellites of its cycle when the cycle ends with a SKY report.
    bool fix_pending = false;
    FixReport pending;
    std::vector<SkySatellite> sky;
    int64_t cycle_time_ms = -1;      // the time of the cycle's TPV reports
    int tpv_count = 0, sky_count = 0;
    int last_report = 0, ender = 0;  // 1000 + n: the n-th TPV of a cycle, 2000 + n: the n-th SKY
    std::vector<char> message;
    bool heard = false;              // a report came since the channel last asked
    bool broken = false;             // the TCP stream broke since the channel last asked

    ~NetSource() { drop(); }

    void drop() {
        if (gps_opened) gps_close(&gps);
        gps_opened = false;
        if (socket >= 0) close(socket);
        socket = -1;
        state = down;
        fix_pending = false;
    }
};

namespace {

void show(NetSource& n, const std::string& how) {
    std::string text = port_path_text(n.where) + ": " + how;
    if (text == n.shown || !n.con) return;
    n.shown = text;
    set_title_part(*n.con, TitlePart::receiver, text);
}

void fall(NetSource& n, const std::string& why) {
    n.drop();
    n.next_try_s = monotonic_seconds(n.con->clock) + retry_after_s;
    show(n, why + "; trying again");
}

void start(NetSource& n) {
    std::string why;
    n.socket = tcp_start_connect(n.where.host, n.where.port, why);
    if (n.socket < 0) return fall(n, why);
    n.state = NetSource::connecting;
    show(n, "connecting");
}

// The probe has reached the gpsd: libgps connects again, at once now that the peer is there.
void open_gpsd(NetSource& n) {
    close(n.socket);
    n.socket = -1;
    std::string port = std::to_string(n.where.port);
    if (gps_open(n.where.host.c_str(), port.c_str(), &n.gps) != 0) return fall(n, gps_errstr(errno));
    n.gps_opened = true;
    if (gps_stream(&n.gps, WATCH_ENABLE | WATCH_JSON, nullptr) != 0) return fall(n, "gpsd refused the watch");
    n.state = NetSource::up;
    show(n, "connected");
}

// A gpsd fix in plain numbers.
FixReport fix_of(const gps_data_t& g) {
    FixReport f;
    const gps_fix_t& x = g.fix;
    if (x.time.tv_sec > 0) {
        std::time_t t = x.time.tv_sec;
        std::tm tm{};
        gmtime_r(&t, &tm);
        f.has_time = f.has_date = true;
        f.year = tm.tm_year + 1900, f.month = tm.tm_mon + 1, f.day = tm.tm_mday;
        f.hour = tm.tm_hour, f.minute = tm.tm_min, f.second = std::min(tm.tm_sec, 59);
        f.millis = static_cast<int>(x.time.tv_nsec / 1000000);
    }
    f.mode = x.mode;
    f.valid = x.mode >= MODE_2D;
    f.has_position = x.mode >= MODE_2D && std::isfinite(x.latitude) && std::isfinite(x.longitude);
    f.lat_deg = x.latitude, f.lon_deg = x.longitude;
    f.has_height = x.mode == MODE_3D && std::isfinite(x.altMSL);
    f.height_m = x.altMSL;
    f.has_speed = std::isfinite(x.speed);
    f.speed_kmh = x.speed * 3.6;
    f.has_course = std::isfinite(x.track);
    f.course_deg = x.track;
    return f;
}

// A whole number of degrees or dB-Hz as gpsd gave it, held to what an int holds, so that the
// ranges of a sentence's values can tell whether it is known.
int whole(double v, int unknown) {
    return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6))) : unknown;
}

std::vector<SkySatellite> sky_of(const gps_data_t& g) {
    std::vector<SkySatellite> out;
    for (int k = 0; k < g.satellites_visible && k < MAXCHANNELS; ++k) {
        const satellite_t& s = g.skyview[k];
        SkySatellite sat;
        sat.system = s.gnssid;
        sat.number = s.svid ? s.svid : s.PRN;
        sat.elevation_deg = whole(s.elevation, sat.elevation_deg);
        sat.azimuth_deg = whole(s.azimuth, sat.azimuth_deg);
        if (s.ss > 0) sat.snr = whole(s.ss, sat.snr);
        sat.used = s.used;
        keep_in_range(sat);
        out.push_back(sat);
    }
    return out;
}

void emit(std::string& got, NetSource& n) {
    n.fix_pending = false;
    if (!n.con || !n.con->program) return;
    FixReport f = n.pending;
    if (std::isfinite(n.gps.dop.hdop)) f.hdop = n.gps.dop.hdop;
    if (std::isfinite(n.gps.dop.pdop)) f.pdop = n.gps.dop.pdop;
    // A gpsd's fix becomes a record as an NMEA epoch does.
    got += build_record(n.con->program->nmea, f, n.sky);
    got += "\r\n";
}

int64_t time_ms_of(const gps_data_t& g) {
    if (g.fix.time.tv_sec <= 0) return -1;
    return static_cast<int64_t>(g.fix.time.tv_sec) * 1000 + g.fix.time.tv_nsec / 1000000;
}

// One report. gpsd sends a cycle's fix as one or more TPV reports (more while it is still
// learning the receiver) and its satellites as SKY reports. As for an NMEA receiver, the
// report seen last before the time changes ends the cycle; the record goes out right after
// it once that is learned, and when the time changes until then. The record takes the last
// TPV and SKY of its cycle. A TPV without a time (gpsd has no date yet, or no fix) is no
// record: a record has a time, and 00:00:00 on 00/00/00 would be a lie.
void take_report(std::string& got, NetSource& n, const char* message) {
    bool tpv = std::strstr(message, "\"class\":\"TPV\"") != nullptr;
    bool sky = std::strstr(message, "\"class\":\"SKY\"") != nullptr;
    if (!tpv && !sky) return;
    if (tpv) {
        int64_t t = time_ms_of(n.gps);
        if (t < 0) return;
        if (t != n.cycle_time_ms) {
            if (n.fix_pending) emit(got, n);
            if (n.last_report) n.ender = n.last_report;
            n.tpv_count = n.sky_count = 0;
            n.cycle_time_ms = t;
        }
        n.pending = fix_of(n.gps);
        n.fix_pending = true;
        n.last_report = 1000 + ++n.tpv_count;
    } else {
        n.sky = sky_of(n.gps);
        n.last_report = 2000 + ++n.sky_count;
    }
    if (n.fix_pending && n.ender && n.last_report == n.ender) emit(got, n);
}

void pump_gpsd(std::string& got, NetSource& n) {
    n.message.resize(gpsd_message_limit);
    for (int reports = 0; reports < 1000 && gps_waiting(&n.gps, 0); ++reports) {
        n.message[0] = '\0';
        if (gps_read(&n.gps, n.message.data(), static_cast<int>(n.message.size())) < 0) {
            // gpsd stopped, or its player came to the end: the cycle it was in is the last
            // record, as an NMEA receiver's open epoch is at the end of its input.
            if (n.fix_pending) emit(got, n);
            return fall(n, "gpsd went away");
        }
        n.heard = true;
        n.message.back() = '\0';
        take_report(got, n, n.message.data());
    }
}

void pump_tcp(std::string& got, size_t limit, NetSource& n) {
    char buf[4096];
    for (size_t total = 0; total < limit;) {
        ssize_t k = read(n.socket, buf, sizeof buf);
        if (k > 0) {
            got.append(buf, static_cast<size_t>(k));
            total += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The line the server was sending when it went away is never finished.
        n.broken = true;
        return fall(n, k == 0 ? "connection closed" : std::strerror(errno));
    }
}

// Never gone: a connection that fails or drops is made again, and the channel never hangs up.
class NetPort : public Port {
public:
    NetPort(Console& con, const PortPath& where) : Port(PortData::channel, port_path_text(where)) {
        n_.where = where;
        n_.con = &con;
        start(n_);
    }

    bool read_now(std::string& got, size_t limit, std::string& why) override {
        (void)why;
        NetSource& n = n_;
        if (n.state == NetSource::down && monotonic_seconds(n.con->clock) >= n.next_try_s) start(n);
        if (n.state == NetSource::connecting) {
            std::string failed;
            int state = tcp_connect_state(n.socket, failed);
            if (state < 0) {
                fall(n, failed);
            } else if (state > 0 && n.where.kind == PortPath::gpsd) {
                open_gpsd(n);
            } else if (state > 0) {
                n.state = NetSource::up;
                show(n, "connected");
            }
        }
        if (n.state == NetSource::up) {
            if (n.where.kind == PortPath::gpsd) pump_gpsd(got, n);
            else pump_tcp(got, limit, n);
        }
        return true;
    }
    // A gpsd or an NMEA server takes no receiver command: every byte goes nowhere.
    long write_now(const char* bytes, size_t n, std::string& why) override {
        (void)bytes, (void)why;
        return static_cast<long>(n);
    }
    int wait_fd() const override { return n_.state == NetSource::down ? -1 : n_.gps_opened ? n_.gps.gps_fd : n_.socket; }
    bool line_broken() override { return std::exchange(n_.broken, false); }
    bool heard() override { return std::exchange(n_.heard, false); }

private:
    NetSource n_;
};

}  // namespace

std::unique_ptr<Port> open_net_receiver(Console& con, const PortPath& where) {
    return std::make_unique<NetPort>(con, where);
}

}  // namespace gv
