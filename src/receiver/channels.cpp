// Input sources: the receiver port or the replay file, the log, the link port, the end of input.
#include <cctype>
#include <chrono>

#include "machine/port_path.h"
#include "program/note.h"
#include "program/recovery.h"
#include "program/keys.h"
#include "feed/feed.h"
#include "logging/logging.h"
#include "receiver/aprs.h"
#include "receiver/receiver.h"
#include "waypoints/waypoints.h"

namespace gv {

static const char* receiver_settings = ":9600,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000";

std::string link_port_for(const std::string& receiver_port) {
    return !receiver_port.empty() && receiver_port.back() == '1' ? "COM2" : "COM1";
}

std::string device_shown(const std::string& path, size_t room) {
    return path.size() <= room ? path : "..." + path.substr(path.size() - (room - 3));
}

// A receiver plugged in late: its device is waited for at the open, said on row 24 and in the
// title, until it is there or F10 ends the run. Other keys wait for the prompts after it. A
// script that runs out here ends the run as at any wait for the keyboard.
static void wait_for_device(Program& p, const PortPath& where) {
    Console& con = p.con;
    if (where.kind != PortPath::device || device_present(con, where.path)) return;
    show_note(p, "Waiting for " + device_shown(where.path, 26) + " (F10 ends)", 0);
    set_title_part(con, TitlePart::receiver, "waiting for " + where.path);
    while (!device_present(con, where.path)) {
        wait_for_f10(con, {}, 100);
        if (f10_waiting(con)) {
            close_all(con);
            end_program(con, 0);
        }
    }
    set_title_part(con, TitlePart::receiver, "");
    clear_note(p);
}

void open_channels(Program& p) {
    on_error(p, true);
    if (p.setup.input_mode == 1) {
        // The receiver port needs a device; the link port may have none (the receiver alone).
        const std::string& path = p.setup.receiver_port == "COM2" ? p.con.options.com2 : p.con.options.com1;
        PortPath kind;
        std::string why;
        if (parse_port_path(path, kind, why) && kind.kind == PortPath::none)
            default_error_report(p, ConsoleError(err_device_unavailable, p.setup.receiver_port + " is none, but the receiver needs a device there"),
                                 "opening the receiver port");
        wait_for_device(p, kind);
        try {
            open_serial(p.con, p.setup.receiver_port + receiver_settings, 1);
        } catch (const ConsoleError& e) {
            default_error_report(p, e, ("opening the receiver port " + path).c_str());
        }
        p.link.link_port = link_port_for(p.setup.receiver_port);
        if (!open_kiss_link(p)) open_link(p);
        start_live_waits(p);
        // The receiver command is kept: the ellipsoid prompt exists to choose it.
    } else {
        try {
            open_file(p.con, p.setup.input_file_name, OpenMode::input, 1);
        } catch (const ConsoleError& e) {
            recover(p, e, ErrorPlace::replay_open);
        }
    }
    if (p.setup.input_mode == 1) {
        open_log(p);
        start_feed(p);
    }
    load_waypoints(p);
}

void show_end_of_input(Program& p) {
    Screen& s = p.con.screen;
    close_all(p.con);
    // Without a fix there is no marker and no position to mark.
    if (p.sat.sky_view_on != 1 && p.wp.waypoint_view_on != 1 && p.plot.awaiting_first_fix == 0) {
        PlotState& pl = p.plot;
        clear_rect(s, pl.marker_box_x1, pl.marker_box_y1, pl.marker_box_x2, pl.marker_box_y2);
        put_block(s, pl.marker_box_x1, pl.marker_box_y1, pl.marker_background);
        draw_circle(s, pl.marker_x, pl.marker_y, 3);
    }
    for (int n = 1; n <= 10; ++n) key_disable(p, n);
    place_cursor(s, 2, 62);
    write_line(s, "[ E O F ]");
    p.con.awaiting_key = true;
    for (;;) {
        std::string key = read_key_wait(p.con);
        if (key.size() == 1 && std::toupper(static_cast<unsigned char>(key[0])) == 'E') break;
        // A replay's seek keys go back into the log from here, as they do during it.
        seek_at_end(p, key);
    }
    p.con.awaiting_key = false;
    close_all(p.con);
    end_program(p.con, 0);
}

// A pause of the link set-up: step boundaries, so that key handlers run, while time passes.
static void link_pause(Program& p, int ms) {
    using clock = std::chrono::steady_clock;
    auto until = clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        boundary(p);
        link_flush(p);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
        if (left <= 0) return;
        console_wait(p.con, {}, static_cast<int>(left < 20 ? left : 20));
    }
}

// The device's answers need time: 100 ms after Ctrl-C, ten times that after the two returns.
constexpr int first_link_pause_ms = 100;

// The link device is an extra: its bytes go through the link's own buffer (link.cpp), and
// when it fails or goes away its set-up and its beacons are lost, but the display and the log
// of the receiver's records go on.
void open_link_converse(Program& p) {
    p.link.aux_link_state = 1;
    // A KISS TNC has no converse mode: it is ready once it is open.
    if (p.aprs.kiss) {
        beep(p.con);
        return;
    }
    p.live.link_resetup_step = 0;
    link_send(p, "\x03");
    link_pause(p, first_link_pause_ms);
    drain_link_input(p);
    link_send(p, "\r\r");
    link_pause(p, 10 * first_link_pause_ms);
    drain_link_input(p);
    link_send(p, "CONV\r");  // a line end on a serial channel is a carriage return
    beep(p.con);
    drain_link_input(p);
}

void drain_link_input(Program& p) {
    if (!link_ready(p)) return;
    try {
        int n = bytes_waiting(p.con, 10);
        if (n != 0) p.link.link_input_text = read_chars(p.con, n, 10);
    } catch (const ConsoleError&) {
        link_down(p, "read error");
    }
}

}  // namespace gv
