// Serial speeds in bit/s and their termios codes: one table for every port the program opens.
#pragma once
#include <termios.h>

namespace gv {

// The termios code of a speed; B0 for a speed a port cannot be set to.
speed_t serial_speed_code(long baud);

}  // namespace gv
