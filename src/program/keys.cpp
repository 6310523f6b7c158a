// Function keys as events. A press only marks its key pending; the handler runs at the
// next step boundary, nested inside whatever handler is running there.
#include "program/keys.h"

namespace gv {

static bool valid_key(int n) { return n >= 1 && n <= 10; }

void on_key(Program& p, int n, std::function<void(Program&)> handler) {
    if (valid_key(n)) p.keys.handler[n] = std::move(handler);
}

void key_disable(Program& p, int n) {
    if (!valid_key(n)) return;
    take_function_presses(p);
    p.keys.mode[n] = KeyMode::disabled;
    p.keys.pending[n] = false;
}

void key_pressed(Program& p, int n) {
    if (!valid_key(n) || !p.keys.handler[n]) return;
    // Several presses while the key waits count as one.
    if (p.keys.mode[n] != KeyMode::disabled) p.keys.pending[n] = p.keys.maybe_pending = true;
}

void take_function_presses(Program& p) {
    std::vector<int>& presses = p.con.function_presses;
    if (presses.empty()) return;
    for (int n : presses) key_pressed(p, n);
    presses.clear();
}

void boundary_now(Program& p) {
    console_step(p.con);
    take_function_presses(p);
    if (keys_to_look_at(p.con)) look_at_keys(p);
    KeyState& k = p.keys;
    if (k.in_recovery) return;
    // Nearly every boundary has no key waiting: one look at all of them first.
    bool any = false;
    for (bool b : k.pending) any |= b;
    k.maybe_pending = any;
    if (!any) return;
    // Lowest key number first when several are due at once; one handler per boundary, so that
    // the program's own step between two boundaries always makes progress.
    for (int n = 1; n <= 10; ++n) {
        if (!k.pending[n] || k.mode[n] != KeyMode::enabled || k.running[n]) continue;
        k.pending[n] = false;
        k.mode[n] = KeyMode::suspended;
        k.running[n] = true;
        struct Done {
            KeyState& k;
            int n;
            ~Done() { k.running[n] = false; }
        } done{k, n};
        k.handler[n](p);
        // A handler that left its key suspended gets it back enabled; one that disabled it
        // keeps it disabled.
        if (k.mode[n] == KeyMode::suspended) k.mode[n] = KeyMode::enabled;
        return;
    }
}

void toggle_display_hold(Program& p) { p.fix.display_hold = p.fix.display_hold == 0 ? 1 : 0; }

void toggle_distance_unit(Program& p) {
    // Set, not divided, so that two presses give kilometres back exactly.
    p.fix.distance_unit_factor = p.fix.distance_unit_factor == 1.0f ? 0.539957f : 1.0f;
}

void exit_key(Program& p) {
    for (int n : {1, 3, 10, 8, 5}) key_disable(p, n);
    close_all(p.con);
    end_program(p.con, 0);
}

}  // namespace gv
