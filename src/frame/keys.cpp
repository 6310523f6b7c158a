// Stub until its subsystem is built.
#include "frame/keys.h"

namespace gv {

void on_key(Program&, int, std::function<void(Program&)>) {}
void key_enable(Program&, int) {}
void key_disable(Program&, int) {}
void key_suspend(Program&, int) {}
void key_pressed(Program&, int) {}
void boundary(Program&) {}
void toggle_display_hold(Program&) {}
void toggle_distance_unit(Program&) {}
void exit_key(Program&) {}

}  // namespace gv
