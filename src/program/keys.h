// Function keys as events (F1..F10).
#pragma once
#include <algorithm>
#include <cmath>
#include <functional>

#include "program/program.h"

namespace gv {

void on_key(Program& p, int n, std::function<void(Program&)> handler);
void key_disable(Program& p, int n);
// A press of Fn from the console: pending when the key is enabled or suspended.
void key_pressed(Program& p, int n);
// The presses the console holds, in order, as key_pressed takes them.
void take_function_presses(Program& p);
// A press counts with the mode its key had when it was pressed: the presses the console holds
// are taken before any mode changes. Inline: every record's turn suspends and enables a dozen
// keys, nearly always with no press held.
inline void key_enable(Program& p, int n) {
    if (!p.con.function_presses.empty()) take_function_presses(p);
    if (n >= 1 && n <= 10) p.keys.mode[n] = KeyMode::enabled;
}
inline void key_suspend(Program& p, int n) {
    if (!p.con.function_presses.empty()) take_function_presses(p);
    if (n >= 1 && n <= 10) p.keys.mode[n] = KeyMode::suspended;
}
// A step boundary: lets the console run, lets the player look at the keys typed meanwhile,
// then runs the handler of an enabled key with a pending press (lowest key number first),
// nested inside whatever is running.
void boundary_now(Program& p);
// A record turn passes some twenty boundaries, nearly all with nothing to do: that is found
// out here, without a call.
// True while no boundary can do anything: the console has no step to take before more records
// are displayed, and no key is pending. Within a step that sees it, until the turn ends, the
// program's own drawing is all that happens (a stop signal is taken at the next boundary that
// still looks).
inline bool boundaries_quiet(const Program& p) {
    const Console& con = p.con;
    if (!(con.records_displayed < con.steps_idle_below) || stop_signalled) return false;
    return !p.keys.maybe_pending && con.function_presses.empty();
}

// Every boundary of the program's own steps is counted, so that a replay can do a key again
// at the same one (the player's seek).
inline void boundary(Program& p) {
    if (++p.player.steps >= p.player.due_step) replay_played_keys(p);
    if (!boundaries_quiet(p)) boundary_now(p);
}

// A boundary inside a wait whose length is a matter of time (pacing, pause): not counted.
inline void wait_boundary(Program& p) {
    if (!boundaries_quiet(p)) boundary_now(p);
}

// A paced replay's wait for its next record: it goes on while the record is not due yet or the
// player is paused, until a seek is asked for; it sleeps this many milliseconds at a time.
inline bool replay_waits(const Program& p, double now_s, double due_s) {
    return (now_s < due_s || p.player.paused) && p.player.seek.kind == SeekAsked::none;
}
inline int replay_wait_ms(const Program& p, double now_s, double due_s) {
    return p.player.paused ? 250 : static_cast<int>(std::clamp(std::ceil((due_s - now_s) * 1000.0), 1.0, 1000.0));
}

// The small handlers.
void toggle_display_hold(Program& p);   // F1
void toggle_distance_unit(Program& p);  // F6
void exit_key(Program& p);              // F10

}  // namespace gv
