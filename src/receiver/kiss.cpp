// The KISS link to a TNC: over TCP (Dire Wolf's KISS port) or on a serial device or
// pseudo-terminal. Nothing here waits: a connection is started and looked at at the next
// record, frames the TNC cannot take at once wait in a small buffer, and a TNC that fails,
// closes or stops taking frames is closed and tried again a little later. The receiver, the
// display and the log never notice; the window title says how the link stands. Its times are
// the console's clock, so that a script's advance moves the retries on.
#include "machine/port.h"
#include "machine/text.h"
#include "machine/numbers.h"
#include "receiver/aprs.h"

namespace gv {

namespace {

constexpr double connect_timeout_s = 5;    // a TNC that does not answer a connect in this time
constexpr double first_retry_s = 1, longest_retry_s = 8;
constexpr size_t out_limit = 2048;         // bytes of frames waiting for the TNC, some twenty beacons
constexpr double stall_limit_s = 60;       // a TNC that takes nothing this long is tried afresh
constexpr size_t read_pass_limit = 64 * 1024;
constexpr int default_serial_baud = 9600;  // the usual speed of a KISS TNC

void show_link(Program& p) {
    KissLink& k = p.aprs.link;
    std::string t = "KISS " + port_path_text(k.where);
    if (k.up)
        t += " up";
    else if (k.connecting)
        t += " connecting";
    else
        t += " down (" + k.down_why + "), retrying";
    if (!p.aprs.last_beacon_hms.empty()) t += ", last beacon " + p.aprs.last_beacon_hms;
    if (k.dropped > 0) t += ", " + std::to_string(k.dropped) + " beacon" + (k.dropped == 1 ? "" : "s") + " lost";
    if (k.garbage > 0) t += ", " + std::to_string(k.garbage) + " bytes from the TNC not KISS";
    if (!p.aprs.skipped_why.empty()) t += ", no beacon: " + p.aprs.skipped_why;
    if (t == k.title) return;
    k.title = t;
    set_title_part(p.con, TitlePart::link, t);
}

void go_down(KissLink& k, const std::string& why, double now) {
    close_kiss_link(k);
    k.down_why = why;
    k.next_try_s = now + k.retry_wait_s;
    k.retry_wait_s = k.retry_wait_s * 2 < longest_retry_s ? k.retry_wait_s * 2 : longest_retry_s;
}

void try_open(Program& p, double now) {
    KissLink& k = p.aprs.link;
    std::string why;
    PortPath where = k.where;
    if (where.kind == PortPath::kiss_serial && where.baud == 0) where.baud = default_serial_baud;
    k.port = open_port(p.con, where, PortData::kiss, why);
    if (!k.port) return go_down(k, why, now);
    if (where.kind == PortPath::kiss_tcp) {
        k.connecting = true;
    } else {
        k.up = true;
        k.retry_wait_s = first_retry_s;
    }
    k.since_s = now;
}

void check_connect(KissLink& k, double now) {
    std::string why;
    int state = k.port->ready(why);
    if (state < 0) return go_down(k, why, now);
    if (state == 0) {
        if (now - k.since_s >= connect_timeout_s) go_down(k, "no answer to connect", now);
        return;
    }
    k.connecting = false;
    k.up = true;
    k.retry_wait_s = first_retry_s;
    k.since_s = now;
}

void flush_out(KissLink& k, double now) {
    if (k.out.empty()) {
        k.since_s = now;
        return;
    }
    std::string why;
    long n = k.port->write_now(k.out.data(), k.out.size(), why);
    if (n < 0) return go_down(k, why, now);
    if (n > 0) {
        k.out.erase(0, static_cast<size_t>(n));
        k.since_s = now;
    } else if (now - k.since_s >= stall_limit_s) {
        go_down(k, "the TNC takes nothing", now);
    }
}

// What the TNC sends (frames it heard, or anything else) is read and dropped. What cannot be
// a KISS data frame with an AX.25 frame in it (bytes before the first FEND, other commands,
// frames too short or too long, escapes that are none) is counted for the title.
void take_in(KissLink& k, unsigned char b) {
    constexpr long shortest = 1 + 15, longest = 1 + 400;  // command, addresses and control
    if (b == 0xC0) {
        bool data = (k.frame_command & 0x0F) == 0;
        if (k.frame_len > 0 && (!data || k.frame_len < shortest)) k.garbage += k.frame_len;
        k.frame_len = 0;
        k.escaped = false;
        return;
    }
    if (k.frame_len < 0) {
        ++k.garbage;
        return;
    }
    if (k.escaped) {
        if (b != 0xDC && b != 0xDD) ++k.garbage;
        k.escaped = false;
    } else if (b == 0xDB) {
        k.escaped = true;
        return;
    }
    if (k.frame_len == 0) k.frame_command = b;
    if (++k.frame_len > longest) {
        k.garbage += k.frame_len;
        k.frame_len = -1;
    }
}

void read_in(KissLink& k, double now) {
    std::string got, why;
    bool open = k.port->read_now(got, read_pass_limit, why);
    for (unsigned char b : got) take_in(k, b);
    if (!open) go_down(k, why, now);
}

}  // namespace

void close_kiss_link(KissLink& k) {
    k.port.reset();
    k.up = k.connecting = false;
    k.out.clear();
    k.frame_len = -1;
    k.escaped = false;
}

bool open_kiss_link(Program& p) {
    const std::string& text = p.link.link_port == "COM1" ? p.con.options.com1 : p.con.options.com2;
    PortPath where;
    std::string why;
    if (!parse_port_path(text, where, why)) return false;
    if (where.kind != PortPath::kiss_tcp && where.kind != PortPath::kiss_serial) return false;
    KissLink& k = p.aprs.link;
    close_kiss_link(k);
    p.aprs.kiss = true;
    k.where = where;
    k.retry_wait_s = first_retry_s;
    k.next_try_s = 0;
    k.down_why.clear();
    k.title.clear();
    keep_kiss_link(p);
    return true;
}

void keep_kiss_link_at(Program& p, double now) {
    KissLink& k = p.aprs.link;
    if (!k.port && now >= k.next_try_s) try_open(p, now);
    if (k.connecting) check_connect(k, now);
    if (k.up) read_in(k, now);
    if (k.up) flush_out(k, now);
    show_link(p);
}

void keep_kiss_link(Program& p) { keep_kiss_link_at(p, monotonic_seconds(p.con.clock)); }

std::string aprs_beacon_info(Program& p) {
    AprsState& a = p.aprs;
    std::string why, info = aprs_position_report(p, why);
    a.skipped_why = why;
    if (info.empty()) return info;
    // The next corner turns from this beacon's course, whether the TNC takes it or not.
    a.sent_before = true;
    a.last_course_known = record_course(p, a.last_course_deg);
    return info;
}

void send_aprs_beacon(Program& p) {
    AprsState& a = p.aprs;
    KissLink& k = a.link;
    double now = monotonic_seconds(p.con.clock);
    keep_kiss_link_at(p, now);
    std::string info = aprs_beacon_info(p);
    if (!info.empty()) {
        std::string frame = kiss_data_frame(ax25_ui_frame(aprs_destination, a.callsign, a.path, info));
        // Whole frames or nothing: a TNC that is down or full loses the beacon, not its framing.
        if (!k.up || k.out.size() + frame.size() > out_limit) {
            ++k.dropped;
        } else {
            if (k.out.empty()) k.since_s = now;
            k.out += frame;
            flush_out(k, now);
            const std::string& when = p.rec.field[2];
            a.last_beacon_hms = chars(when, 8, 2) + ":" + chars(when, 10, 2) + ":" + chars(when, 12, 2);
        }
    }
    show_link(p);
}

}  // namespace gv
