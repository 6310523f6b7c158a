// Stub until its subsystem is built.
#include "console/numbers.h"

namespace gv {

double to_number(const std::string&) { return 0; }
double round_int(double x) { return x; }
double floor_int(double x) { return x; }
std::string number_text(double) { return {}; }
int16_t sat16(double) { return 0; }
bool fits16(double) { return true; }

}  // namespace gv
