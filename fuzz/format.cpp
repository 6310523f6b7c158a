// format_fields with any format string and any values: the input is split into a format, a
// value count and the values, each a text or a number of any bit pattern (NaN, infinities,
// subnormals, the 16-bit and single ranges).
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "console/format.h"
#include "console/screen.h"
#include "fuzz/harness.h"

namespace {

gv::FormatValue take_value(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        return in.ConsumeRandomLengthString(64);
    case 1: {
        uint64_t bits = in.ConsumeIntegral<uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 2: {
        uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    case 3:
        return in.ConsumeIntegral<int16_t>();
    default:
        return in.ConsumeIntegralInRange<int>(-1000, 1000) / 8.0;
    }
}

using V = gv::FormatValue;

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
    FuzzedDataProvider in(data, size);
    const int count = in.ConsumeIntegralInRange<int>(0, 8);
    const int row = in.ConsumeIntegralInRange<int>(1, 25), col = in.ConsumeIntegralInRange<int>(1, 80);
    std::string fmt = in.ConsumeRandomLengthString(256);
    std::vector<V> values;
    for (int i = 0; i < count; ++i) values.push_back(take_value(in));
    std::string out = format_with(fmt, values);
    // What the screen is given is what format_fields made of it.
    static gv::Screen screen;
    gv::place_cursor(screen, row, col);
    gv::write_text(screen, out);
    return 0;
}
