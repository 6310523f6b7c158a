// format_fields with any format string and any values. The input is the format up to its
// first NUL, then up to eight values, each a type byte and its bytes:
//   't' text up to the next NUL     'n' decimal text up to the next NUL, as strtod reads it
//   'd' 8 bytes of a double          'f' 4 bytes of a single    'i' 2 bytes of a 16-bit value
// so that a value can be any bit pattern (NaN, infinities, subnormals) and a seed stays
// readable. Any other type byte ends the values.
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/format.h"
#include "machine/screen.h"
#include "fuzz/harness.h"

namespace {

using V = gv::FormatValue;

struct Input {
    const uint8_t* at;
    const uint8_t* end;
    std::string text_to_nul() {
        const uint8_t* stop = at;
        while (stop < end && *stop != 0) ++stop;
        std::string s(reinterpret_cast<const char*>(at), static_cast<size_t>(stop - at));
        at = stop < end ? stop + 1 : stop;
        return s;
    }
    bool bytes(void* out, size_t n) {
        if (static_cast<size_t>(end - at) < n) return false;
        std::memcpy(out, at, n);
        at += n;
        return true;
    }
};

// A text value only views its string, so the strings are kept here, one per value, for as
// long as the values are used.
bool take_value(Input& in, std::vector<V>& values, std::array<std::string, 8>& texts) {
    if (in.at >= in.end) return false;
    switch (*in.at++) {
    case 't':
        texts[values.size()] = in.text_to_nul();
        values.emplace_back(texts[values.size()]);
        return true;
    case 'n':
        values.emplace_back(std::strtod(in.text_to_nul().c_str(), nullptr));
        return true;
    case 'd': {
        double d;
        if (!in.bytes(&d, sizeof d)) return false;
        values.emplace_back(d);
        return true;
    }
    case 'f': {
        float f;
        if (!in.bytes(&f, sizeof f)) return false;
        values.emplace_back(f);
        return true;
    }
    case 'i': {
        int16_t i;
        if (!in.bytes(&i, sizeof i)) return false;
        values.emplace_back(i);
        return true;
    }
    default:
        return false;
    }
}

// format_fields takes its values as an initializer list, as every caller writes them.
std::string format_with(const std::string& fmt, const std::vector<V>& v) {
    switch (v.size()) {
    case 0: return gv::format_fields(fmt, {});
    case 1: return gv::format_fields(fmt, {v[0]});
    case 2: return gv::format_fields(fmt, {v[0], v[1]});
    case 3: return gv::format_fields(fmt, {v[0], v[1], v[2]});
    case 4: return gv::format_fields(fmt, {v[0], v[1], v[2], v[3]});
    case 5: return gv::format_fields(fmt, {v[0], v[1], v[2], v[3], v[4]});
    case 6: return gv::format_fields(fmt, {v[0], v[1], v[2], v[3], v[4], v[5]});
    case 7: return gv::format_fields(fmt, {v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
    default: return gv::format_fields(fmt, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, data + size};
    const std::string fmt = in.text_to_nul();
    std::vector<V> values;
    std::array<std::string, 8> texts;
    while (values.size() < 8 && take_value(in, values, texts)) {
    }
    const std::string out = format_with(fmt, values);
    // A format without fields takes no values; with fields, a literal-only format gives itself.
    if (values.empty() && out.size() > fmt.size()) std::abort();
    // Written on the screen at the top left and near the end of the last row, where it wraps
    // and scrolls.
    static gv::Screen screen;
    gv::place_cursor(screen, 1, 1);
    gv::write_text(screen, out);
    gv::place_cursor(screen, 25, 70);
    gv::write_formatted(screen, fmt, {V(1.5), V("x")});
    return 0;
}
