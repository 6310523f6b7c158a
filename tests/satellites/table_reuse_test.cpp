// The satellite table and the sky view leave alone what they drew before: checked against the
// plain way of drawing (old bar cleared and new one filled; every block and the whole frame
// drawn again on every pass).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "machine/screen.h"
#include "program/program.h"
#include "satellites/satellites.h"
#include "satellites/satellite_fixture.h"

namespace gv::test {
namespace {

class SatelliteReuse : public SatelliteTest {
protected:
    // A second program drawing the plain way, set up like the first.
    Program plain;

    void SetUp() override {
        SatelliteTest::SetUp();
        plain.fix = p.fix;
    }

    void expect_same(const std::string& where) {
        ASSERT_TRUE(p.con.screen.px == plain.con.screen.px) << where << ": " << first_difference();
        EXPECT_EQ(p.con.screen.row, plain.con.screen.row) << where;
        EXPECT_EQ(p.con.screen.col, plain.con.screen.col) << where;
        EXPECT_EQ(p.sat.sat_state_colour, plain.sat.sat_state_colour) << where;
        EXPECT_EQ(p.sat.sky_redraw, plain.sat.sky_redraw) << where;
    }

    // 3000 passes of the table (and part of the time the sky view) on both programs.
    void run_passes(unsigned seed, const std::string& letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqz@.\x01\xff") {
        std::mt19937 rng(seed);
        auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        std::vector<std::string> groups(8, "AAAAA");
        for (std::string& g : groups)
            for (char& c : g) c = letters[pick(letters.size())];
        for (int pass = 0; pass < 3000; ++pass) {
            // Mostly the same groups; now and then one character of one, a short or empty group,
            // or a level that runs far.
            if (pick(3) == 0) {
                std::string& g = groups[pick(8)];
                if (g.size() < 5) g = "AAAAA";
                g[pick(5)] = letters[pick(letters.size())];
                if (pick(20) == 0) g.resize(pick(5));
            }
            if (pick(40) == 0) {
                std::string& g = groups[pick(8)];
                g.resize(5, 'A');
                g[4] = pick(2) ? 'z' : '\x01';
            }
            for (int k = 1; k <= 8; ++k) p.rec.field[11 + k] = plain.rec.field[11 + k] = groups[static_cast<size_t>(k - 1)];
            if (pass % 500 == 250) {
                toggle_sky_view(p);
                toggle_sky_view(plain);
            }
            // Something else drawing, the same on both screens.
            if (pick(25) == 0) {
                const int x = 380 + static_cast<int>(pick(260)), y = 20 + static_cast<int>(pick(180));
                const int w = static_cast<int>(pick(40)), h = static_cast<int>(pick(12)), colour = pick(2) ? 15 : 0;
                fill_box(p.con.screen, x, y, x + w, y + h, colour);
                fill_box(plain.con.screen, x, y, x + w, y + h, colour);
            }
            if (pick(60) == 0) {
                const int x = 60 + static_cast<int>(pick(400)), y = 30 + static_cast<int>(pick(160));
                set_pixel(p.con.screen, x, y, 15);
                set_pixel(plain.con.screen, x, y, 15);
            }
            if (pick(80) == 0) {
                const int row = 4 + static_cast<int>(pick(22)), col = 40 + static_cast<int>(pick(41));
                for (Screen* screen : {&p.con.screen, &plain.con.screen}) {
                    place_cursor(*screen, row, col);
                    write_text(*screen, "Xy");
                }
            }
            p.fix.sats_used = plain.fix.sats_used = static_cast<int16_t>(2 + pick(4));
            p.fix.dop_index = plain.fix.dop_index = static_cast<int16_t>(pick(19));
            show_satellites(p);
            // The plain way: nothing is taken as it was.
            drop_watch(plain.con.screen, plain.sat.table_watch);
            drop_watch(plain.con.screen, plain.sat.sky_watch);
            show_satellites(plain);
            expect_same("pass " + std::to_string(pass));
            if (HasFatalFailure()) return;
        }
    }

    std::string first_difference() const {
        for (size_t i = 0; i < p.con.screen.px.size(); ++i)
            if (p.con.screen.px[i] != plain.con.screen.px[i])
                return "cell row " + std::to_string(i / text_cols + 1) + " column " + std::to_string(i % text_cols + 1);
        return "none";
    }
};

// The bar of a block from one level to the next, on a screen full of other pixels, against
// clearing the old bar's box and filling the new one's.
TEST_F(SatelliteReuse, LevelBarIsTheOldBarClearedAndTheNewOneFilled) {
    const std::vector<std::vector<char>> runs = {
        {'M', 'Z', 'B', 'M'},                 // within the box, up and down
        {'M', '@', 'M', '@', '@'},            // to level 0 and back
        {'z', '\xff', 'q', 'A'},              // past the box and the screen edge
        {'.', 'M', '\x01', '@', '\x01', 'C'}, // running left, to the right and back
        {'\x00', '\xff', '\x00'},             // the longest both ways
    };
    std::mt19937 rng(7);
    for (size_t n = 0; n < p.con.screen.px.size(); ++n) p.con.screen.px[n] = plain.con.screen.px[n] = rng() * uint64_t{0x9E3779B97F4A7C15u};
    for (int k : {1, 4, 5, 8}) {
        for (const std::vector<char>& run : runs) {
            for (char level : run) {
                p.rec.field[11 + k] = std::string("AAAA") + level;
                draw_level_bar(p, k);
                // The plain way.
                SatelliteState& t = plain.sat;
                if (t.sat_level[k] != 0 && t.sat_bar_x1[k] != 0)
                    fill_box(plain.con.screen, t.sat_bar_x1[k], t.sat_bar_y1[k], t.sat_bar_x2[k], t.sat_bar_y2[k], 0);
                const int l = static_cast<unsigned char>(level) - 64, r = k <= 4 ? k : k - 4, x1 = k <= 4 ? 528 : 586;
                t.sat_level[k] = static_cast<int16_t>(l);
                if (l != 0) {
                    t.sat_bar_x1[k] = static_cast<int16_t>(x1), t.sat_bar_y1[k] = static_cast<int16_t>(40 * r + 25);
                    t.sat_bar_x2[k] = static_cast<int16_t>(x1 + 2 * l), t.sat_bar_y2[k] = static_cast<int16_t>(40 * r + 30);
                    fill_box(plain.con.screen, x1, 40 * r + 25, x1 + 2 * l, 40 * r + 30, 15);
                }
                ASSERT_TRUE(p.con.screen.px == plain.con.screen.px)
                    << "channel " << k << " level " << l << ": " << first_difference();
            }
        }
    }
}

// Passes over records that mostly repeat, with groups of every kind (lower case, bars running
// either way and off the screen, short and empty groups), the sky view on part of the time and
// now and then something else drawing over the table or the sky: every pass leaves the screen,
// the cursor and the colour exactly as drawing everything again would.
TEST_F(SatelliteReuse, PassesLeaveWhatDrawingEverythingAgainWould) {
    for (unsigned seed : {18u, 1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        p = Program{};
        plain = Program{};
        SetUp();
        run_passes(seed);
        if (HasFatalFailure()) return;
    }
}

// The same with most satellites in use, so that the sky view draws many marks: a pass with no
// redraw of the frame leaves a mark the last pass drew at the same place, a redraw puts every
// mark back, and the marks of a moved satellite wait for the next redraw, as drawn plainly.
// Some DOP texts are shorter than others: the frame comes back where a shorter line leaves
// the cells of a longer one.
TEST_F(SatelliteReuse, PassesWithSatellitesInUseLeaveWhatDrawingEverythingAgainWould) {
    for (unsigned seed : {7u, 8u, 9u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        p = Program{};
        plain = Program{};
        SetUp();
        for (int i = 1; i <= 6; ++i) p.fix.dop_texts[i] = plain.fix.dop_texts[i] = std::string(1, ' ') + std::string(static_cast<size_t>(i), '0' + i);
        run_passes(seed, "FFFFFFFFFFFFFFFFDEGHMPQaciz");
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace gv::test
