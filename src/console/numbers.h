// Numbers as the program reads and rounds them.
#pragma once
#include <cstdint>
#include <string>

namespace gv {

// Decimal text to number: blanks, tabs and line feeds are skipped wherever they stand,
// it stops at the first character that cannot continue a number, "" gives 0.
// An exponent may be written with E or D; magnitudes beyond the largest single saturate
// at +-3.4028235e38, so every result can be stored in a single.
double to_number(const std::string& text);
// Nearest integer, halves to even (kept as a double so that nothing overflows here).
double round_int(double x);
// Largest integer not above x.
double floor_int(double x);
// Blank or "-", then the digits, as numbers are printed.
// Seven significant digits at most, no trailing zeros, " .5" for a half, " 1E+07" where
// seven digit positions cannot hold the value; " nan", " inf", "-inf".
std::string number_text(double x);
// A value into a 16-bit variable: saturated to -32768..32767, NaN gives 0.
// Rounded first, halves to even, as every store into a 16-bit variable.
int16_t sat16(double x);
// True when x, once rounded, fits a 16-bit variable.
bool fits16(double x);

}  // namespace gv
