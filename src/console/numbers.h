// Numbers as the program reads and rounds them.
#pragma once
#include <cstdint>
#include <string>

namespace gv {

// Decimal text to number: blanks, tabs and line feeds are skipped wherever they stand,
// it stops at the first character that cannot continue a number, "" gives 0.
double to_number(const std::string& text);
// Nearest integer, halves to even (kept as a double so that nothing overflows here).
double round_int(double x);
// Largest integer not above x.
double floor_int(double x);
// Blank or "-", then the digits, as numbers are printed.
std::string number_text(double x);
// A value into a 16-bit variable: saturated to -32768..32767, NaN gives 0.
int16_t sat16(double x);
// True when x, once rounded, fits a 16-bit variable.
bool fits16(double x);

}  // namespace gv
