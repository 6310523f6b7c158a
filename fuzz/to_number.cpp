// to_number with any text, and what the program does with its result next: rounding, the
// 16-bit store, printing. Where the text is a plain decimal number, the result must be the
// correctly rounded value (strtod), saturated at the largest single.
#include <cfloat>
#include <cmath>

#include "machine/numbers.h"
#include "fuzz/harness.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// [+-]?(digits[.digits]|.digits)([eE][+-]?digits)?, nothing else: what strtod reads the same way.
bool plain_decimal(const std::string& t) {
    size_t i = 0, n = t.size(), mantissa = 0;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    for (; i < n && digit(t[i]); ++i) ++mantissa;
    if (i < n && t[i] == '.')
        for (++i; i < n && digit(t[i]); ++i) ++mantissa;
    if (mantissa == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exponent = 0;
        for (; i < n && digit(t[i]); ++i) ++exponent;
        if (exponent == 0) return false;
    }
    return i == n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double v = gv::to_number(text);
    // Every result fits a single and is never NaN or a negative zero.
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) std::abort();
    if (v == 0 && std::signbit(v)) std::abort();
    if (plain_decimal(text)) {
        double want = std::strtod(text.c_str(), nullptr);
        if (want > FLT_MAX) want = FLT_MAX;
        if (want < -FLT_MAX) want = -FLT_MAX;
        if (v != want) std::abort();
    }
    const float single = static_cast<float>(v);
    const double r = gv::round_int(v);
    if (std::fabs(r - v) > 0.5) std::abort();
    const int16_t s = gv::sat16(v);
    if (gv::fits16(v) != (r >= -32768 && r <= 32767)) std::abort();
    if (gv::fits16(v) && s != r) std::abort();
    (void)gv::floor_int(v);
    const std::string shown = gv::number_text(single);
    if (shown.empty() || (shown[0] != ' ' && shown[0] != '-')) std::abort();
    // Printed and read back, a single keeps its seven digits.
    const double back = gv::to_number(shown);
    if (v != 0 && std::fabs(back - single) > std::fabs(single) * 1e-6) std::abort();
    return 0;
}
