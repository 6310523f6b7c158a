// Function keys as events (F1..F10).
#pragma once
#include <functional>

#include "program/program.h"

namespace gv {

void on_key(Program& p, int n, std::function<void(Program&)> handler);
void key_enable(Program& p, int n);
void key_disable(Program& p, int n);
void key_suspend(Program& p, int n);
// A press of Fn from the console: pending when the key is enabled or suspended.
void key_pressed(Program& p, int n);
// A step boundary: lets the console run, then runs the handler of an enabled key with a
// pending press (lowest key number first), nested inside whatever is running.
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
    return !p.keys.maybe_pending;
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

// The small handlers.
void toggle_display_hold(Program& p);   // F1
void toggle_distance_unit(Program& p);  // F6
void exit_key(Program& p);              // F10

}  // namespace gv
