// The receiver's device before the set-up opens it: said at the first prompt when it is named
// and not there, and found by the program itself for a port "auto".
#include "frame/frame.h"
#include "machine/find_receiver.h"
#include "program/note.h"
#include "receiver/receiver.h"

namespace gv {

// A receiver's device named but not there is said at once, while the prompts go on: the open
// waits for it (open_channels), and meanwhile it can be plugged in. With the mode given only
// the receiver's port is looked at: a missing link device means the receiver alone, as ever.
void note_missing_devices(Program& p) {
    const Options& o = p.con.options;
    const std::string& mode = p.answers.given.mode;
    std::vector<std::string> missing, ports;
    for (int n : {1, 2}) {
        if (!(n == 1 ? o.com1_named : o.com2_named) || mode == "0" || (!mode.empty() && mode != std::to_string(n)))
            continue;
        PortPath where;
        std::string why;
        if (!parse_port_path(n == 1 ? o.com1 : o.com2, where, why) || where.kind != PortPath::device) continue;
        if (device_present(p.con, where.path)) continue;
        missing.push_back(where.path);
        ports.push_back("COM" + std::to_string(n));
    }
    // The note has room for one path; two are named by their ports.
    if (missing.size() == 1) show_note(p, "Not there yet: " + device_shown(missing[0], 27) + " (" + ports[0] + ")", 0);
    if (missing.size() == 2) show_note(p, "Not there yet: the devices of COM1 and COM2", 0);
}

// A place the search looked at, in the room of a row: "PATH: why", the path shortened.
namespace {

std::string search_line(const std::string& line, size_t room) {
    const size_t colon = line.find(": ");
    if (line.size() <= room || colon == std::string::npos || line.size() - colon + 3 >= room) return line.substr(0, room);
    return device_shown(line.substr(0, colon), room - (line.size() - colon)) + line.substr(colon);
}

// Between two searches for a receiver not found: a wait that F10 ends, and a script that runs
// out here ends the run.
void pause_between_searches(Program& p, double seconds) {
    Console& con = p.con;
    const double until = monotonic_seconds(con.clock) + seconds;
    while (monotonic_seconds(con.clock) < until) {
        wait_for_f10(con, {}, 100);
        if (f10_waiting(con)) {
            close_all(con);
            end_program(con, 0);
        }
    }
}

}  // namespace

// The receiver's port "auto": the receiver is looked for now, and the prompts' screen says where
// it looked, why it passed each place over and what it took. Until one is found the search is
// made again every few seconds (a receiver plugged in late).
void find_auto_receiver(Program& p, int16_t mode) {
    constexpr double search_again_s = 5;
    std::string& path = mode == 2 ? p.con.options.com2 : p.con.options.com1;
    if (path != "auto") return;
    Screen& s = p.con.screen;
    place_cursor(s, cursor_row(s), 10);
    write_line(s, "Looking for the receiver (F10 ends)");
    for (bool said = false;; said = true) {
        std::string chosen;
        std::vector<std::string> report;
        const bool found = find_receiver(p.con, chosen, report);
        if (found || !said)
            for (const std::string& line : report) {
                place_cursor(s, cursor_row(s), 12);
                write_line(s, search_line(line, 69));
            }
        if (found) {
            path = chosen;
            return;
        }
        if (!said) {
            place_cursor(s, cursor_row(s), 10);
            write_line(s, "No receiver yet: looked for again every 5 s");
        }
        pause_between_searches(p, search_again_s);
    }
}

}  // namespace gv
