// The program frame: start-up, set-up and main loop, and exit.
#pragma once
#include "program/program.h"
#include "program/recovery.h"

namespace gv {

// Start-up (startup.cpp).
void set_starting_values(Program& p);     // the starting values in their order, GPS and ASP
void startup(Program& p);                 // the prompts, then setup_and_run; never returns
void preset_menu(Program& p);

// The receiver's device at start-up (devices.cpp).
void note_missing_devices(Program& p);                 // a named device not there, said on row 24
void find_auto_receiver(Program& p, int16_t mode);     // the port of mode "auto": the receiver found

// Set-up and main loop (setup.cpp).
constexpr const char* title_banner = "gpsview " GPSVIEW_VERSION " - GPS receiver display and logger";
void draw_fixed_screen(Program& p);
// resumed: p is at the end of a record's display (a checkpoint's), set up already.
[[noreturn]] void setup_and_run(Program& p, bool ask_scale, bool resumed = false);
void ask_plot_scale(Program& p);          // the start-up plot-scale prompt

// --night auto (night.cpp): the night picture from the end of civil twilight at the current
// record's fix to its start, switched as the sun crosses; Ctrl-N in between holds until then.
void follow_the_sun(Program& p);

// main() without the process around it: parses the options, runs, returns the exit status.
int run_program(int argc, char** argv);

}  // namespace gv
