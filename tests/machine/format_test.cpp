#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "machine/format.h"
#include "machine/screen.h"
#include "program/program.h"

namespace {

using gv::FormatValue;
using Values = std::vector<FormatValue>;

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double inf_value = std::numeric_limits<double>::infinity();

// format_fields takes an initializer_list; the table keeps vectors, so hand them over
// through a call with up to eight values.
template <class... Cache>
std::string format_with(const std::string& fmt, const Values& v, Cache&... cache) {
    auto at = [&](size_t i) { return v[i]; };
    switch (v.size()) {
    case 0: return gv::format_fields(cache..., fmt, {});
    case 1: return gv::format_fields(cache..., fmt, {at(0)});
    case 2: return gv::format_fields(cache..., fmt, {at(0), at(1)});
    case 3: return gv::format_fields(cache..., fmt, {at(0), at(1), at(2)});
    case 4: return gv::format_fields(cache..., fmt, {at(0), at(1), at(2), at(3)});
    case 5: return gv::format_fields(cache..., fmt, {at(0), at(1), at(2), at(3), at(4)});
    case 8: return gv::format_fields(cache..., fmt, {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)});
    }
    ADD_FAILURE() << "no call for " << v.size() << " values";
    return {};
}

// Every case twice through one cache (the second time its layout is found, not cut) and once
// without: all three give the same text.
std::string format(const std::string& fmt, const Values& v) {
    gv::FormatCachePtr cache = gv::make_format_cache();
    const std::string plain = format_with(fmt, v);
    EXPECT_EQ(format_with(fmt, v, *cache), plain) << "format \"" << fmt << "\" through a new cache";
    EXPECT_EQ(format_with(fmt, v, *cache), plain) << "format \"" << fmt << "\" found in the cache";
    return plain;
}

struct FormatCase {
    std::string fmt;
    Values values;
    std::string expected;
};

void check(const std::vector<FormatCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(format(c.fmt, c.values), c.expected) << "format \"" << c.fmt << '"';
}

// The table keeps its values beyond the call, so its texts are literals, which outlive it.
FormatValue t(const char* s) { return std::string_view(s); }

TEST(FormatFields, EveryFormatTheProgramUses) {
    check({
        {"\\      \\ \\      \\ \\      \\ \\      \\", {t("F1:Pre"), t("F2:Com"), t("F3:Sca"), t("F4:Rec")},
         "F1:Pre   F2:Com   F3:Sca   F4:Rec  "},
        {"\\      \\ \\      \\", {t("F9:Way"), t("F10:EndXYZ")}, "F9:Way   F10:EndX"},
        {"DATE..TIME=##/##/## (", {95.0, 3.0, 7.0}, "DATE..TIME=95/ 3/ 7 ("},
        {"DATE..TIME=##/##/## (", {0.0, 12.0, 31.0}, "DATE..TIME= 0/12/31 ("},
        {":\\\\", {t("05")}, ":05"},
        {":\\\\", {t("7")}, ":7 "},
        {":\\\\", {t("")}, ":  "},
        {"Position=!##:##:##.#  !###:##:##.#", {t("N"), 35.0, 39.0, 5.0, t("E"), 139.0, 45.0, 12.3},
         "Position=N35:39: 5.0  E139:45:12.3"},
        {"Position=!##:##:##.#  !###:##:##.#", {t("n"), 0.0, 0.0, 0.0, t(""), 0.0, 0.0, 0.0},
         "Position=n 0: 0: 0.0     0: 0: 0.0"},
        {"Position=!##:##:##.#  !###:##:##.#", {t("N"), 51.0, 17.0, 59.96, t("W"), 0.0, 8.0, 0.04},
         "Position=N51:17:60.0  W  0: 8: 0.0"},
        {"\\   \\", {t("  -25")}, "  -25"},
        {"\\   \\", {t("12")}, "12   "},
        {"\\   \\", {t("1234567")}, "12345"},
        {"###", {54.0}, " 54"},
        {"###", {0.0}, "  0"},
        {"###", {-5.0}, " -5"},
        {"###", {999.0}, "999"},
        {"###", {1000.0}, "%1000"},
        {"###", {1234.0}, "%1234"},
        {"###", {-99.0}, "-99"},
        {"###", {-100.0}, "%-100"},
        {"Angle=\\ \\", {t("270")}, "Angle=270"},
        {"Angle=\\ \\", {t("5")}, "Angle=5  "},
        {"Sat.=!-!", {t("4"), t("B")}, "Sat.=4-B"},
        {"Sat.=!-!", {t(""), t("")}, "Sat.= - "},
        {"Cal.=\\    \\", {t("WGS-84")}, "Cal.=WGS-84"},
        {"Cal.=\\    \\", {t("TOKYO ")}, "Cal.=TOKYO "},
        {"###.##km/gr", {1.0}, "  1.00km/gr"},
        {"###.##km/gr", {0.5}, "  0.50km/gr"},
        {"###.##km/gr", {100.0}, "100.00km/gr"},
        {"GL=\\    \\", {t("IO91wh")}, "GL=IO91wh"},
        {"SV###", {4.0}, "SV  4"},
        {"SV###", {32.0}, "SV 32"},
        {"EV####", {90.0}, "EV  90"},
        {"EV####", {-10.0}, "EV -10"},
        {"DR####", {-180.0}, "DR-180"},
        {"A:\\    \\ B:\\    \\ C:\\    \\ D:\\    \\ E:\\    \\", {t("HOME"), t("OFFICE1"), t(""), t("X"), t("CAMP  ")},
         "A:HOME   B:OFFICE C:       D:X      E:CAMP  "},
        {"F:\\    \\ G:\\    \\ H:\\    \\ I:\\    \\ J:\\    \\", {t("a"), t("b"), t("c"), t("d"), t("e")},
         "F:a      G:b      H:c      I:d      J:e     "},
        {"   \\         \\", {t("LIGHTHOUSE-7")}, "   LIGHTHOUSE-"},
        {"   \\         \\", {t("PIER")}, "   PIER       "},
        {" ###.## km", {12.345}, "  12.35 km"},  // 12.345 is a little above the tie in binary
        {" ###.## km", {0.004}, "   0.00 km"},
        {" ###.## km", {0.005}, "   0.01 km"},  // 0.005 is a little above the tie in binary
        {" ###.## km", {999.994}, " 999.99 km"},
        {" ###.## km", {999.995}, " %1000.00 km"},
        {" ###.## km", {1234.5}, " %1234.50 km"},
        {"Direction= ###", {359.0}, "Direction= 359"},
        {"Direction= ###", {-45.0}, "Direction= -45"},
    });
}

TEST(FormatFields, NumericFieldRules) {
    check({
        // Rounding to the decimals; halfway cases round the exact binary value, so exact ties
        // go to the even digit.
        {"##", {2.5}, " 2"},
        {"##", {3.5}, " 4"},
        {"##", {-2.5}, "-2"},
        {"#.##", {0.125}, "0.12"},
        {"#.##", {0.375}, "0.38"},
        {"##.#", {9.96}, "10.0"},
        {"#", {9.6}, "%10"},
        {"##", {99.6}, "%100"},
        {"##", {100.0}, "%100"},
        // The zero before the point only where a position is free.
        {"###.##", {0.5}, "  0.50"},
        {".##", {0.5}, ".50"},
        {".##", {0.0}, ".00"},
        {"#.##", {0.5}, "0.50"},
        {"#.##", {-0.5}, "-.50"},
        {"##.##", {-0.5}, "-0.50"},
        {".##", {-0.5}, "%-.50"},
        {".##", {1.5}, "%1.50"},
        {"#", {0.0}, "0"},
        // The sign takes one of the digit positions; zero after rounding has none.
        {"#", {-1.0}, "%-1"},
        {"##", {-9.0}, "-9"},
        {"###.##", {-0.004}, "  0.00"},
        {"###", {-0.4}, "  0"},
        {"###", {-0.6}, " -1"},
        {"###", {-1e-300}, "  0"},
        // Long runs and big values are never cut.
        {"########.####", {1234.5678}, "    1234.5678"},
        {"##", {1e20}, "%100000000000000000000"},
        // A text where a number belongs counts as 0.
        {"###", {t("12")}, "  0"},
        {"##.#", {t("abc")}, " 0.0"},
        // Not a number: the overflow mark and a word, in the field's width when it fits.
        {"###", {nan_value}, "%nan"},
        {"######", {nan_value}, "  %nan"},
        {"###.##", {inf_value}, "  %inf"},
        {"###.##", {-inf_value}, " %-inf"},
        {"#", {nan_value}, "%nan"},
    });
}

TEST(FormatFields, TextAndFirstCharacterFields) {
    check({
        {"!", {t("")}, " "},
        {"!", {t("North")}, "N"},
        {"\\\\", {t("abc")}, "ab"},
        {"\\\\", {t("")}, "  "},
        {"[\\  \\]", {t("xy")}, "[xy  ]"},
        {"[\\  \\]", {t("uvwxyz")}, "[uvwx]"},
        {"\\ \\", {t("a\0b")}, "a  "},  // a C string ends at its NUL
        // A number where a text belongs is shown as it is printed.
        {"\\   \\", {12.0}, " 12  "},
        {"\\   \\", {-0.5}, "-.5  "},
        {"!", {7.0}, " "},
        {"!", {-7.0}, "-"},
    });
    EXPECT_EQ(gv::format_fields("<\\ \\>", {std::string("a\0b", 3)}), std::string("<a\0b>", 5));
}

TEST(FormatFields, LiteralsThatLookLikeFields) {
    check({
        // A backslash without its closing partner after blanks only is a literal.
        {"a\\b", {}, "a\\b"},
        {"\\ x\\ #", {5.0}, "\\ x\\ 5"},
        {"x\\  ", {}, "x\\  "},
        {"\\", {}, "\\"},
        // A point not followed by "#" is a literal; one followed by "#" opens a field.
        {"..", {}, ".."},
        {"###.", {7.25}, "  7."},
        {"#.x", {3.0}, "3.x"},
        {"a.#b", {0.25}, "a.2b"},  // .25 rounds to the even .2
        {"E=-:/()", {}, "E=-:/()"},
        {"", {}, ""},
        {"", {5.0}, ""},
        {"no fields", {1.0, 2.0}, "no fields"},
    });
}

TEST(FormatFields, ValueCountDiffersFromFieldCount) {
    check({
        // Too few values: the output stops at the first field left without one.
        {"A=## B=## C", {1.0}, "A= 1 B="},
        {"A=## B=## C", {}, "A="},
        {"Sat.=!-!", {t("4")}, "Sat.=4-"},
        // Too many: the format starts again from its beginning for the rest.
        {"SV###", {1.0, 2.0, 3.0}, "SV  1SV  2SV  3"},
        {"<##>", {1.0, 2.0, 3.0}, "< 1>< 2>< 3>"},
        {"A=## B=##;", {1.0, 2.0, 3.0}, "A= 1 B= 2;A= 3 B="},
    });
}

// A format is cut once and its last text kept, so the same format called again with other
// values must show exactly what a first call would: shorter texts leave no characters of the
// longer ones behind, an overflow and the next value that fits again, a change in the count.
TEST(FormatFields, RepeatedCallsShowOnlyTheirOwnValues) {
    const std::string fmt = "N=## T=\\  \\ !";
    const std::vector<FormatCase> calls = {
        {fmt, {1.0, t("ab"), t("x")}, "N= 1 T=ab   x"},
        {fmt, {1.0, t("ab"), t("x")}, "N= 1 T=ab   x"},
        {fmt, {12.0, t("ab"), t("x")}, "N=12 T=ab   x"},
        {fmt, {12.0, t("abcd"), t("x")}, "N=12 T=abcd x"},
        {fmt, {12.0, t("a"), t("y")}, "N=12 T=a    y"},
        {fmt, {5.0}, "N= 5 T="},
        {fmt, {5.0, t("a"), t("y")}, "N= 5 T=a    y"},
        {fmt, {123.0, t("a"), t("y")}, "N=%123 T=a    y"},
        {fmt, {-5.0, t("a"), t("y")}, "N=-5 T=a    y"},
        {fmt, {1.0, 2.0, t("z"), 4.0}, "N= 1 T= 2   zN= 4 T="},
        {fmt, {1.0, t("LIGHTHOUSE-SEVEN"), t("x")}, "N= 1 T=LIGH x"},
        {fmt, {1.0, t("LIGHTHOUSE-SIX!!"), t("x")}, "N= 1 T=LIGH x"},
        {fmt, {1.0, t("ab"), t("x")}, "N= 1 T=ab   x"},
        {fmt, {-0.0, t(""), t("")}, "N= 0 T=      "},
        {fmt, {t("12"), -7.0, 7.0}, "N= 0 T=-7    "},
        {fmt, {12.0, -7.0, 7.0}, "N=12 T=-7    "},
        {fmt, {}, "N="},
        {fmt, {99.6, t("ab"), t("x")}, "N=%100 T=ab   x"},
        {fmt, {9.6, t("ab"), t("x")}, "N=10 T=ab   x"},
    };
    check(calls);
    // The literal and the string overloads share what is kept for the same text.
    for (const auto& c : calls) {
        if (c.values.size() != 3) continue;
        EXPECT_EQ(gv::format_fields("N=## T=\\  \\ !", {c.values[0], c.values[1], c.values[2]}), c.expected);
    }
}

TEST(FormatFields, FormatsAreFoundAgainByTheirText) {
    // The same address with another text in it.
    char buffer[32];
    std::strcpy(buffer, "A=##");
    EXPECT_EQ(gv::format_fields(buffer, {5.0}), "A= 5");
    std::strcpy(buffer, "B=###.#");
    EXPECT_EQ(gv::format_fields(buffer, {5.0}), "B=  5.0");
    std::strcpy(buffer, "C=!#");
    EXPECT_EQ(gv::format_fields(buffer, {t("x"), 5.0}), "C=x5");
    // A C string ends at its NUL even where the cache has since kept a longer text with the
    // same beginning: every entry is taken over by such texts before the address is used again.
    const char* guarded = "nul-guard-ab";
    EXPECT_EQ(gv::format_fields(guarded, {7.0}), "nul-guard-ab");
    for (int i = 0; i < 200; ++i)
        gv::format_fields(std::string("nul-guard-ab\0#", 14) + std::to_string(i), {7.0});
    EXPECT_EQ(gv::format_fields(guarded, {7.0}), "nul-guard-ab");
    // More formats than are kept, in turn, and one longer than any kept format.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100; ++i) {
            const std::string fmt = "F" + std::to_string(i) + "=###";
            EXPECT_EQ(gv::format_fields(fmt, {static_cast<double>(i)}), "F" + std::to_string(i) + "=" +
                                                                           std::string(i < 10 ? 2 : 1, ' ') +
                                                                           std::to_string(i));
        }
    }
    const std::string long_literal(300, '-');
    EXPECT_EQ(gv::format_fields(long_literal + "##", {4.0}), long_literal + " 4");
    EXPECT_EQ(gv::format_fields((long_literal + "##").c_str(), {4.0, 5.0}), long_literal + " 4" + long_literal + " 5");
}

TEST(FormatFields, TextsOfEveryKind) {
    EXPECT_EQ(gv::format_fields("<\\  \\>", {std::string_view("xyz", 2)}), "<xy  >");
    EXPECT_EQ(gv::format_fields("<\\  \\>", {std::string("ab") + "cde"}), "<abcd>");
    const std::string kept = "KEEP";
    EXPECT_EQ(gv::format_fields("<\\  \\>", {kept}), "<KEEP>");
    EXPECT_EQ(gv::format_fields("<!>", {'A'}), "< >");  // a char is a number
}

TEST(FormatFields, WriteFormattedWritesAtTheCursor) {
    gv::Program p;
    gv::place_cursor(p.con.screen, 3, 37);
    gv::write_formatted(p.con.screen, "Sat.=!-!", {std::string("4"), std::string("C")});
    EXPECT_EQ(gv::cursor_col(p.con.screen), 45);
    std::string row = gv::row_text(p.con.screen, 3);
    ASSERT_EQ(row.size(), 80u);
    EXPECT_EQ(row.substr(36, 8), "Sat.=4-C");
    // The same line again, then with a field that grows.
    const char* position = "Position=!##:##:##.#";
    for (int i = 0; i < 2; ++i) {
        gv::place_cursor(p.con.screen, 4, 1);
        gv::write_formatted(p.con.screen, position, {std::string("N"), 51.0, 22.0, 36.2f});
        EXPECT_EQ(gv::row_text(p.con.screen, 4).substr(0, 21), "Position=N51:22:36.2 ");
    }
    gv::place_cursor(p.con.screen, 4, 1);
    gv::write_formatted(p.con.screen, position, {std::string("N"), 151.0, 22.0, 36.2f});
    EXPECT_EQ(gv::row_text(p.con.screen, 4).substr(0, 22), "Position=N%151:22:36.2");
    EXPECT_EQ(gv::cursor_col(p.con.screen), 23);
}

}  // namespace
