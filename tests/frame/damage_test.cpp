// Sequences of records and keys that used to damage the screen for the rest of the run: each
// case plays one on the whole fixed screen and looks at the pixels that were damaged.
// Then the kept track: F7 after F8, F9 and F3 brings it back.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

#include "machine/console.h"
#include "display/display.h"
#include "display/sample_record.h"
#include "frame/frame.h"
#include "logging/logging.h"
#include "plot/plot.h"
#include "plot/plot_fixture.h"
#include "program/keys.h"
#include "receiver/receiver.h"
#include "satellites/satellites.h"
#include "waypoints/temp_dir.h"
#include "waypoints/waypoints.h"

namespace gv::test {
namespace {

// The program after set-up in file mode, on a scripted operator, in a directory of its own.
struct WholeScreen {
    // Declared before the member built from its path, so it is also destroyed after it.
    gvtest::TempDir dir;
    gvtest::InDir in{dir.path};   // the comment file goes to the current directory
    Program p;
    // Short names for parts of p, which must be declared above them because members are
    // initialised in order of declaration.
    Screen& s = p.con.screen;
    PlotState& g = p.plot;
    // Points to the backend that p.con owns, so that a case can queue the operator's answers.
    AnsweringBackend* backend = nullptr;
    // What a case keeps between playing and checking.
    std::vector<uint8_t> before_comment, before_right, before_left;
    // Where the marker stood when a comment was made; the marker itself moves on with later
    // records.
    int mark_x = 0, mark_y = 0;

    // Starting values come first, since the settings after them would otherwise be overwritten.
    // The file name and scale are in place before the fixed screen is drawn.
    WholeScreen() {
        set_starting_values(p);
        auto b = std::make_unique<AnsweringBackend>();
        // The pointer has to be taken before the move, which leaves b empty.
        backend = b.get();
        p.con.backend = std::move(b);
        set_virtual_clock(p.con.clock, "1991-12-20T12:34:56");
        p.setup.aspect = 0.47f;
        p.setup.aspect_inverse = 1 / 0.47f;
        p.setup.input_file_name = "drive.log";
        p.setup.crlf_text = "\r\n";
        g.plot_scale_km = 1;
        draw_fixed_screen(p);
        g.plot_origin_x = 240;
        g.plot_origin_y = 112;
    }
    // Runs before the members are destroyed, and also when a case ends early on EndProgram.
    ~WholeScreen() { close_all(p.con); }

    // The beacon-interval prompt: everything outside its two rows is as it was.
    void ask_and_compare() {
        // The prompt owns x 0 to 463 and y 8 to 23, that is 58 columns of text rows 2 and 3. These
        // three boxes cover the rest of the 640 by 200 screen and must be saved before the
        // question is asked.
        const std::vector<uint8_t> above = box(0, 0, 639, 7), beside = box(464, 8, 639, 23), below = box(0, 24, 639, 199);
        ask_beacon_interval(p);
        EXPECT_EQ(box(0, 0, 639, 7), above) << "row 1";
        EXPECT_EQ(box(464, 8, 639, 23), beside) << "right of the prompt";
        // After the first fix the prompt marks the position; nothing else is new.
        std::vector<uint8_t> want = below;
        // The circle is added to the wanted picture instead of being left out of the comparison,
        // so a missing mark fails too. The box starts at y 24, hence the index (y - 24) * 640 + x.
        if (p.plot.awaiting_first_fix == 0)
            for (auto [x, y] : circle_pixels(g.marker_x, g.marker_y)) want[static_cast<size_t>((y - 24) * 640 + x)] = 1;
        EXPECT_EQ(box(0, 24, 639, 199), want) << "the gauges and the plot";
    }

    // One record turn: 35 N 135 E moved by the given arc seconds, and the other fields.
    void record(float north_s = 0, float east_s = 0, const char* speed = " 12", const char* height = "  100",
                const char* sats = "4", char letter = 'N') {
        // Writes degrees, minutes and tenths of a second without separators, working in whole
        // tenths so that rounding cannot leave 60 seconds. For 350 seconds east of 135 degrees,
        // 4863500 tenths give 135, 05 and 500, so "13505500".
        auto dms = [](float s, int deg_digits) {
            const int tenths = static_cast<int>(s * 10 + 0.5f);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%0*d%02d%03d", deg_digits, tenths / 36000, tenths / 600 % 60, tenths % 600);
            return std::string(buf);
        };
        std::string line;
        // Fields are numbered from 1, as in sample_fields. The replacements must keep the width of
        // the field they stand in for, which is why speeds and heights are padded with blanks.
        for (int k = 1; k <= 23; ++k) {
            if (k == 3) line += letter + dms(35 * 3600 + north_s, 2);
            else if (k == 4) line += "E" + dms(135 * 3600 + east_s, 3);
            else if (k == 5) line += height;
            else if (k == 6) line += speed;
            else if (k == 10) line += sats;
            else line += sample_fields[k];
        }
        // Loading and displaying together make one turn, so each call also leaves behind the
        // screen state that the next one has to erase or move.
        load_record(p, line);
        display_record(p);
    }
    bool px(int x, int y) const { return pixel_at(s, x, y); }
    bool row_lit(int x1, int x2, int y) const {
        // Both ends count, and one dark pixel is enough to fail.
        for (int x = x1; x <= x2; ++x)
            if (!px(x, y)) return false;
        return true;
    }
    // The pixels of a box, to compare before and after.
    std::vector<uint8_t> box(int x1, int y1, int x2, int y2) const {
        // Pixels go out row by row from the top left corner, so in a box of width w the pixel dx,
        // dy from that corner is at dy * w + dx.
        const Block b = save_block(s, x1, y1, x2, y2);
        std::vector<uint8_t> out;
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) out.push_back(block_pixel(b, x, y));
        return out;
    }
    // The pixels the reference circle sets around (x, y), found on a blank screen.
    static std::vector<std::pair<int, int>> circle_pixels(int x, int y) {
        // A blank screen keeps the grid and other drawing out of the list. The search window is
        // wider than the radius of 3, so the whole outline is found.
        Screen blank;
        draw_circle(blank, x, y, 3, 15);
        std::vector<std::pair<int, int>> out;
        for (int yy = y - 4; yy <= y + 4; ++yy)
            for (int xx = x - 5; xx <= x + 5; ++xx)
                if (pixel_at(blank, xx, yy)) out.push_back({xx, yy});
        return out;
    }
};

TEST(WholeScreenTest, NoSequenceOfRecordsOrKeysDamagesTheScreen) {
    std::string title;
    std::vector<uint8_t> dial;
    {
        // The title and the dial are taken from a screen that has seen no record, as the reference
        // for the cases below. The block ends this screen's life before the first case makes its
        // own.
        WholeScreen fresh;
        title = row_text(fresh.s, 1).substr(0, 51);
        dial = fresh.box(560, 0, 639, 47);
    }
    // A case first plays its sequence and then checks the pixels. Lambdas that need the reference
    // title or dial capture it by reference; whatever else a check needs from the play is kept in
    // WholeScreen.
    struct Case {
        const char* what;
        std::function<void(WholeScreen&)> play;
        std::function<void(WholeScreen&)> check;
    } cases[] = {
        {"a first turn held by F1, then the first needle",
         [](WholeScreen& t) {
             // The held turn passes without a needle on the dial, so the second turn has to draw
             // one with no earlier needle to remove.
             t.p.fix.display_hold = 1;
             t.record();
             t.p.fix.display_hold = 0;
             t.record();
         },
         [&](WholeScreen& t) {
             EXPECT_EQ(row_text(t.s, 1).substr(0, 51), title);
             EXPECT_TRUE(t.px(602, 23)) << "the needle is drawn";
             // The dial's circle is whole: every pixel it had is still lit.
             const std::vector<uint8_t> now = t.box(560, 0, 639, 47);
             // Only pixels lit on the untouched dial are compared, because the needle rightly
             // lights others.
             for (size_t i = 0; i < dial.size(); ++i)
                 if (dial[i]) EXPECT_TRUE(now[i]) << "dial pixel " << i;
         }},
        {"a speed of 199, then 50",
         [](WholeScreen& t) {
             // The high reading reaches the top of the gauge; the lower one then makes the program
             // take the bar back, which must not take the edge line with it.
             t.record(0, 0, "199");
             t.record(0, 0, " 50");
         },
         [](WholeScreen& t) {
             EXPECT_TRUE(t.row_lit(25, 50, 40)) << "the gauge's top edge";
             // One row above the top edge, where nothing of the high bar may remain.
             EXPECT_FALSE(t.px(30, 39));
         }},
        {"a speed of 250, then 10",
         [](WholeScreen& t) {
             t.record(0, 0, "250");
             t.record(0, 0, " 10");
         },
         [](WholeScreen& t) { EXPECT_TRUE(t.row_lit(25, 50, 40)); }},
        {"a negative speed, then 50, then again negative",
         [](WholeScreen& t) {
             // Going below zero twice tests both the step up from a negative speed and the step
             // down to it, and the last record erases once more.
             t.record(0, 0, " -5");
             t.record(0, 0, " 50");
             t.record(0, 0, " -5");
             t.record(0, 0, " 12");
         },
         [](WholeScreen& t) {
             EXPECT_TRUE(t.row_lit(25, 50, 199)) << "the gauge's bottom edge";
             EXPECT_TRUE(t.row_lit(25, 50, 40));
         }},
        {"a height marker on row 199, then another height",
         [](WholeScreen& t) {
             // The marker first lies on the same row as the gauge's base line, so removing it for
             // the next height could take the line away.
             t.record(0, 0, " 12", " -800");
             t.record(0, 0, " 12", "    0");
         },
         [](WholeScreen& t) {
             EXPECT_TRUE(t.row_lit(468, 493, 199)) << "the base line";
             EXPECT_TRUE(t.row_lit(469, 492, 135));
         }},
        {"a jump of the marker over several squares and back",
         [](WholeScreen& t) {
             t.record();
             t.record(0, 350);   // some 450 px east: a shift, and the marker still outside
             t.record(0, 350);
             t.record(0, 350);
         },
         [](WholeScreen& t) {
             // The first fix's circle and marker were at (240, 112) and have moved three squares
             // to the left; where the picture was between, nothing but the grid is left.
             for (int y = 108; y <= 116; ++y)
                 for (int x = 100; x <= 250; ++x) EXPECT_EQ(t.px(x, y), grid_pixel(x, y)) << x << "," << y;
             // The shift is 3 squares of 51 pixels, so the centre goes from 240 to 87 and the
             // circle's right edge to 90. That is why the grid check above can start at x 100.
             EXPECT_TRUE(t.px(240 - 3 * 51 + 3, 112)) << "the circle moved with the picture";
         }},
        {"the beacon-interval prompt refused twice, before the first fix",
         [](WholeScreen& t) {
             // Before the first fix no position mark may appear, so ask_and_compare expects the
             // area below the prompt unchanged. Two answers are refused and the third is taken.
             t.p.plot.awaiting_first_fix = 1;
             t.backend->answers = {"abc\r", "1,2\r", "20\r"};
             t.ask_and_compare();
         },
         [](WholeScreen& t) { EXPECT_EQ(t.p.link.beacon_interval_s, 20); }},
        {"the beacon-interval prompt refused twenty times: the screen scrolls",
         [](WholeScreen& t) {
             // A record comes first, so this time the prompt is asked with a picture on the plot
             // that scrolling could displace.
             t.record();
             for (int i = 0; i < 20; ++i) t.backend->answers.push_back("x\r");
             t.backend->answers.push_back("30\r");
             t.ask_and_compare();
         },
         [](WholeScreen& t) {
             EXPECT_EQ(t.p.link.beacon_interval_s, 30);
             EXPECT_EQ(row_text(t.s, 2).substr(0, 58), std::string(58, ' ')) << "no leftovers of the refusals";
         }},
        {"the end of a replay without a valid fix",
         [](WholeScreen& t) {
             t.record(0, 0, " 12", "  100", "4", 'n');
             // The answer E ends the program by throwing EndProgram. It is caught here, inside the
             // play, so that the check still runs.
             t.backend->answers = {"E"};
             EXPECT_THROW(show_end_of_input(t.p), EndProgram);
         },
         [&](WholeScreen& t) {
             EXPECT_EQ(row_text(t.s, 1).substr(0, 51), title) << "no circle at (0, 0)";
             EXPECT_EQ(row_text(t.s, 2).substr(61, 9), "[ E O F ]");
         }},
        {"a comment longer than its row",
         [](WholeScreen& t) {
             // The fixture starts in file mode, while this case needs an open log. The comment
             // file takes the log's name with its first character replaced by C, so 91122045.296
             // gives C1122045.296.
             t.p.setup.input_mode = 1;
             t.p.log.log_file_name = "91122045.296";
             t.p.link.aux_link_state = 0;   // no link device
             open_log(t.p);
             t.record();
             // The three boxes are saved after the record is drawn and before the prompt opens, so
             // any difference later comes from the comment alone.
             t.before_comment = t.box(0, 24, 639, 199);
             t.before_right = t.box(464, 8, 639, 23);
             t.before_left = t.box(0, 8, 463, 23);
             // 120 characters are more than the 80 columns of a row.
             t.backend->answers = {std::string(120, 'c') + "\r"};
             enter_comment(t.p);
         },
         [](WholeScreen& t) {
             EXPECT_EQ(row_text(t.s, 2).substr(61, 9), "[Writing]");
             EXPECT_EQ(t.box(464, 8, 639, 23), t.before_right) << "the log indicator and row 3 beyond column 58";
             // Below row 3 only the comment's mark at the marker is new.
             const std::vector<uint8_t> now = t.box(0, 24, 639, 199);
             for (int y = 24; y <= 199; ++y)
                 for (int x = 0; x < 640; ++x) {
                     const size_t i = static_cast<size_t>(y - 24) * 640 + static_cast<size_t>(x);
                     // The comment's mark may change a patch of 7 by 5 pixels around the marker;
                     // everything outside it must match.
                     if (std::abs(x - t.g.marker_x) <= 3 && std::abs(y - t.g.marker_y) <= 2) continue;
                     EXPECT_EQ(now[i], t.before_comment[i]) << x << "," << y;
                 }
             EXPECT_EQ(t.box(0, 8, 463, 23), t.before_left) << "rows 2 and 3 as before the prompt: " << row_text(t.s, 2);
             // The file holds the record the comment belongs to, then the comment uncut, each
             // ended by CR LF.
             EXPECT_EQ(gvtest::read_file(t.dir.file("C1122045.296")),
                       t.p.rec.record_line + "\r\n" + std::string(120, 'c') + "\r\n")
                 << "the whole comment is written";
         }},
        {"F5 before the first fix",
         [](WholeScreen& t) {
             t.p.setup.input_mode = 1;
             t.p.plot.awaiting_first_fix = 1;
             // The log is already frozen when the key comes, and with no fix yet the indicator
             // must read FREEZE afterwards.
             t.p.log.log_frozen = 1;
             toggle_log_writing(t.p);
         },
         [](WholeScreen& t) { EXPECT_EQ(row_text(t.s, 2).substr(61, 9), "[FREEZE ]"); }},
        {"a comment, then the next record moves on",
         [](WholeScreen& t) {
             t.record();
             t.record(0, 3);
             // The marker's place is noted before the comment, because the two records after it
             // move the marker away from the mark.
             t.mark_x = t.g.marker_x;
             t.mark_y = t.g.marker_y;
             t.backend->answers = {"here\r"};
             enter_comment(t.p);
             t.record(0, 6);
             t.record(0, 9);
         },
         [](WholeScreen& t) {
             for (auto [x, y] : WholeScreen::circle_pixels(t.mark_x, t.mark_y)) EXPECT_TRUE(t.px(x, y)) << "mark pixel " << x << "," << y;
         }},
        {"a long replay file name",
         [](WholeScreen& t) {
             t.p.setup.input_file_name = "/home/operator/drives/2024-05-01-morning.log";
             // The constructor drew the screen with the short name, so it has to be drawn again
             // for the long one.
             draw_fixed_screen(t.p);
             t.record();
         },
         [](WholeScreen& t) { EXPECT_EQ(row_text(t.s, 1).substr(54), "I_FILE=01-morning.logN    "); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a screen of its own, so damage from one cannot show up in the next.
        WholeScreen t;
        try {
            c.play(t);
        } catch (const EndProgram& e) {
            // An unexpected end fails this case without stopping the others. Its check is skipped,
            // since the sequence was not played to the end.
            ADD_FAILURE() << "the program ended with " << e.status;
            continue;
        }
        c.check(t);
    }
}

}  // namespace
}  // namespace gv::test
