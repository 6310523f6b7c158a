// Step boundaries, waiting, the beep, the event log, the window title and the end of the program.
#include "host/backends.h"

namespace gv {

void console_step_now(Console& con) {
    if (con.backend) con.backend->step(con);
}

void console_wait(Console& con, const std::vector<int>& fds, int timeout_ms) {
    if (con.backend) {
        con.backend->wait(con, fds, timeout_ms);
        return;
    }
    // Without a backend no key can ever come, and with nothing to wait for the wait never ends.
    bool keyboard = con.awaiting_line || con.awaiting_key;
    if ((keyboard && con.keys.empty()) || (fds.empty() && timeout_ms < 0)) end_program(con, 3);
    // On the virtual clock a wait with nothing to watch is only time passing: the clock moves
    // on by it at once. (A backend's wait stays real: its script holds and the link set-up's
    // pauses are real time.)
    if (fds.empty() && con.clock.is_virtual) return advance_clock(con.clock, timeout_ms / 1000.0);
    poll_readable(fds, timeout_ms);
}

void beep(Console& con) {
    if (con.backend) con.backend->beep(con);
    log_event(con, "beep");
}

void log_event(Console& con, const std::string& event) {
    if (!con.events) return;
    std::fprintf(con.events, "%ld %s\n", con.records_displayed, event.c_str());
    std::fflush(con.events);
}

void set_title_part(Console& con, TitlePart part, const std::string& text) {
    std::string& now = con.title_parts[static_cast<size_t>(part)];
    if (now == text) return;
    now = text;
    ++con.title_changes;
}

std::string window_title(const Console& con) {
    std::string title = "gpsview";
    for (const std::string& part : con.title_parts)
        if (!part.empty()) title += " - " + part;
    return title;
}

void end_program(Console& con, int status) {
    close_all(con);
    throw EndProgram{status};
}

}  // namespace gv
