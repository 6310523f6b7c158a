// Step boundaries, waiting, the beep, the event log, the window title and the end of the program.
#include "host/backends.h"

#include <algorithm>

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

std::string title_status(const Console& con) {
    std::string text;
    for (const std::string& part : con.title_parts)
        if (!part.empty()) text += (text.empty() ? "" : " - ") + part;
    return text;
}

double title_due_in(const Console& con) {
    const TitleShown& t = con.title_shown;
    if (con.title_changes == t.changes) return -1;
    if (!t.ever) return 0;
    return std::max(0.0, t.at + title_interval_s - monotonic_seconds(con.clock));
}

bool show_title_now(Console& con, bool at_end) {
    if (con.title_changes == con.title_shown.changes) return false;
    if (!at_end && title_due_in(con) > 0) return false;
    std::string text = window_title(con);
    con.title_shown.changes = con.title_changes;
    if (con.title_shown.ever && text == con.title_shown.text) return false;  // changed and back again
    con.title_shown = TitleShown{con.title_changes, monotonic_seconds(con.clock), true, text};
    log_event(con, "title " + text);
    return true;
}

void end_program(Console& con, int status) {
    close_all(con);
    throw EndProgram{status};
}

}  // namespace gv
