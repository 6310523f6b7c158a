// A short note on row 24 ("No link device on /dev/ttyS1: beacons off"): what it covers is
// kept and put back when the note goes, so the screen is as it was.
#pragma once
#include <string>

#include "program/program.h"

namespace gv {

// seconds: how long it stays, on the console's clock; 0 until clear_note. A new note replaces the one shown.
void show_note(Program& p, const std::string& text, double seconds);
void clear_note(Program& p);
void clear_note_when_due(Program& p);

}  // namespace gv
