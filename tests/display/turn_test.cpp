// The record turn: decoded values, the status rows 2 to 5, the skipped secondary displays
// and their keys, and the pause measurement.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "machine/format.h"
#include "machine/numbers.h"
#include "machine/text.h"
#include "display/display.h"
#include "display/sample_record.h"
#include "program/keys.h"

namespace gv {
namespace {

class Turn : public ::testing::Test {
protected:
    // No valid fix yet and a latitude letter "n": the turn leaves the plot alone.
    void SetUp() override { test::set_up_turn(p); }
    void TearDown() override {
        if (p.con.events) std::fclose(p.con.events);
    }
    void turn(const std::string& line) {
        test::load_record(p, line);
        display_record(p);
    }
    // Columns from..from+n-1 (1-based) of a row.
    std::string cols(int row, int from, int n) { return row_text(p.con.screen, row).substr(from - 1, n); }
    Program p;
};

// The digits equal the sample's, so the decoded numbers stay the same and the small letter alone
// makes the position no fix.
std::string invalid_fix() { return test::with_field(3, "n3539291"); }

// Places texts at their columns of an otherwise blank row of `width` columns.
std::string row_of(int width, std::initializer_list<std::pair<int, std::string>> items) {
    std::string row(static_cast<size_t>(width), ' ');
    for (const auto& [col, text] : items) row.replace(static_cast<size_t>(col - 1), text.size(), text);
    return row;
}

// The 10.00 comes from the plot scale set in SetUp, and PM95UP is worked out from the position, so
// the secondary displays must have run in this turn too.
TEST_F(Turn, StatusRowsOfASampleRecord) {
    turn(invalid_fix());
    EXPECT_EQ(cols(2, 1, 70), row_of(70, {{1, "DATE..TIME=95/ 1/ 3 (WED) 09:05:07 UTC"},
                                          {40, "GL=PM95UP"},
                                          {50, " 10.00km/gr"}}));
    EXPECT_EQ(cols(3, 1, 70), row_of(70, {{1, "Position=n35:39:29.1  E139:44:28.8"},
                                          {37, "Sat.=4-C"},
                                          {47, "Cal.=WGS-84"},
                                          {60, "Angle=045"}}));
    EXPECT_EQ(cols(4, 1, 70), row_of(70, {{1, "Speed "}, {60, "Height"}}));
    EXPECT_EQ(cols(5, 1, 70), row_of(70, {{4, "100"}, {60, "  -25"}}));
    EXPECT_EQ(p.con.records_displayed, 1);
    EXPECT_EQ(p.fix.first_display_pass, 0);
}

TEST_F(Turn, DecodedValues) {
    turn(invalid_fix());
    const FixState& f = p.fix;
    EXPECT_EQ(f.lat_hemisphere, "n");
    EXPECT_EQ(f.lat_deg, 35);
    EXPECT_EQ(f.lat_min, 39);
    EXPECT_EQ(f.lat_sec, 29.1f);
    EXPECT_EQ(f.lon_hemisphere, "E");
    EXPECT_EQ(f.lon_deg, 139);
    EXPECT_EQ(f.lon_min, 44);
    EXPECT_EQ(f.lon_sec, 28.8f);
    // The comparison is exact, so the expected value is summed in float as well: 126000 + 2340 +
    // 29.1. A double sum would keep digits that a float near 128369 cannot hold.
    EXPECT_EQ(f.current_lat_s, 35 * 3600.0f + 39 * 60.0f + 29.1f);
    EXPECT_EQ(f.current_lon_s, 139 * 3600.0f + 44 * 60.0f + 28.8f);
    EXPECT_DOUBLE_EQ(f.current_lat_deg, static_cast<double>(f.current_lat_s) / 3600.0);
    EXPECT_EQ(f.height_m, -25);
    EXPECT_EQ(f.speed_shown, 100);
    EXPECT_EQ(f.heading_deg, 45);
    EXPECT_EQ(f.sats_used, 4);
    // The index is the distance of the letter from '@': "C" gives 67 - 64 = 3, and by the same
    // rule "a" gives 33 in a later test.
    EXPECT_EQ(f.dop_index, 3);
    EXPECT_EQ(p.plot.awaiting_first_fix, 1);  // "n" is no first fix
}

TEST_F(Turn, TheFirstValidFixIsTakenAndPlottedInTheSameTurn) {
    p.plot.plot_origin_x = 259;
    p.plot.plot_origin_y = 112;
    turn(invalid_fix());
    EXPECT_EQ(p.plot.awaiting_first_fix, 1);
    EXPECT_EQ(p.plot.marker_x, 0);
    turn(test::sample_line());
    EXPECT_EQ(p.plot.awaiting_first_fix, 0);
    EXPECT_EQ(p.plot.track_ref_lat_s, p.fix.current_lat_s);
    // The reference record lands on the plot origin.
    EXPECT_EQ(p.plot.marker_x, 259);
    EXPECT_EQ(p.plot.marker_y, 112);
}

TEST_F(Turn, NumbersOutOfRangeAndMissingCharacters) {
    // A five-character height can exceed 16 bits: it saturates.
    turn(test::with_field(5, "99999"));
    EXPECT_EQ(p.fix.height_m, 32767);
    // The screen shows the five characters of the field, not the saturated number.
    EXPECT_EQ(cols(5, 60, 5), "99999");
    turn(test::with_field(9, "a"));
    EXPECT_EQ(p.fix.dop_index, 33);  // not limited here
    // A line that ends before the DOP letter: index 0, every number 0, blanks for the texts.
    turn(invalid_fix().substr(0, 60));
    // Fields 1 to 8 take 6 + 13 + 8 + 9 + 5 + 3 + 3 + 13 = 60 characters, so the cut falls right
    // before field 9, the DOP letter.
    EXPECT_EQ(p.fix.dop_index, 0);
    EXPECT_EQ(p.fix.sats_used, 0);
    EXPECT_EQ(cols(3, 37, 8), "Sat.= - ");
    EXPECT_EQ(cols(3, 47, 11), "Cal.=      ");
    turn("SONY73");
    EXPECT_EQ(cols(3, 1, 34), "Position=  0: 0: 0.0     0: 0: 0.0");
    EXPECT_EQ(p.fix.current_lat_s, 0);
    EXPECT_EQ(cols(5, 4, 3), "  0");
}

// The position line is the format of the decoded values, however odd the fields, record after
// record: a field repeats parts of the one before, or both fields are odd at once.
TEST_F(Turn, PositionLineOfOddFields) {
    // Positions count from 1: in "N51A2362" the minutes are characters 4 and 5, "A2", and the
    // seconds are characters 6 to 8, "362", which are tenths and give 36.2.
    auto value = [](const std::string& f, size_t from, size_t n) { return to_number(chars(f, from, n)); };
    const std::pair<std::string, std::string> fields[] = {
        {"N51A2362", "E0004352x"}, {"N5122 62", "E000435 8"}, {"S5", "W1"},          {"N5122362", "E00043528"},
        {"N512236", "E0004352"},   {"N51223.5", "E000-3528"}, {"N51A2362", "E00043528"}, {"N5122362", "E0004352x"},
    };
    for (const auto& [short_lat, short_lon] : fields) {
        // Both fields are padded to their fixed widths of 8 and 9; otherwise the fields behind
        // them would shift.
        const std::string lat = (short_lat + "        ").substr(0, 8), lon = (short_lon + "         ").substr(0, 9);
        std::string line = test::with_field(3, lat);
        // Field 4 starts at offset 6 + 13 + 8 = 27, behind fields 1 to 3.
        line.replace(27, 9, lon);
        turn(line);
        const float lat_sec = static_cast<float>(value(lat, 6, 3)) / 10.0f;
        const float lon_sec = static_cast<float>(value(lon, 7, 3)) / 10.0f;
        // The expected line is built from values cut out here and not from p.fix, so a wrong
        // decode cannot hide behind a matching display.
        const std::string want = format_fields(
            "Position=!##:##:##.#  !###:##:##.#",
            {chars(lat, 1, 1), static_cast<float>(value(lat, 2, 2)), static_cast<float>(value(lat, 4, 2)), lat_sec,
             chars(lon, 1, 1), static_cast<float>(value(lon, 2, 3)), static_cast<float>(value(lon, 5, 2)), lon_sec});
        EXPECT_EQ(cols(3, 1, static_cast<int>(want.size())), want) << lat << " " << lon;
        EXPECT_EQ(p.fix.lat_sec, lat_sec) << lat;
        EXPECT_EQ(p.fix.lon_sec, lon_sec) << lon;
    }
}

// Numbers of the fields read as to_number reads them, whatever the field holds.
TEST_F(Turn, FieldNumbersReadAsAnyNumber) {
    const char* heights[] = {"  -25", "-0", "-0000", "99999", "-9999", " 1 2", "1e3", "\t12", "+5", "",
                             "     ", "-", "12a", "00000", "  0.5", " 1.5", "-32769", "  - 7"};
    for (const char* h : heights) {
        // One text serves three fields: "  -25" is the height as it stands, its first three
        // characters "  -" are the speed and its last three "-25" the heading. Longer texts are
        // cut, so "-32769" becomes "-3276" and stays inside the 16-bit range, while "99999" does
        // not.
        const std::string field = (std::string(h) + "     ").substr(0, 5);
        turn(test::with_field(5, field));
        EXPECT_EQ(p.fix.height_m, sat16(to_number(field))) << "'" << h << "'";
        turn(test::with_field(6, field.substr(0, 3)));
        EXPECT_EQ(p.fix.speed_shown, sat16(static_cast<float>(to_number(field.substr(0, 3))))) << "'" << h << "'";
        turn(test::with_field(7, field.substr(2, 3)));
        EXPECT_EQ(p.fix.heading_deg, sat16(to_number(field.substr(2, 3)))) << "'" << h << "'";
    }
}

// The speed shows as the formatter's "###" of the speed shown, for every speed field, in
// kilometres and in knots: right-aligned digits, a minus sign, the overflow mark.
TEST_F(Turn, SpeedTextOfEverySpeedField) {
    // The factor 40 takes speeds past three digits and past 16 bits: 999 * 40 = 39960, above
    // 32767.
    for (float factor : {1.0f, 0.54f, 40.0f}) {
        p.fix.distance_unit_factor = factor;
        for (int v = -99; v <= 999; ++v) {
            // The loop covers the whole numbers that fit three characters, -99 to 999; the fourth
            // byte is for the terminating null.
            char field[4];
            std::snprintf(field, sizeof field, "%3d", v);
            turn(test::with_field(6, field));
            // The expected text starts from the speed the turn stored, so this checks the display
            // and not the conversion.
            const std::string want = format_fields("###", {static_cast<double>(p.fix.speed_shown)});
            EXPECT_EQ(row_text(p.con.screen, 5).substr(3, want.size()), want) << field << " x " << factor;
        }
    }
}

// "C" shows as the letter itself. The padding to six characters matters because the screen is
// reused: "TOKYO " has to blank the 4 left over from "WGS-84".
TEST_F(Turn, DatumTexts) {
    struct Case {
        const char* letter;
        const char* text;
    } cases[] = {{"A", "WGS-84"}, {"B", "TOKYO "}, {"C", "C     "}};
    for (const Case& c : cases) {
        turn(test::with_field(11, c.letter));
        EXPECT_EQ(p.fix.datum_text.substr(0, 6), c.text);
        EXPECT_EQ(cols(3, 47, 11), std::string("Cal.=") + c.text);
    }
}

TEST_F(Turn, SpeedInKnotsIsMarked) {
    p.fix.distance_unit_factor = 0.539957f;
    turn(invalid_fix());
    // 100 * 0.539957 = 53.9957 is rounded to 54, not cut to 53.
    EXPECT_EQ(p.fix.speed_shown, 54);
    EXPECT_EQ(cols(4, 1, 6), "Speed*");
    EXPECT_EQ(cols(5, 4, 3), " 54");
    p.fix.distance_unit_factor = 1.0f;
    turn(invalid_fix());
    // The blank has to be written, or the star of the turn before would remain.
    EXPECT_EQ(cols(4, 1, 6), "Speed ");
    EXPECT_EQ(cols(5, 4, 3), "100");
}

TEST_F(Turn, HoldSkipsOnlyTheSecondaryDisplays) {
    p.fix.display_hold = 1;
    turn(invalid_fix());
    EXPECT_EQ(p.fix.grid_locator, "");
    EXPECT_EQ(p.ind.speed_bar_top, 199);
    EXPECT_EQ(cols(1, 76, 1), " ");
    EXPECT_EQ(cols(3, 60, 9), "Angle=045");
    EXPECT_EQ(p.fix.first_display_pass, 0);  // cleared all the same
    p.fix.display_hold = 0;
    turn(invalid_fix());
    EXPECT_EQ(p.fix.grid_locator, "PM95UP");
    EXPECT_EQ(p.ind.speed_bar_top, 119);
    EXPECT_EQ(cols(1, 76, 1), "N");
}

// A press of F8 waits until the window after the secondary displays, and only opens when
// the waypoint view does not hold the plot area.
TEST_F(Turn, ViewKeysActOnlyAfterTheSecondaryDisplays) {
    int ran = 0;
    on_key(p, 8, [&](Program&) { ++ran; });
    key_suspend(p, 8);
    // The press arrives while the key is suspended. It has to stay pending through the next two
    // turns, one under the hold and one with the waypoint view on, and then run the handler once.
    key_pressed(p, 8);
    p.fix.display_hold = 1;
    turn(invalid_fix());
    EXPECT_EQ(ran, 0);
    p.fix.display_hold = 0;
    p.wp.waypoint_view_on = 1;
    turn(invalid_fix());
    EXPECT_EQ(ran, 0);
    p.wp.waypoint_view_on = 0;
    turn(invalid_fix());
    EXPECT_EQ(ran, 1);
    // The keys are suspended again when the turn ends, so a later press has to wait for another
    // window.
    EXPECT_EQ(p.keys.mode[8], KeyMode::suspended);
    EXPECT_EQ(p.keys.mode[9], KeyMode::suspended);
    EXPECT_EQ(p.keys.mode[1], KeyMode::enabled);
}

// A seek presses the keys of the run again at the boundaries they were taken at: one due at
// any boundary of the turn runs there, also while every other boundary has nothing to do
// (their count is then only added up). The plain turn passes as many.
TEST_F(Turn, AKeyDueInsideTheTurnRunsAtItsBoundary) {
    long long ran_at = -1;
    on_key(p, 5, [&](Program& q) { ran_at = q.player.steps; });
    key_enable(p, 5);
    p.plot.plot_origin_x = 259;
    p.plot.plot_origin_y = 112;
    p.con.steps_idle_below = 1'000'000;  // quiet: the script waits for more records
    PlayerState& pl = p.player;
    for (bool plotted : {false, true}) {
        SCOPED_TRACE(plotted ? "with the plot" : "before the first fix");
        const std::string line = plotted ? test::sample_line() : invalid_fix();
        if (plotted) turn(line);  // the first fix: the next turns plot
        long long from = pl.steps;
        p.setup.plain_drawing = true;
        turn(line);
        const long long plain_steps = pl.steps - from;
        p.setup.plain_drawing = false;
        from = pl.steps;
        turn(line);
        const long long steps = pl.steps - from;
        EXPECT_EQ(steps, plain_steps);
        ASSERT_GT(steps, 10);
        for (long long at = 1; at <= steps + 1; ++at) {
            from = pl.steps;
            pl.played = {{PlayedKey::function_key, from + at, 5, "", false}};
            pl.next_played = 0;
            pl.due_step = from + at;
            ran_at = -1;
            turn(line);
            EXPECT_EQ(ran_at, at <= steps ? from + at : -1) << "the key due at the turn's boundary " << at;
            EXPECT_EQ(pl.steps, from + steps);
        }
    }
}

TEST_F(Turn, APauseSkipsTheSecondaryDisplaysInSerialModeOnly) {
    ASSERT_TRUE(set_virtual_clock(p.con.clock, "2024-05-01T10:00:00"));
    float start = seconds_since_midnight(p.con.clock);
    advance_clock(p.con.clock, 12.3);
    measure_pause(p, start);
    EXPECT_NEAR(p.fix.catch_up_count, 12.3f, 0.001f);

    Program file_mode;
    // This carries the count of 12.3 over, so the file-mode turn has a pause that it must ignore.
    file_mode.fix = p.fix;
    file_mode.ind = p.ind;
    file_mode.plot.plot_scale_km = 10;
    file_mode.plot.awaiting_first_fix = 1;
    test::load_record(file_mode, invalid_fix());
    display_record(file_mode);
    EXPECT_EQ(file_mode.fix.grid_locator, "PM95UP");  // file mode skips nothing

    p.setup.input_mode = 1;
    for (int n = 1; n <= 13; ++n) {
        // An empty locator after the turn is the sign that the secondary displays were skipped, so
        // the old text has to go first.
        p.fix.grid_locator.clear();
        turn(invalid_fix());
        // Each serial record takes one off the count: after 12 records 0.3 is left and the
        // displays are still skipped, and the 13th takes it to -0.7 and they run.
        EXPECT_EQ(p.fix.grid_locator.empty(), n <= 12) << "record " << n;
    }
    EXPECT_NEAR(p.fix.catch_up_count, -0.7f, 0.001f);
}

TEST_F(Turn, PauseAcrossMidnightAndTheLongPauseBeeps) {
    char tmpl[] = "/tmp/gv-events-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    p.con.events = fdopen(fd, "w+");
    // The name is removed while the stream is open; the file itself lasts until TearDown closes
    // it, so nothing stays in /tmp.
    std::remove(tmpl);
    auto beeps = [&] {
        // Writing and reading share one stream, so it is flushed before the read and put back to
        // its end, where the next events belong. The count covers all events since the start, not
        // those since the last call.
        std::fflush(p.con.events);
        std::rewind(p.con.events);
        int n = 0;
        char line[256];
        while (std::fgets(line, sizeof line, p.con.events))
            if (std::string(line).find("beep") != std::string::npos) ++n;
        std::fseek(p.con.events, 0, SEEK_END);
        return n;
    };

    ASSERT_TRUE(set_virtual_clock(p.con.clock, "2024-05-01T23:59:50"));
    float start = seconds_since_midnight(p.con.clock);
    advance_clock(p.con.clock, 20);
    measure_pause(p, start);
    // The clock goes from 86390 to 10 seconds after midnight; the difference of -86380 needs a day
    // of 86400 added to give 20.
    EXPECT_NEAR(p.fix.catch_up_count, 20, 0.01f);
    EXPECT_EQ(beeps(), 0);

    start = seconds_since_midnight(p.con.clock);
    advance_clock(p.con.clock, 60);
    measure_pause(p, start);
    EXPECT_EQ(beeps(), 0);  // a minute exactly is no long pause

    start = seconds_since_midnight(p.con.clock);
    advance_clock(p.con.clock, 61);
    measure_pause(p, start);
    // Both beeps belong to this pause, since the running count was still 0 after the one of 60
    // seconds.
    EXPECT_EQ(beeps(), 2);
}

}  // namespace
}  // namespace gv
