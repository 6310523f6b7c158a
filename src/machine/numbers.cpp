// Numbers as the program reads, rounds and prints them.
#include "machine/numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace gv {

namespace {

bool skipped(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool exponent_mark(unsigned char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// strtod rounds correctly as long as it sees enough digits; beyond this many significant
// digits the rest can only matter as "something non-zero follows", which one sticky digit
// says. Keeping the text this short keeps a megabyte of digits linear.
constexpr size_t kept_digits = 800;
// Exponents beyond this are far outside every range; clamping keeps the sums in int64.
constexpr int64_t exponent_limit = 1000000;

// Powers of ten that a double holds exactly.
constexpr double exact_tens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The record fields are short plain numbers ("  123", "05", "291"). With at most 15
// significant digits and a power of ten up to 22 both the digits and the power are exact
// doubles, so one multiplication or division rounds exactly as strtod does; every other text
// (more digits, an exponent, far powers) takes the long way. Returns false for those.
bool short_number(const std::string& text, double& out) {
    bool negative = false, any_sign = false, any_mantissa = false, point = false;
    uint64_t mantissa = 0;
    int significant = 0;
    int scale = 0;
    for (unsigned char c : text) {
        if (skipped(c)) continue;
        if ((c == '+' || c == '-') && !any_sign && !any_mantissa) {
            any_sign = true;
            negative = c == '-';
        } else if (digit(c)) {
            any_mantissa = true;
            if (significant == 0 && c == '0') {
                if (point) --scale;
            } else {
                if (++significant > 15) return false;
                mantissa = mantissa * 10 + (c - '0');
                if (point) --scale;
            }
        } else if (c == '.' && !point) {
            any_mantissa = true;
            point = true;
        } else if (exponent_mark(c)) {
            return false;
        } else {
            break;
        }
    }
    if (significant == 0) {
        out = 0;
        return true;
    }
    if (scale < -22) return false;
    const double value = static_cast<double>(mantissa) / exact_tens[-scale];
    out = negative ? -value : value;
    return true;
}

double long_number(const std::string& text);

}  // namespace

double to_number(const std::string& text) {
    double value;
    if (short_number(text, value)) return value;
    return long_number(text);
}

namespace {

double long_number(const std::string& text) {
    bool negative = false, any_sign = false, any_mantissa = false, point = false;
    bool in_exponent = false, exponent_negative = false, exponent_sign_allowed = false;
    std::string digits;        // significant digits, leading zeros dropped
    bool dropped_nonzero = false;
    int64_t scale = 0;         // power of ten to apply to the digits for the point and drops
    int64_t exponent = 0;

    for (unsigned char c : text) {
        if (skipped(c)) continue;
        if (in_exponent) {
            if (exponent_sign_allowed && (c == '+' || c == '-')) {
                exponent_negative = c == '-';
                exponent_sign_allowed = false;
            } else if (digit(c)) {
                exponent_sign_allowed = false;
                if (exponent < exponent_limit) exponent = exponent * 10 + (c - '0');
            } else {
                break;
            }
        } else if ((c == '+' || c == '-') && !any_sign && !any_mantissa) {
            any_sign = true;
            negative = c == '-';
        } else if (digit(c)) {
            any_mantissa = true;
            if (digits.empty() && c == '0') {
                if (point) --scale;
            } else if (digits.size() < kept_digits) {
                digits += static_cast<char>(c);
                if (point) --scale;
            } else {
                if (c != '0') dropped_nonzero = true;
                if (!point) ++scale;
            }
        } else if (c == '.' && !point) {
            any_mantissa = true;
            point = true;
        } else if (exponent_mark(c)) {
            in_exponent = true;
            exponent_sign_allowed = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return 0;
    if (dropped_nonzero) {
        digits += '1';
        --scale;
    }
    int64_t power = (exponent_negative ? -exponent : exponent) + scale;
    if (power > exponent_limit) power = exponent_limit;
    if (power < -exponent_limit) power = -exponent_limit;
    std::string canonical = digits + "e" + std::to_string(power);
    double value = std::strtod(canonical.c_str(), nullptr);
    if (value == 0) return 0;  // an underflow is no reason for a negative zero
    // Results are stored in single-precision variables all over the program; saturating at
    // the largest single keeps every such store defined.
    if (!(value <= FLT_MAX)) value = FLT_MAX;
    return negative ? -value : value;
}

}  // namespace

// Both by hand: without SSE4.1 the compiler calls the library's floor, and these run for
// every value stored in a 16-bit variable. Below 2^52 a double converts to a 64-bit integer
// exactly (towards zero), and the difference to that whole number is exact.


// Printed as a single-precision number is printed: at most seven significant digits, no
// trailing zeros, no point for a whole number, and plain digits whenever seven digit
// positions hold the value (so 1234567 and .0000001, but 1E+07 and 1.5E-07).
std::string number_text(double x) {
    if (std::isnan(x)) return " nan";
    if (std::isinf(x)) return x > 0 ? " inf" : "-inf";
    std::string sign = x < 0 ? "-" : " ";
    if (x == 0) return " 0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", std::fabs(x));
    std::string text = buf;  // d.dddddde+XX
    size_t e_at = text.find('e');
    int exp10 = std::atoi(text.c_str() + e_at + 1);
    std::string digits = text.substr(0, 1) + text.substr(2, e_at - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int count = static_cast<int>(digits.size());

    if (exp10 >= 0 && exp10 < 7) {
        if (count <= exp10 + 1) return sign + digits + std::string(exp10 + 1 - count, '0');
        return sign + digits.substr(0, exp10 + 1) + "." + digits.substr(exp10 + 1);
    }
    if (exp10 < 0 && -exp10 - 1 + count <= 7) return sign + "." + std::string(-exp10 - 1, '0') + digits;

    std::string mantissa = digits.substr(0, 1);
    if (count > 1) mantissa += "." + digits.substr(1);
    char exp_text[16];
    std::snprintf(exp_text, sizeof exp_text, "E%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    return sign + mantissa + exp_text;
}



}  // namespace gv
