// The satellite status table: channel blocks, state words, level bars and odd groups.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "machine/screen.h"
#include "program/keys.h"
#include "program/program.h"
#include "receiver/receiver.h"
#include "satellites/satellites.h"
#include "satellites/satellite_fixture.h"

namespace gv::test {
namespace {

class SatelliteTable : public SatelliteTest {
protected:
    // A bar from x1 to x2 (in either order) on pixel rows y1..y1+5 and nothing just around it.
    void expect_bar(int x1, int x2, int y1) {
        const int lo = std::min(x1, x2), hi = std::min(std::max(x1, x2), screen_w - 1);
        for (int y = y1; y <= y1 + 5; ++y) {
            EXPECT_EQ(lit_in_row(y, lo, hi), hi - lo + 1) << "row " << y;
            EXPECT_FALSE(pixel_at(s, lo - 1, y)) << "row " << y;
            EXPECT_FALSE(pixel_at(s, hi + 1, y)) << "row " << y;
        }
        EXPECT_EQ(lit_in_row(y1 - 1, lo - 2, hi + 2), 0);
        EXPECT_EQ(lit_in_row(y1 + 6, lo - 2, hi + 2), 0);
    }
};

TEST_F(SatelliteTable, BlocksOfChannelOneAndFive) {
    set_groups({"DJSFM", "", "", "", "bbaAB"});
    show_satellites(p);

    EXPECT_EQ(text_at(6, 68, 5), "SV  4");
    EXPECT_EQ(text_at(7, 67, 6), "EV  90");
    EXPECT_EQ(text_at(8, 67, 6), "DR 180");
    EXPECT_EQ(text_at(10, 67, 6), "in USE");
    expect_bar(528, 554, 65);
    EXPECT_EQ(p.sat.sat_level[1], 13);

    EXPECT_EQ(text_at(6, 75, 5), "SV 26");
    EXPECT_EQ(text_at(7, 74, 6), "EV -10");
    EXPECT_EQ(text_at(8, 74, 6), "DR -10");
    EXPECT_EQ(text_at(10, 74, 6), " SCAN ");
    expect_bar(586, 590, 65);
    EXPECT_EQ(p.sat.sat_level[5], 2);

    // Nothing of the blocks runs into the gap column or past the right-hand one.
    for (int row = 6; row <= 10; ++row) {
        EXPECT_EQ(text_at(row, 73, 1), " ") << row;
        EXPECT_EQ(text_at(row, 80, 1), " ") << row;
    }
}

TEST_F(SatelliteTable, EveryChannelHasItsRows) {
    const std::array<int, 9> top = {0, 6, 11, 16, 21, 6, 11, 16, 21};
    set_groups({"BAAAA", "CAAAA", "DAAAA", "EAAAA", "FAAAA", "GAAAA", "HAAAA", "IAAAA"});
    show_satellites(p);
    for (int k = 1; k <= 8; ++k) {
        const int col = k <= 4 ? 67 : 74, r = k <= 4 ? k : k - 4;
        EXPECT_EQ(text_at(top[k], col + 1, 5), "SV  " + std::to_string(k + 1)) << k;
        EXPECT_EQ(text_at(top[k] + 1, col, 6), "EV   0") << k;
        EXPECT_EQ(text_at(top[k] + 2, col, 6), "DR   0") << k;
        EXPECT_EQ(text_at(top[k] + 4, col, 6), " SCAN ") << k;
        expect_bar(col == 67 ? 528 : 586, (col == 67 ? 528 : 586) + 2, 40 * r + 25);
    }
}

TEST_F(SatelliteTable, BarsSitInsideTheirBoxes) {
    draw_satellite_boxes(p);
    for (int j = 0; j <= 3; ++j) {
        for (int x : {527, 581, 585, 639}) {
            EXPECT_TRUE(pixel_at(s, x, 184 - 40 * j)) << x << " " << j;
            EXPECT_TRUE(pixel_at(s, x, 191 - 40 * j)) << x << " " << j;
        }
        EXPECT_FALSE(pixel_at(s, 554, 187 - 40 * j));
        EXPECT_FALSE(pixel_at(s, 612, 187 - 40 * j));
    }
    EXPECT_FALSE(pixel_at(s, 583, 187));
    set_groups({"DJSFZ"});
    show_satellites(p);
    // Level "Z" ends one pixel short of the box's right edge.
    EXPECT_EQ(lit_in_row(67, 527, 581), 55);
    EXPECT_EQ(p.sat.sat_bar_x2[1], 580);
}

TEST_F(SatelliteTable, EmptyFirstGroupChangesNothing) {
    set_groups({"", "DJSFM", "bbaAB"});
    key_enable(p, 8);
    place_cursor(s, 7, 67);
    write_text(s, "EV  50");
    const auto before = s.px;
    show_satellites(p);
    EXPECT_EQ(s.px, before);
    EXPECT_EQ(p.rec.field[12], "");
    EXPECT_EQ(p.rec.field[13], "DJSFM");
    EXPECT_EQ(p.rec.field[15], "");
    EXPECT_EQ(p.sat.sat_level[2], 0);
    EXPECT_EQ(p.keys.mode[8], KeyMode::enabled);
}

TEST_F(SatelliteTable, EmptyLaterGroupReadsAsAAAAA) {
    p.rec.record_line = "SONY80 cut short";
    set_groups({"DJSFM"});
    show_satellites(p);
    EXPECT_EQ(text_at(11, 68, 5), "SV  1");
    EXPECT_EQ(text_at(12, 67, 6), "EV   0");
    EXPECT_EQ(text_at(13, 67, 6), "DR   0");
    EXPECT_EQ(text_at(15, 67, 6), " SCAN ");
    expect_bar(528, 530, 105);
    for (int k = 2; k <= 8; ++k) EXPECT_EQ(p.rec.field[11 + k], "AAAAA") << k;
    EXPECT_EQ(p.rec.record_line, "SONY80 cut short");
    EXPECT_EQ(p.sat.sat_state_colour, 1);
    EXPECT_EQ(p.keys.mode[8], KeyMode::suspended);
}

struct StateCase {
    char letter;
    const char* word;
    int colour;
};

class SatelliteStateWord : public SatelliteTable, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SatelliteStateWord, WordAndColour) {
    const StateCase c = GetParam();
    // The later channels carry state "G", which keeps the colour channel 1 set.
    set_groups({std::string("AAA") + c.letter + "B", "AAAGB", "AAAGB", "AAAGB", "AAAGB", "AAAGB",
                "AAAGB", "AAAGB"});
    show_satellites(p);
    EXPECT_EQ(text_at(10, 67, 6), c.word);
    EXPECT_EQ(p.sat.sat_state_colour, c.colour);
}

INSTANTIATE_TEST_SUITE_P(States, SatelliteStateWord,
                         ::testing::Values(StateCase{'A', " SCAN ", 1}, StateCase{'B', " LOCK ", 2},
                                           StateCase{'C', " Will ", 5}, StateCase{'D', " HOLD ", 4},
                                           StateCase{'E', "HELTH ", 14}, StateCase{'F', "in USE", 15}));

TEST_F(SatelliteTable, UnknownStateKeepsWordAndColour) {
    set_groups({"AAAFB", "AAAGB", "AAAGB", "AAAGB", "AAA@B", "AAAGB", "AAAGB", "AAAGB"});
    place_cursor(s, 15, 67);
    write_text(s, "XXXXXX");
    show_satellites(p);
    EXPECT_EQ(text_at(15, 67, 6), "XXXXXX");
    EXPECT_EQ(text_at(10, 74, 6), "      ");
    EXPECT_EQ(p.sat.sat_state_colour, 15);
}

struct LevelCase {
    const char* group;
    int channel;
    int x2;  // as stored; the screen clips what lies beyond it
};

class SatelliteLevelBar : public SatelliteTable, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(SatelliteLevelBar, RunsWhereTheFormulaSays) {
    const LevelCase c = GetParam();
    p.rec.field[11 + c.channel] = c.group;
    for (int k = 1; k <= 8; ++k)
        if (p.rec.field[11 + k].empty()) p.rec.field[11 + k] = "AAAA@";
    show_satellites(p);
    const int x1 = c.channel <= 4 ? 528 : 586;
    EXPECT_EQ(p.sat.sat_bar_x1[c.channel], x1);
    EXPECT_EQ(p.sat.sat_bar_y1[c.channel], 65);
    EXPECT_EQ(p.sat.sat_bar_x2[c.channel], c.x2);
    EXPECT_EQ(p.sat.sat_bar_y2[c.channel], 70);
    expect_bar(x1, c.x2, 65);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SatelliteLevelBar,
    ::testing::Values(LevelCase{"AAAAA", 1, 530}, LevelCase{"AAAAZ", 5, 638},
                      LevelCase{"AAAA[", 1, 582},   // past "Z": beyond the box edge at 581
                      LevelCase{"AAAAz", 5, 702},   // beyond the screen: clipped at 639
                      LevelCase{"AAAA?", 1, 526},   // below "@": to the left of x1
                      LevelCase{"AAAA\x01", 5, 460}));

TEST_F(SatelliteTable, LevelZeroErasesAndDrawsNothing) {
    set_groups({"AAAAM", "AAAA@", "AAAA@", "AAAA@", "AAAA@", "AAAA@", "AAAA@", "AAAA@"});
    show_satellites(p);
    expect_bar(528, 554, 65);

    p.rec.field[12] = "AAAAB";
    show_satellites(p);
    expect_bar(528, 532, 65);

    p.rec.field[12] = "AAAA@";
    show_satellites(p);
    EXPECT_EQ(lit_in_row(67, 500, 600), 0);
    EXPECT_EQ(p.sat.sat_level[1], 0);

    // With level 0 the old rectangle is not erased again.
    set_pixel(s, 531, 67, 15);
    p.rec.field[12] = "AAAA?";
    show_satellites(p);
    expect_bar(526, 528, 65);
    EXPECT_TRUE(pixel_at(s, 531, 67));

    // A bar left of its start is erased like any other.
    p.rec.field[12] = "AAAAB";
    show_satellites(p);
    EXPECT_FALSE(pixel_at(s, 526, 67));
    EXPECT_FALSE(pixel_at(s, 527, 67));
    EXPECT_TRUE(pixel_at(s, 532, 67));
}

struct ShortCase {
    const char* group;
    const char* sv;
    const char* ev;
    const char* dr;
    const char* word;
};

class SatelliteShortGroup : public SatelliteTable, public ::testing::WithParamInterface<ShortCase> {};

// A record cut short inside a group: the missing characters read as "A".
TEST_P(SatelliteShortGroup, MissingCharactersCountAsA) {
    const ShortCase c = GetParam();
    set_groups({c.group});
    show_satellites(p);
    EXPECT_EQ(text_at(6, 68, 5), c.sv);
    EXPECT_EQ(text_at(7, 67, 6), c.ev);
    EXPECT_EQ(text_at(8, 67, 6), c.dr);
    EXPECT_EQ(text_at(10, 67, 6), c.word);
    expect_bar(528, 530, 65);
    EXPECT_EQ(p.rec.field[12], c.group);  // only a wholly empty group is written back
}

INSTANTIATE_TEST_SUITE_P(Groups, SatelliteShortGroup,
                         ::testing::Values(ShortCase{"D", "SV  4", "EV   0", "DR   0", " SCAN "},
                                           ShortCase{"DJ", "SV  4", "EV  90", "DR   0", " SCAN "},
                                           ShortCase{"Db", "SV  4", "EV -10", "DR   0", " SCAN "},
                                           ShortCase{"DJS", "SV  4", "EV  90", "DR 180", " SCAN "},
                                           ShortCase{"DJa", "SV  4", "EV  90", "DR -10", " SCAN "},
                                           ShortCase{"DJSF", "SV  4", "EV  90", "DR 180", "in USE"}));

struct ByteCase {
    unsigned char byte;
    const char* sv;
    const char* ev;
    const char* dr;
    int bar_length;  // x2 - x1
};

class SatelliteAnyByte : public SatelliteTable, public ::testing::WithParamInterface<ByteCase> {};

// Every code from 0 to 255 is decoded as an unsigned byte by the letter rules; none is a
// state, so no word is written and the colour keeps its value.
TEST_P(SatelliteAnyByte, DecodesByTheRules) {
    const ByteCase c = GetParam();
    const std::string group(5, static_cast<char>(c.byte));
    // Channels 1 and 8: bars on different pixel rows, so that long ones do not meet.
    set_groups({group, "AAAG@", "AAAG@", "AAAG@", "AAAG@", "AAAG@", "AAAG@", group});
    p.sat.sat_state_colour = 7;
    show_satellites(p);
    for (int k : {1, 8}) {
        const int top = k == 1 ? 6 : 21, col = k == 1 ? 67 : 74, x1 = k == 1 ? 528 : 586;
        // Seven columns show: the right-hand block writes over the rest of a left-hand line
        // that is too wide, and a right-hand one stops at column 80.
        const size_t room = 7;
        const std::string ev = std::string(c.ev).substr(0, room), dr = std::string(c.dr).substr(0, room);
        EXPECT_EQ(text_at(top, col + 1, 5), c.sv) << k;
        EXPECT_EQ(text_at(top + 1, col, static_cast<int>(ev.size())), ev) << k;
        EXPECT_EQ(text_at(top + 2, col, static_cast<int>(dr.size())), dr) << k;
        EXPECT_EQ(text_at(top + 4, col, 6), "      ") << k;
        EXPECT_EQ(p.sat.sat_bar_x2[k], x1 + c.bar_length) << k;
        expect_bar(x1, x1 + c.bar_length, k == 1 ? 65 : 185);
        // Nothing wrapped onto the start of the following rows.
        for (int row = top + 1; row <= top + 3; ++row) EXPECT_EQ(text_at(row, 1, 1), " ") << row;
    }
    EXPECT_EQ(p.sat.sat_state_colour, 7);
}

INSTANTIATE_TEST_SUITE_P(Bytes, SatelliteAnyByte,
                         ::testing::Values(ByteCase{0x00, "SV-64", "EV-650", "DR-650", -128},
                                           ByteCase{0x7F, "SV 55", "EV-300", "DR-310", 126},
                                           ByteCase{0x80, "SV 56", "EV-310", "DR-320", 128},
                                           ByteCase{0xFF, "SV183", "EV%-1580", "DR%-1590", 382}));

TEST_F(SatelliteTable, SkyViewOffLeavesTheSkyAlone) {
    set_groups({"DJSFM"});
    show_satellites(p);
    EXPECT_EQ(p.sat.sky_prev_az[1], "");
    EXPECT_EQ(p.sat.sky_redraw, 0);
    EXPECT_EQ(text_at(23, 42, 15), std::string(15, ' '));
}

// A block shown again with the same group stays as it is; one that something drew over is
// shown whole again, and a long bar of one channel running into the other column's block
// does not keep that block from coming back.
TEST_F(SatelliteTable, BlocksDrawnOverComeBackWithTheSameGroups) {
    set_groups({"DJSFM", "", "", "", "bbaAB"});
    show_satellites(p);
    show_satellites(p);
    EXPECT_EQ(text_at(7, 67, 6), "EV  90");
    clear_rect(s, 528, 48, 639, 71);  // rows 7 to 9 of both columns, bars included
    show_satellites(p);
    EXPECT_EQ(text_at(7, 67, 6), "EV  90");
    EXPECT_EQ(text_at(8, 74, 6), "DR -10");
    expect_bar(528, 554, 65);
    expect_bar(586, 590, 65);

    // Levels up and down: each bar as long as its level, nothing left of the one before.
    for (const char* g : {"DJSFR", "DJSFB", "DJSFM", "DJSF@", "DJSFC", "DJSFa", "DJSFE"}) {
        set_groups({g, "", "", "", "bbaAB"});
        show_satellites(p);
        const int level = g[4] - 64;
        if (level != 0) {
            expect_bar(528, 528 + 2 * level, 65);
        } else {
            EXPECT_EQ(lit_in_row(65, 520, 584), 0) << g;
        }
        if (level > 0) EXPECT_EQ(lit_in_row(65, 529 + 2 * level, 584), 0) << g;
    }

    // The cursor stays where the texts left it, past column 80 when the last one filled it.
    set_groups({"DJSFM", "", "", "", "bbaAB", "", "", "AA\xff@A"});
    show_satellites(p);
    const int row = s.row, col = s.col;
    EXPECT_EQ(col, 81);
    show_satellites(p);
    EXPECT_EQ(s.row, row);
    EXPECT_EQ(s.col, col);

    set_groups({"DJSFz", "", "", "", "bbaAB"});  // channel 1's bar runs across channel 5's
    show_satellites(p);
    show_satellites(p);
    set_groups({"DJSFM", "", "", "", "bbaAB"});
    show_satellites(p);
    show_satellites(p);
    expect_bar(528, 554, 65);
    expect_bar(586, 590, 65);
    EXPECT_EQ(text_at(10, 74, 6), " SCAN ");
}

// A whole record line: the table is left alone in one look while its groups repeat, and
// shown again when anything drew over it or a group changed.
TEST_F(SatelliteTable, AWholeRecordLineRepeatedLeavesTheTableAsShown) {
    std::string line = "SONY731405106072055N5122362E00043528    8  0  00000000000000C4A";
    line += "AGPFOWGLELaDaFJJDeFJPEKFLVDaFKNCBEJCGNF" "M00000";
    ASSERT_GE(line.size(), 103u);
    auto show = [&](const std::string& l) {
        p.rec.record_line = l;
        cut_fields(p.rec);
        show_satellites(p);
    };
    show(line);
    const Screen first = s;
    show(line);
    EXPECT_TRUE(s.px == first.px);
    clear_rect(s, 520, 40, 639, 199);
    show(line);
    EXPECT_TRUE(s.px == first.px);
    std::string changed = line;
    changed[63 + 5 * 7 + 1] = 'J';  // channel 8's elevation
    show(changed);
    EXPECT_EQ(text_at(22, 74, 6), "EV  90");
    show(line);
    EXPECT_TRUE(s.px == first.px);
}

// A bar running left over the block beside it: the next pass wipes it and takes part of the
// other block's bar with it, so the pass after that must draw that bar whole again even though
// its line repeats.
TEST_F(SatelliteTable, ABarWipedByAnotherBlockIsWholeAgainWhenTheLineRepeats) {
    std::string line = "SONY731405106072055N5122362E00043528    8  0  00000000000000C4A";
    line += "AGPFOWGLELaDaFZJDeFJPEKFLVDaFKNCBEJCGNF" "M00000";  // channel 3 at level "Z"
    std::string left = line;
    left[63 + 5 * 6 + 4] = '.';  // channel 7 at level -18: its bar runs from 586 back to 550
    auto show = [&](const std::string& l) {
        p.rec.record_line = l;
        cut_fields(p.rec);
        show_satellites(p);
    };
    show(line);
    show(left);
    show(line);
    EXPECT_EQ(lit_in_row(147, 528, 580), 550 - 528) << "the wipe of channel 7's bar takes channel 3's from 550";
    show(line);
    EXPECT_EQ(lit_in_row(147, 528, 580), 53);
}

}  // namespace
}  // namespace gv::test
