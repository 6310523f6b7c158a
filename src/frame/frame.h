// The program frame: start-up, set-up and main loop, error recovery and exit.
#pragma once
#include "frame/program.h"

namespace gv {

// Start-up (startup.cpp).
void set_starting_values(Program& p);     // the starting values in their order, GPS and ASP
void startup(Program& p);                 // the prompts, then setup_and_run; never returns
void preset_menu(Program& p);

// Set-up and main loop (setup.cpp).
constexpr const char* title_banner = "gpsview " GPSVIEW_VERSION " - GPS receiver display and logger";
void draw_fixed_screen(Program& p);
[[noreturn]] void setup_and_run(Program& p, bool ask_scale);
void ask_plot_scale(Program& p);          // the start-up plot-scale prompt

// Error recovery (recovery.cpp). Places the recovery tells apart.
enum class ErrorPlace { other, waypoint_open, waypoint_read, replay_open, serial_read, log_write };
// Thrown to start the set-up sequence again without the scale prompt.
struct RestartSetup {};
void on_error(Program& p, bool install);
// Handles err at place. Returns when the failed read should run again (codes 57 and 69 while
// reading the receiver) or be skipped (waypoint places); otherwise ends the program or throws
// RestartSetup.
void recover(Program& p, const ConsoleError& err, ErrorPlace place);
// The default report: the error and where it happened, then the program ends with status 1.
[[noreturn]] void default_error_report(Program& p, const ConsoleError& err, const char* where);

// main() without the process around it: parses the options, runs, returns the exit status.
int run_program(int argc, char** argv);

}  // namespace gv
