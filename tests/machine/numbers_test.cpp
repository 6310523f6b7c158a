/*
 * Checks the conversions between text, doubles and 16-bit integers, mostly by running tables of
 * inputs through them and naming the input that fails. Text is read into a double first, then come
 * rounding and flooring, the limiting to 16 bits, and printing back to text. The float versions of
 * the 16-bit conversions have no table of expected results: they are compared with the double
 * path, so they rely on the tests of that path. Throughout, halves go to the even neighbour and a
 * result of zero carries no minus sign.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "machine/numbers.h"

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double inf_value = std::numeric_limits<double>::infinity();

struct TextCase {
    // A std::string rather than a char pointer, so that a text with a NUL inside keeps its full
    // length.
    std::string text;
    double expected;
};

// Blanks, tabs and line feeds are skipped even between digits, so "1 2" is 12. Reading stops at
// the first character that cannot continue the number, and what came before counts: "1.2.3" gives
// 1.2, and "1e+" gives 1 because an exponent without digits is ignored.
TEST(NumbersToNumber, ReadsDecimalTextAsTheOldBasicsDid) {
    const TextCase cases[] = {
        {"", 0},
        {"abc", 0},
        {"12", 12},
        {"1 2", 12},
        {" - 5", -5},
        {"\t3\n4", 34},
        {"+7", 7},
        {"-0", 0},
        {"0035", 35},
        {"291", 291},
        {"3.25", 3.25},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5},
        {".", 0},
        {"-", 0},
        {"1.2.3", 1.2},
        {"12-3", 12},
        {"+-5", 0},
        {"1e3", 1000},
        {"1E3", 1000},
        {"1D3", 1000},
        {"2d-2", 0.02},
        {"1.5E+2", 150},
        {"1 E - 2", 0.01},
        {"1e", 1},
        {"1e+", 1},
        {"E5", 0},
        {"1e5e3", 1e5},
        {"1e2-3", 100},
        {"12abc", 12},
        {"  -25", -25},
        {"N35", 0},
        {"0.1", 0.1},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {std::string("12\0" "34", 5), 12},
        {"12\xff" "34", 12},
        {"\r12", 0},  // a carriage return is not one of the skipped characters
    };
    for (const auto& c : cases) EXPECT_EQ(gv::to_number(c.text), c.expected) << '"' << c.text << '"';
}

// Needs signbit, since -0.0 == 0.0 and the table above would accept either. The last text becomes
// zero only by underflow, and its sign must go as well.
TEST(NumbersToNumber, NeverGivesANegativeZero) {
    EXPECT_FALSE(std::signbit(gv::to_number("-0")));
    EXPECT_FALSE(std::signbit(gv::to_number("-0.000")));
    EXPECT_FALSE(std::signbit(gv::to_number("-1e-400")));
}

TEST(NumbersToNumber, HugeValuesSaturateAtTheLargestSingle) {
    EXPECT_EQ(gv::to_number("1e39"), FLT_MAX);
    EXPECT_EQ(gv::to_number("-1e39"), -FLT_MAX);
    // The exponent is too long for a 64-bit integer, so it has to be limited while it is read, not
    // left to wrap round.
    EXPECT_EQ(gv::to_number("1e99999999999999999999"), FLT_MAX);
    // Below the limit the full double comes back, not the nearest single.
    EXPECT_EQ(gv::to_number("3e38"), 3e38);
    EXPECT_EQ(gv::to_number("1e-99999999999999999999"), 0);
    EXPECT_EQ(gv::to_number("0e99999999999"), 0);
}

TEST(NumbersToNumber, LongInputsAreReadWhole) {
    // A megabyte of digits: the value saturates, and the point far out still counts.
    std::string ones(1 << 20, '1');
    EXPECT_EQ(gv::to_number(ones), FLT_MAX);
    EXPECT_EQ(gv::to_number("." + std::string(1 << 20, '0') + "5"), 0);
    // The 5 stands at 1e-1001, too small for a double by itself; the exponent has to be combined
    // with the place of the digit before the range is judged.
    EXPECT_EQ(gv::to_number("0." + std::string(1000, '0') + "5e1001"), 5);
    EXPECT_EQ(gv::to_number(std::string(1 << 20, ' ') + "42"), 42);
    // Digits beyond those kept still round correctly: just above the halfway point between
    // 1 and the next double, as a long decimal tail.
    std::string above_half = "1.00000000000000011102230246251565404236316680908203125" + std::string(2000, '0') + "1";
    // The single 1 after two thousand zeros decides the rounding. Without it the text is an exact
    // tie, which goes to the even neighbour, 1.0.
    EXPECT_EQ(gv::to_number(above_half), std::nextafter(1.0, 2.0));
    std::string at_half = "1.00000000000000011102230246251565404236316680908203125" + std::string(2000, '0');
    EXPECT_EQ(gv::to_number(at_half), 1.0);
}

struct RoundCase {
    double x, rounded, floored;
};

// Adding 0.5 and flooring would fail on two of these: 0.49999999999999994 would become 1, and
// 4503599627370497, where doubles are 1 apart, would become the next even number.
TEST(NumbersRounding, HalvesGoToEvenAndFloorGoesDown) {
    const RoundCase cases[] = {
        {0, 0, 0},
        {0.5, 0, 0},
        {1.5, 2, 1},
        {2.5, 2, 2},
        {3.5, 4, 3},
        {-0.5, 0, -1},
        {-1.5, -2, -2},
        {-2.5, -2, -3},
        {-3.5, -4, -4},
        {2.4999999, 2, 2},
        {2.5000001, 3, 2},
        {-2.6, -3, -3},
        {0.49999999999999994, 0, 0},
        {32767.5, 32768, 32767},
        {4503599627370497.0, 4503599627370497.0, 4503599627370497.0},
        {1e300, 1e300, 1e300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gv::round_int(c.x), c.rounded) << c.x;
        EXPECT_EQ(gv::floor_int(c.x), c.floored) << c.x;
    }
    EXPECT_FALSE(std::signbit(gv::round_int(-0.4)));
}

TEST(NumbersRounding, NanAndInfinitiesPassThrough) {
    EXPECT_TRUE(std::isnan(gv::round_int(nan_value)));
    EXPECT_TRUE(std::isnan(gv::floor_int(nan_value)));
    EXPECT_EQ(gv::round_int(inf_value), inf_value);
    EXPECT_EQ(gv::round_int(-inf_value), -inf_value);
    EXPECT_EQ(gv::floor_int(-inf_value), -inf_value);
}

struct Sat16Case {
    double x;
    // The rounded value held to the range, with 0 for a NaN. Since rounding comes first, 32767.5
    // becomes 32768 and does not fit, while -32768.5 becomes -32768 and does.
    int16_t saturated;
    bool fits;
};

TEST(NumbersSat16, RoundsThenSaturates) {
    const Sat16Case cases[] = {
        {0, 0, true},
        {-25, -25, true},
        {2.5, 2, true},
        {32767, 32767, true},
        {32767.4, 32767, true},
        {32767.5, 32767, false},
        {32768, 32767, false},
        {99999, 32767, false},
        {-32768, -32768, true},
        {-32768.5, -32768, true},
        {-32768.6, -32768, false},
        {-1e300, -32768, false},
        {inf_value, 32767, false},
        {-inf_value, -32768, false},
        {nan_value, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gv::sat16(c.x), c.saturated) << c.x;
        EXPECT_EQ(gv::fits16(c.x), c.fits) << c.x;
    }
}

struct PrintCase {
    double x;
    std::string text;
};

TEST(NumbersFloor16, Round16AndFloor16AgreeWithTheDoubleWay) {
    // Covers both sides of each end of the range, both zeros, the infinities and a NaN, where a
    // direct float conversion could part from the double path.
    const float cases[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.999999f, -0.999999f, 23.99999f, 17.0f, -17.0f,
                           -17.25f, 32766.5f, 32767.0f, 32767.5f, 32768.0f, -32767.5f, -32768.0f, -32768.5f, -32769.0f,
                           1e30f, -1e30f, 1e-30f, -1e-30f, HUGE_VALF, -HUGE_VALF, std::nanf("")};
    for (float x : cases) {
        EXPECT_EQ(gv::floor16(x), gv::sat16(gv::floor_int(x))) << x;
        EXPECT_EQ(gv::round16(x), gv::sat16(x)) << x;
    }
    // Halves go to even, just below and above a half to the nearest.
    for (float x : {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 32765.5f, 32766.5f, -32766.5f, -32767.5f,
                    std::nextafter(0.5f, 0.0f), std::nextafter(0.5f, 1.0f), std::nextafter(-2.5f, 0.0f),
                    std::nextafter(-2.5f, -3.0f), 123.456f, -123.456f, 1e-7f, -1e-7f})
        EXPECT_EQ(gv::round16(x), gv::sat16(x)) << x;
}

TEST(NumbersNumberText, PrintsAsASingleIsPrinted) {
    // Seven significant digits are kept, and a blank holds the place of a plus sign. A value that
    // needs more places turns to an exponent: .0000001 still fits in seven decimals, 0.00000015
    // does not. The choice follows rounding, so 9999999.5 prints as 1E+07.
    const PrintCase cases[] = {
        {0, " 0"},
        {-0.0, " 0"},
        {12, " 12"},
        {-3, "-3"},
        {0.5, " .5"},
        {-0.5, "-.5"},
        {0.1f, " .1"},  // the single closest to 0.1 prints as .1
        {3.25, " 3.25"},
        {123.456, " 123.456"},
        {1234567, " 1234567"},
        {1234567.4, " 1234567"},
        {12345678, " 1.234568E+07"},
        {9999999.5, " 1E+07"},
        {10000000, " 1E+07"},
        {0.0000001, " .0000001"},
        {0.00000015, " 1.5E-07"},
        {0.01, " .01"},
        {-1e-20, "-1E-20"},
        {1e300, " 1E+300"},
        {2.0 / 3.0, " .6666667"},
        {nan_value, " nan"},
        {inf_value, " inf"},
        {-inf_value, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(gv::number_text(c.x), c.text) << c.x;
}

}  // namespace
