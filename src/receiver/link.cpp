// The link port's transport. The device on it is an extra: it may be missing, hang up, fail or
// hold its clear-to-send line off, and the receiver, the display and the log never wait for it.
// Bytes for it go into a bounded buffer of their own and out without waiting; a text that does
// not fit is dropped whole and counted. A link that fails is closed, said once in the window
// title, and opened again by its path every 10 seconds; once it is back the converse set-up
// runs again before the next beacon. The stall and the retries count on the console's clock (a
// script's advance moves them on); the set-up's pauses are the device's, in real time.
#include "machine/port_path.h"
#include "program/note.h"
#include "receiver/receiver.h"

namespace gv {

namespace {

constexpr int link_channel = 10;
// Far more than a beacon interval's worth of set-up and records at 2400 bit/s.
constexpr size_t link_buffer_limit = 8192;
constexpr double link_stall_s = 1.0;
constexpr double link_retry_s = 10.0;
const char* const link_settings = ":2400,N,8,1,BIN,CD0,DS0,TB2048";

std::string link_device_path(const Program& p) {
    return p.link.link_port == "COM1" ? p.con.options.com1 : p.con.options.com2;
}

// Opens the link port; false (nothing open) when there is no device or it cannot be opened.
bool try_open_link(Program& p, std::string& why) {
    PortPath path;
    std::string text = link_device_path(p);
    if (!parse_port_path(text, path, why)) return false;
    if (path.kind == PortPath::none) {
        why = "none";
        return false;
    }
    // Other kinds (a KISS link) are opened by their own code.
    if (path.kind != PortPath::device) {
        why = text + " is no serial device";
        return false;
    }
    try {
        open_serial(p.con, p.link.link_port + link_settings, link_channel);
        return true;
    } catch (const ConsoleError& e) {
        why = e.what();
        return false;
    }
}

void forget_link_channel(Program& p) {
    Channel& c = p.con.channels.ch[link_channel];
    // Nothing queued for a link that has failed is worth a wait at the close.
    c.hung_up = true;
    try {
        close_channel(p.con, link_channel);
    } catch (const ConsoleError&) {
    }
}

}  // namespace

void open_link(Program& p) {
    LiveState& l = p.live;
    l.link_path = link_device_path(p);
    std::string why;
    l.link_present = try_open_link(p, why);
    l.link_down = false;
    l.link_out.clear();
    if (l.link_present) return;
    // A link of another kind (a KISS TNC) is not this transport's: it is left to its own code.
    PortPath kind;
    std::string bad;
    if (parse_port_path(l.link_path, kind, bad) && kind.kind != PortPath::device && kind.kind != PortPath::none &&
        kind.kind != PortPath::automatic)
        return;
    // The receiver alone: no set-up, no interval prompt, no relay.
    p.link.aux_link_state = 1;
    show_note(p, "No link device on " + l.link_path + ": beacons off", 5);
}

bool link_ready(const Program& p) { return p.live.link_present && !p.live.link_down; }

void link_send(Program& p, const std::string& bytes) {
    LiveState& l = p.live;
    if (!link_ready(p) || l.link_out.size() + bytes.size() > link_buffer_limit) {
        ++l.link_dropped;
        return;
    }
    l.link_out += bytes;
    link_flush(p);
}

void link_flush(Program& p) {
    LiveState& l = p.live;
    if (!link_ready(p)) return;
    const Channel& c = p.con.channels.ch[link_channel];
    if (c.kind != Channel::serial || c.hung_up) {
        link_down(p, "hang-up");
        return;
    }
    if (l.link_out.empty()) {
        l.link_stall_since_s = -1;
        return;
    }
    try {
        size_t put = write_some_to(p.con, link_channel, l.link_out.data(), l.link_out.size());
        if (put > 0) {
            l.link_out.erase(0, put);
            l.link_stall_since_s = l.link_out.empty() ? -1 : monotonic_seconds(p.con.clock);
            return;
        }
    } catch (const ConsoleError&) {
        link_down(p, c.hung_up ? "hang-up" : "write error");
        return;
    }
    double now = monotonic_seconds(p.con.clock);
    if (l.link_stall_since_s < 0) l.link_stall_since_s = now;
    else if (now - l.link_stall_since_s >= link_stall_s) link_down(p, "nothing taken for 1 s (clear-to-send off?)");
}

void link_down(Program& p, const std::string& why) {
    LiveState& l = p.live;
    if (!l.link_present || l.link_down) return;
    l.link_down = true;
    l.link_dropped += l.link_out.empty() ? 0 : 1;
    l.link_out.clear();
    l.link_stall_since_s = -1;
    l.link_resetup_step = 0;
    forget_link_channel(p);
    l.link_retry_at_s = monotonic_seconds(p.con.clock) + link_retry_s;
    set_title_part(p.con, TitlePart::link, "link " + l.link_path + " down (" + why + "), beacons off");
}

void link_retry(Program& p, bool now) {
    LiveState& l = p.live;
    if (!l.link_present || !l.link_down) return;
    double at = monotonic_seconds(p.con.clock);
    if (!now && at < l.link_retry_at_s) return;
    l.link_retry_at_s = at + link_retry_s;
    std::string why;
    if (!try_open_link(p, why)) return;
    l.link_down = false;
    set_title_part(p.con, TitlePart::link, "");
    // Relaying was set up: the device is put into converse mode again before the next beacon.
    // A set-up still due runs in its own turn anyway.
    if (p.link.aux_link_state == 1) {
        l.link_resetup_step = 1;
        l.link_resetup_at_s = 0;
    }
}

bool link_resetup(Program& p) {
    LiveState& l = p.live;
    if (l.link_resetup_step == 0 || !link_ready(p)) return false;
    double now = steady_seconds();
    if (now < l.link_resetup_at_s) return true;
    // The steps of the converse set-up, without its pauses in the record turn: each step
    // waits for its time, the answers are drained as at the set-up.
    switch (l.link_resetup_step) {
    case 1:
        link_send(p, "\x03");
        l.link_resetup_at_s = now + 0.1;
        break;
    case 2:
        drain_link_input(p);
        link_send(p, "\r\r");
        l.link_resetup_at_s = now + 1.0;
        break;
    default:
        drain_link_input(p);
        link_send(p, "CONV\r");
        beep(p.con);
        l.link_resetup_step = 0;
        return false;
    }
    if (!link_ready(p)) return false;
    ++l.link_resetup_step;
    return true;
}

void link_tick(Program& p) {
    link_retry(p, false);
    link_flush(p);
    link_resetup(p);
}

}  // namespace gv
