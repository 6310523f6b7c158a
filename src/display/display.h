// Fix decoding and status display: the record turn, the time line, the locator, the indicators.
#pragma once
#include "program/program.h"

namespace gv {

void display_record(Program& p);          // the whole turn of one record
void measure_pause(Program& p, float start_s);
void show_time_line(Program& p);
void show_grid_locator(Program& p);
void show_heading_needle(Program& p);
void show_speed_bar(Program& p);
void show_height_marker(Program& p);

}  // namespace gv
