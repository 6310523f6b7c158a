// The program a console serves, for the host's loops that act when a wait wakes.
#pragma once
#include "program/program.h"

namespace gv {

// The program of a live run (its waits started), or nullptr: a replay or a test without one.
inline Program* live_program(Console& con) {
    return con.program && con.program->live.waits ? con.program : nullptr;
}

}  // namespace gv
