// The sky view: mark positions, the DOP line, switching on and off, and the redraw rule.
#include <gtest/gtest.h>

#include <string>

#include "machine/screen.h"
#include "program/keys.h"
#include "program/program.h"
#include "satellites/satellite_fixture.h"
#include "satellites/satellites.h"

namespace gv::test {
namespace {

class SatelliteSky : public SatelliteTest {
protected:
    int lit_in_column(int x, int y1, int y2) const {
        int n = 0;
        for (int y = y1; y <= y2; ++y) n += pixel_at(s, x, y) ? 1 : 0;
        return n;
    }

    void expect_whole_screen_area() const {
        EXPECT_EQ(s.area_x1, 0);
        EXPECT_EQ(s.area_y1, 0);
        EXPECT_EQ(s.area_x2, 639);
        EXPECT_EQ(s.area_y2, 199);
    }
};

struct MarkCase {
    const char* elevation_letter;
    const char* azimuth_letter;
    int x, y;  // relative to the plot interior
};

class SatelliteSkyMark : public SatelliteSky, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(SatelliteSkyMark, LettersGiveThePosition) {
    const MarkCase c = GetParam();
    p.rec.field[12] = std::string("A") + c.elevation_letter + c.azimuth_letter + "FB";
    plot_sky_satellite(p, 1);
    EXPECT_EQ(p.sat.sky_x, c.x);
    EXPECT_EQ(p.sat.sky_y, c.y);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, SatelliteSkyMark,
    ::testing::Values(MarkCase{"A", "A", 200, 38},    // north on the horizon
                      MarkCase{"A", "J", 300, 80},    // east
                      MarkCase{"A", "S", 200, 122},   // south
                      MarkCase{"A", "i", 100, 80},    // 270 degrees
                      MarkCase{"G", "a", 191, 59},    // 350 degrees, 60 up
                      MarkCase{"J", "A", 200, 80},    // the zenith, whatever the azimuth
                      MarkCase{"J", "S", 200, 80},
                      MarkCase{"B", "A", 200, 39},
                      MarkCase{"b", "A", 200, 39}));  // lower case plots like upper case here

TEST_F(SatelliteSky, MarkBetweenTheLetterSteps) {
    // 45 degrees is no letter: the position itself.
    place_sky_mark(p, 45, 30);
    EXPECT_EQ(p.sat.sky_x, 261);
    EXPECT_EQ(p.sat.sky_y, 54);
}

TEST_F(SatelliteSky, OnlyASatelliteInUseIsMarked) {
    p.rec.field[12] = "AAJFB";
    p.sat.sat_state_colour = 14;
    plot_sky_satellite(p, 1);
    EXPECT_EQ(lit_in_row(105, 56, 462), 0);
    expect_whole_screen_area();

    p.sat.sat_state_colour = 15;
    plot_sky_satellite(p, 1);
    // Centred on screen (356,105), the right-hand end of the horizon.
    EXPECT_TRUE(pixel_at(s, 346, 105));
    EXPECT_TRUE(pixel_at(s, 366, 105));
    EXPECT_FALSE(pixel_at(s, 356, 105));
    EXPECT_FALSE(pixel_at(s, 345, 105));
    EXPECT_FALSE(pixel_at(s, 367, 105));
    expect_whole_screen_area();
}

TEST_F(SatelliteSky, ShortGroupReadsMissingLettersAsA) {
    p.rec.field[12] = "DJ";
    plot_sky_satellite(p, 1);
    EXPECT_EQ(p.sat.sky_prev_az[1], "A");
    EXPECT_EQ(p.sat.sky_prev_el[1], "J");
    EXPECT_EQ(p.sat.sky_x, 200);
    EXPECT_EQ(p.sat.sky_y, 80);
}

TEST_F(SatelliteSky, AnyByteIsPlottedWithoutHarm) {
    for (int c : {0x00, 0x7F, 0x80, 0xFF}) {
        p.rec.field[12] = std::string(5, static_cast<char>(c));
        p.sat.sat_state_colour = 15;
        plot_sky_satellite(p, 1);
        EXPECT_EQ(p.sat.sky_prev_az[1], std::string(1, static_cast<char>(c)));
        EXPECT_GE(p.sat.sky_x, 100);
        EXPECT_LE(p.sat.sky_x, 300);
        EXPECT_GE(p.sat.sky_y, 38);
        EXPECT_LE(p.sat.sky_y, 122);
        expect_whole_screen_area();
    }
}

struct DopCase {
    int sats_used;  // record field 10 as a number: "4" gives 4, an empty field 0
    int dop_index;
    const char* line;
    int index_after;
    int label_index;
};

class SatelliteSkyDop : public SatelliteSky, public ::testing::WithParamInterface<DopCase> {};

TEST_P(SatelliteSkyDop, LabelAndClass) {
    const DopCase c = GetParam();
    p.rec.field[12] = "AAAAB";
    p.fix.sats_used = static_cast<int16_t>(c.sats_used);
    p.fix.dop_index = static_cast<int16_t>(c.dop_index);
    plot_sky_satellite(p, 1);
    EXPECT_EQ(text_at(23, 42, 15), c.line);
    EXPECT_EQ(p.fix.dop_index, c.index_after);
    EXPECT_EQ(p.sat.dop_label_index, c.label_index);
    EXPECT_EQ(cursor_row(s), 24);  // the line is ended
}

INSTANTIATE_TEST_SUITE_P(Lines, SatelliteSkyDop,
                         ::testing::Values(DopCase{4, 1, "PDOP =  1      ", 1, 2},
                                           DopCase{3, 11, "HDOP = 11 - 12 ", 11, 1},
                                           DopCase{5, 2, "HDOP =  2      ", 2, 1},
                                           DopCase{0, 16, "HDOP = 51 - 99 ", 16, 1},
                                           DopCase{-32768, 3, "HDOP =  3      ", 3, 1},
                                           DopCase{4, 17, "PDOP = Over 100", 17, 2},
                                           DopCase{4, 0, "PDOP = Over 100", 17, 2},
                                           DopCase{3, 18, "HDOP = Over 100", 17, 1},
                                           DopCase{3, -32768, "HDOP = Over 100", 17, 1}));

TEST_F(SatelliteSky, RedrawFlagFollowsTheLetters) {
    p.rec.field[12] = "ADFFB";
    plot_sky_satellite(p, 1);
    EXPECT_EQ(p.sat.sky_redraw, 1);  // nothing seen yet
    p.sat.sky_redraw = 0;
    plot_sky_satellite(p, 1);
    EXPECT_EQ(p.sat.sky_redraw, 0);

    p.rec.field[12] = "ADGFB";  // azimuth letter
    plot_sky_satellite(p, 1);
    EXPECT_EQ(p.sat.sky_redraw, 1);
    EXPECT_EQ(p.sat.sky_prev_az[1], "G");
    p.sat.sky_redraw = 0;

    p.rec.field[12] = "BEGAB";  // elevation letter; the satellite and state do not count
    plot_sky_satellite(p, 1);
    EXPECT_EQ(p.sat.sky_redraw, 1);
    EXPECT_EQ(p.sat.sky_prev_el[1], "E");
    p.sat.sky_redraw = 0;

    p.rec.field[13] = "ADGFB";  // another channel remembers its own letters
    plot_sky_satellite(p, 2);
    EXPECT_EQ(p.sat.sky_redraw, 1);
}

TEST_F(SatelliteSky, SwitchingOnDrawsTheFrame) {
    fill_box(s, 55, 24, 463, 199, 15);
    p.wp.waypoint_view_on = 1;
    p.plot.marker_shown = 1;
    on_key(p, 9, [](Program&) {});
    key_enable(p, 9);
    key_pressed(p, 9);

    toggle_sky_view(p);

    EXPECT_EQ(p.sat.sky_view_on, 1);
    EXPECT_EQ(p.wp.waypoint_view_on, 0);
    EXPECT_EQ(p.plot.marker_shown, 0);
    EXPECT_EQ(p.keys.mode[9], KeyMode::disabled);
    EXPECT_FALSE(p.keys.pending[9]);
    expect_whole_screen_area();

    EXPECT_EQ(lit_in_row(24, 55, 463), 409);  // the frame rows and columns stay
    EXPECT_EQ(lit_in_row(199, 55, 463), 409);
    EXPECT_EQ(lit_in_column(55, 24, 199), 176);
    EXPECT_EQ(lit_in_column(463, 24, 199), 176);
    EXPECT_EQ(lit_in_row(25, 56, 462), 0);    // cleared from y = 25
    EXPECT_EQ(lit_in_row(198, 56, 462), 0);

    EXPECT_EQ(text_at(5, 10, 18), "Satellite Position");
    // The north-south axis runs through the cells of the "t" in both words.
    EXPECT_EQ(text_at(7, 30, 3), "Nor");
    EXPECT_EQ(text_at(7, 34, 1), "h");
    EXPECT_EQ(text_at(20, 30, 3), "Sou");
    EXPECT_EQ(text_at(20, 34, 1), "h");
    EXPECT_EQ(text_at(13, 15, 4), "West");
    EXPECT_EQ(text_at(13, 47, 4), "East");

    // The axes, in screen coordinates.
    EXPECT_EQ(lit_in_column(256, 56, 95), 40);
    EXPECT_TRUE(pixel_at(s, 256, 155));
    EXPECT_FALSE(pixel_at(s, 256, 156));
    EXPECT_EQ(lit_in_row(105, 136, 376), 241);
    EXPECT_FALSE(pixel_at(s, 135, 105));
    EXPECT_FALSE(pixel_at(s, 377, 105));
    // 70 pixels east of the centre: the horizon near y = 75, the 30-degree ring near y = 84
    // and nothing of the 60-degree ring, which ends 50 pixels from the centre.
    EXPECT_GE(lit_in_column(326, 72, 78), 1);
    EXPECT_GE(lit_in_column(326, 81, 87), 1);
    EXPECT_EQ(lit_in_column(326, 89, 104), 0);
    // 40 pixels east: the 60-degree ring near y = 105 - 12.5.
    EXPECT_GE(lit_in_column(296, 90, 95), 1);
    // The zenith mark.
    EXPECT_TRUE(pixel_at(s, 261, 105));
    EXPECT_FALSE(pixel_at(s, 262, 105) && pixel_at(s, 262, 104) && pixel_at(s, 262, 106));
}

TEST_F(SatelliteSky, SwitchingOffGivesBackTheGrid) {
    fill_box(s, 56, 25, 462, 198, 15);
    p.sat.sky_view_on = 1;
    p.plot.marker_shown = 1;
    p.plot.grid_colour = 7;
    p.plot.grid_style = 0xCCCC;
    p.plot.plot_origin_x = 230;
    p.plot.plot_origin_y = 112;
    key_enable(p, 9);

    toggle_sky_view(p);

    EXPECT_EQ(p.sat.sky_view_on, 0);
    EXPECT_EQ(p.plot.marker_shown, 0);
    EXPECT_EQ(p.keys.mode[9], KeyMode::disabled);
    // Pixel row 25 is not cleared again; the rest of the interior is, but for the grid.
    EXPECT_EQ(lit_in_row(25, 56, 462), 407);
    EXPECT_FALSE(pixel_at(s, 60, 26));
    EXPECT_FALSE(pixel_at(s, 60, 150));
    EXPECT_TRUE(pixel_at(s, 55, 150));    // the frame
    EXPECT_TRUE(pixel_at(s, 106, 28));    // a dotted grid line
    EXPECT_FALSE(pixel_at(s, 106, 27));
    // The reference circle at the plot origin.
    EXPECT_TRUE(pixel_at(s, 227, 112));
    EXPECT_TRUE(pixel_at(s, 233, 112));
    EXPECT_FALSE(pixel_at(s, 230, 112));
    expect_whole_screen_area();
}

TEST_F(SatelliteSky, MarksStayUntilALetterChanges) {
    toggle_sky_view(p);
    // Channel 1 in use at 50 degrees azimuth, 30 up: screen (322,82). The others scan.
    set_groups({"FDFFB"});
    show_satellites(p);
    EXPECT_TRUE(pixel_at(s, 312, 82));
    EXPECT_EQ(p.sat.sky_redraw, 1);  // the first pass after switching on has seen new letters

    set_pixel(s, 70, 190, 15);  // a probe that only a frame redraw takes away
    for (int k = 2; k <= 8; ++k) p.rec.field[11 + k] = "";
    show_satellites(p);
    EXPECT_FALSE(pixel_at(s, 70, 190));
    EXPECT_TRUE(pixel_at(s, 312, 82));
    EXPECT_EQ(p.sat.sky_redraw, 0);

    // Out of use but not moved: the mark stays, nothing is redrawn.
    set_pixel(s, 70, 190, 15);
    set_groups({"FDFAB"});
    show_satellites(p);
    EXPECT_TRUE(pixel_at(s, 70, 190));
    EXPECT_TRUE(pixel_at(s, 312, 82));
    EXPECT_EQ(p.sat.sky_redraw, 0);

    // Moved to 60 degrees azimuth, screen (331,87): both marks until the next pass.
    set_groups({"FDGFB"});
    show_satellites(p);
    EXPECT_TRUE(pixel_at(s, 312, 82));
    EXPECT_TRUE(pixel_at(s, 341, 87));
    EXPECT_EQ(p.sat.sky_redraw, 1);

    set_groups({"FDGFB"});
    show_satellites(p);
    EXPECT_FALSE(pixel_at(s, 312, 82));
    EXPECT_TRUE(pixel_at(s, 341, 87));
    EXPECT_EQ(p.sat.sky_redraw, 0);
    EXPECT_EQ(text_at(23, 42, 15), "PDOP =  1      ");
    expect_whole_screen_area();
}

TEST_F(SatelliteSky, EmptyGroupsReachTheSkyAsAAAAA) {
    p.sat.sky_view_on = 1;
    set_groups({"DJSFM"});
    show_satellites(p);
    for (int k = 2; k <= 8; ++k) {
        EXPECT_EQ(p.sat.sky_prev_az[k], "A") << k;
        EXPECT_EQ(p.sat.sky_prev_el[k], "A") << k;
    }
    EXPECT_EQ(p.sat.sky_prev_az[1], "S");
    EXPECT_EQ(p.sat.sky_prev_el[1], "J");
}

}  // namespace
}  // namespace gv::test
