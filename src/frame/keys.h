// Function keys as events (F1..F10).
#pragma once
#include <functional>

#include "frame/program.h"

namespace gv {

void on_key(Program& p, int n, std::function<void(Program&)> handler);
void key_enable(Program& p, int n);
void key_disable(Program& p, int n);
void key_suspend(Program& p, int n);
// A press of Fn from the console: pending when the key is enabled or suspended.
void key_pressed(Program& p, int n);
// A step boundary: lets the console run, then runs the handler of an enabled key with a
// pending press (lowest key number first), nested inside whatever is running.
void boundary(Program& p);

// The small handlers.
void toggle_display_hold(Program& p);   // F1
void toggle_distance_unit(Program& p);  // F6
void exit_key(Program& p);              // F10

}  // namespace gv
