// Numbers as the program reads and rounds them.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

namespace gv {

// Decimal text to number: blanks, tabs and line feeds are skipped wherever they stand,
// it stops at the first character that cannot continue a number, "" gives 0.
// An exponent may be written with E or D; magnitudes beyond the largest single saturate
// at +-3.4028235e38, so every result can be stored in a single.
double to_number(const std::string& text);
// Nearest integer, halves to even (kept as a double so that nothing overflows here). The
// rounding is done by hand, so it does not depend on the processor's rounding mode. Inline:
// the record turn rounds some forty values.
inline double round_int(double x) {
    if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52 on, inf, NaN: already whole
    int64_t w = static_cast<int64_t>(x);
    if (static_cast<double>(w) > x) --w;  // towards minus infinity
    double whole = static_cast<double>(w);
    const double rest = x - whole;
    if (rest > 0.5 || (rest == 0.5 && (w & 1) != 0)) whole += 1;
    return whole == 0 ? 0.0 : whole;
}
// Largest integer not above x.
inline double floor_int(double x) {
    if (!(std::fabs(x) < 4503599627370496.0) || x == 0) return x;  // keeps -0, inf and NaN
    int64_t w = static_cast<int64_t>(x);
    if (static_cast<double>(w) > x) --w;
    return static_cast<double>(w);
}
// Blank or "-", then the digits, as numbers are printed.
// Seven significant digits at most, no trailing zeros, " .5" for a half, " 1E+07" where
// seven digit positions cannot hold the value; " nan", " inf", "-inf".
std::string number_text(double x);
// A value into a 16-bit variable: saturated to -32768..32767, NaN gives 0.
// Rounded first, halves to even, as every store into a 16-bit variable.
inline int16_t sat16(double x) {
    if (std::isnan(x)) return 0;
    double r = round_int(x);
    if (r <= -32768) return -32768;
    if (r >= 32767) return 32767;
    return static_cast<int16_t>(r);
}
// sat16(floor_int(x)) for a single, without the double arithmetic where x is well inside the
// 16-bit range (the locator takes six of these on every record).
inline int16_t floor16(float x) {
    if (!(x > -32768.0f && x < 32767.0f)) return sat16(floor_int(x));
    int32_t w = static_cast<int32_t>(x);
    if (static_cast<float>(w) > x) --w;
    return static_cast<int16_t>(w);
}
// sat16(x) for a single, the same way round without the double arithmetic where x is well
// inside the range (the fraction of such a single is exact in single precision).
inline int16_t round16(float x) {
    if (!(x > -32768.0f && x < 32767.0f)) return sat16(x);
    int32_t w = static_cast<int32_t>(x);
    if (static_cast<float>(w) > x) --w;
    const float rest = x - static_cast<float>(w);
    if (rest > 0.5f || (rest == 0.5f && (w & 1) != 0)) ++w;
    return static_cast<int16_t>(w);
}
// True when x, once rounded, fits a 16-bit variable.
inline bool fits16(double x) {
    if (std::isnan(x)) return false;
    double r = round_int(x);
    return r >= -32768 && r <= 32767;
}

}  // namespace gv
