// The headless backend: the screen stays in memory, keys come only from the script, and a
// script that runs out while the program waits for the keyboard ends the run with status 3.
#include <algorithm>
#include <cstdio>

#include "host/backends.h"
#include "host/live.h"
#include "receiver/receiver.h"
#include "host/script.h"
#include "host/snapshot.h"

namespace gv {

namespace {

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(std::unique_ptr<ScriptRunner> script) : script_(std::move(script)) {
        catch_stop_signals();
    }
    ~HeadlessBackend() override { release_stop_signals(); }

    void step(Console& con) override {
        con.steps_idle_below = 0;
        if (stop_requested()) quit_program(con);
        // The title's line in the events, at the rate a window would show it.
        if (con.title_changes != con.title_shown.changes &&
            (!con.title_shown.ever || ++title_looks_ % title_look_every == 0))
            show_title_now(con);
        if (!script_ || script_->ended()) return;
        if (!script_->held_by_records(con.records_displayed)) {
            script_->run(con);
            return;
        }
        // Until the records it waits for are displayed, no step has anything to do.
        con.steps_idle_below = script_->records_awaited();
    }

    void wait(Console& con, const std::vector<int>& fds, int timeout_ms) override {
        if (stop_requested()) quit_program(con);
        show_title_now(con);
        bool keyboard = con.awaiting_line || con.awaiting_key;
        if (keyboard && con.keys.empty()) {
            ScriptHold hold = run_at_keyboard(con);
            if (!con.keys.empty()) return;
            if (hold != ScriptHold::seconds) exhausted(con);
            sleep(con, fds, limit(timeout_ms, script_->hold_ms()));
            return;
        }
        con.steps_idle_below = 0;
        const size_t unseen = con.keys_unseen;
        ScriptHold hold = script_ ? script_->run(con) : ScriptHold::ended;
        if (keyboard && !con.keys.empty()) return;
        // Keys for the player: it looks at them at the boundary after the wait, now.
        if (con.keys_unseen > unseen) return;
        sleep(con, fds, hold == ScriptHold::seconds ? limit(timeout_ms, script_->hold_ms()) : timeout_ms);
    }

    void keyboard_wait(Console& con) override {
        std::vector<int> fds;
        while (con.keys.empty()) {
            if (stop_requested()) quit_program(con);
            show_title_now(con);
            ScriptHold hold = run_at_keyboard(con);
            // A function key the script pressed at the prompt: F10 ends a live run at once.
            if (Program* p = live_program(con)) keys_while_waiting(*p);
            if (!con.keys.empty()) return;
            if (hold != ScriptHold::seconds) exhausted(con);
            // The receiver keeps talking while the script holds: keep its lines.
            fds.clear();
            serial_fds(con, fds);
            sleep(con, fds, script_->hold_ms());
            try {
                pump_serial(con);
            } catch (const ConsoleError&) {
                // The read that follows the prompt meets the same fault and reports it.
            }
        }
    }

    void beep(Console&) override {}
    void flush(Console&) override {}

private:
    ScriptHold run_at_keyboard(Console& con) {
        con.steps_idle_below = 0;
        return script_ ? script_->run(con) : ScriptHold::ended;
    }

    static int limit(int timeout_ms, int hold_ms) { return timeout_ms < 0 ? hold_ms : std::min(timeout_ms, hold_ms); }

    // Sleeps in poll; a stop signal wakes it through its pipe.
    void sleep(Console& con, const std::vector<int>& fds, int timeout_ms) {
        poll_readable(fds, timeout_ms);
        if (stop_requested()) quit_program(con);
    }

    [[noreturn]] void exhausted(Console& con) {
        const std::string& dir = con.options.snap_dir;
        if (write_snapshot(con.screen, dir, "exhausted"))
            std::fprintf(stderr, "gpsview: the script has run out while the program waits for the keyboard; "
                                 "the screen is in %s/exhausted.png and %s/exhausted.txt\n", dir.c_str(), dir.c_str());
        else
            std::fprintf(stderr, "gpsview: the script has run out while the program waits for the keyboard; "
                                 "cannot write %s/exhausted.png\n", dir.c_str());
        end_program(con, 3);
    }

    // Steps between two looks at the clock for a title change held back.
    static constexpr unsigned title_look_every = 64;
    std::unique_ptr<ScriptRunner> script_;
    unsigned title_looks_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(Console& con) {
    return std::make_unique<HeadlessBackend>(load_script(con));
}

}  // namespace gv
