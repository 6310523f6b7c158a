// The status rows written piece by piece (display/status_rows.h) against the plain drawing: two
// programs take the same records, and whatever draws on the rows in between (or during a turn,
// from a key's handler) the same; after every turn their screens, cursors and decoded values
// must be the same.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "display/display.h"
#include "display/sample_record.h"
#include "machine/screen.h"
#include "program/keys.h"

namespace gv {
namespace {

void set_up(Program& p, bool plain) {
    test::set_up_turn(p);
    p.setup.plain_drawing = plain;
}

class StatusRowsBothWays : public ::testing::Test {
protected:
    void SetUp() override {
        set_up(fast, false);
        set_up(plain, true);
    }
    void both(const std::function<void(Program&)>& f) {
        f(fast);
        f(plain);
    }
    // One record's turn in both programs, then the two compared.
    void turn(const std::string& line, const std::string& what) {
        both([&](Program& p) {
            test::load_record(p, line);
            display_record(p);
        });
        expect_same(what);
    }
    void expect_same(const std::string& what) {
        const Screen &a = fast.con.screen, &b = plain.con.screen;
        EXPECT_EQ(screen_text(a), screen_text(b)) << what;
        EXPECT_TRUE(a.px == b.px) << what;
        EXPECT_EQ(a.row, b.row) << what;
        EXPECT_EQ(a.col, b.col) << what;
        const FixState &f = fast.fix, &g = plain.fix;
        EXPECT_EQ(f.lat_hemisphere, g.lat_hemisphere) << what;
        EXPECT_EQ(f.current_lat_s, g.current_lat_s) << what;
        EXPECT_EQ(f.current_lon_s, g.current_lon_s) << what;
        EXPECT_EQ(f.height_m, g.height_m) << what;
        EXPECT_EQ(f.speed_shown, g.speed_shown) << what;
        EXPECT_EQ(f.heading_deg, g.heading_deg) << what;
        EXPECT_EQ(f.sats_used, g.sats_used) << what;
        EXPECT_EQ(f.dop_index, g.dop_index) << what;
        EXPECT_EQ(f.datum_text, g.datum_text) << what;
        EXPECT_EQ(f.grid_locator, g.grid_locator) << what;
        EXPECT_EQ(f.time_ref_word, g.time_ref_word) << what;
    }
    Program fast, plain;
};

std::string invalid_fix(int n = 0, const std::string& value = "") {
    std::string line = n == 0 ? test::sample_line() : test::with_field(n, value);
    return line.replace(19, 1, "n");  // latitude letter "n": no valid fix
}

// Something draws over the rows between two records: the next record, with the same fields or
// one changed, shows them whole again.
TEST_F(StatusRowsBothWays, DrawnOverBetweenRecords) {
    const auto blanks = [](int row, int col, int n) {
        return [=](Program& p) {
            place_cursor(p.con.screen, row, col);
            write_text(p.con.screen, std::string(static_cast<size_t>(n), ' '));
        };
    };
    struct Case {
        const char* what;
        std::function<void(Program&)> draw;
    };
    const Case cases[] = {
        {"the seconds blanked", blanks(2, 33, 2)},
        {"the date blanked", blanks(2, 1, 25)},
        {"the locator and scale blanked", blanks(2, 40, 22)},
        {"the position blanked", blanks(3, 1, 36)},
        {"the satellites, datum and angle blanked", blanks(3, 37, 32)},
        {"the speed blanked", blanks(4, 1, 6)},
        {"the speed digits blanked", blanks(5, 1, 6)},
        {"the height blanked", blanks(4, 60, 12)},
        {"the height digits blanked", blanks(5, 60, 5)},
        {"one pixel in the angle", [](Program& p) { set_pixel(p.con.screen, 530, 20, 15); }},
        {"a box over the speed", [](Program& p) { fill_box(p.con.screen, 0, 24, 47, 39, 7); }},
        {"the dial cleared", [](Program& p) { fill_box(p.con.screen, 570, 8, 639, 39, 0); }},
        {"the screen cleared", [](Program& p) { clear_screen(p.con.screen); }},
        {"the screen scrolled", [](Program& p) {
             place_cursor(p.con.screen, 25, 1);
             write_line(p.con.screen, "x");
         }},
    };
    for (const Case& c : cases) {
        fast = Program{};
        plain = Program{};
        SetUp();
        turn(invalid_fix(), c.what);
        turn(invalid_fix(), c.what);
        both(c.draw);
        turn(invalid_fix(), std::string(c.what) + ", the same record after");
        both(c.draw);
        turn(invalid_fix(7, "046"), std::string(c.what) + ", the heading changed after");
        turn(invalid_fix(7, "046"), std::string(c.what) + ", and the same again");
    }
}

// A key's handler runs at a boundary inside the turn and draws over the rows: the pieces
// written after it in the same turn are written whole, and the next turn mends the rest.
TEST_F(StatusRowsBothWays, DrawnOverDuringTheTurn) {
    turn(invalid_fix(), "first");
    turn(invalid_fix(), "second");
    both([](Program& p) {
        on_key(p, 1, [](Program& q) {
            for (int row = 2; row <= 5; ++row) {
                place_cursor(q.con.screen, row, 1);
                write_text(q.con.screen, std::string(71, '#'));
            }
        });
        key_enable(p, 1);
        key_pressed(p, 1);
    });
    turn(invalid_fix(), "the handler's turn");
    // The time line came before the handler: what it wrote stays there until the next turn.
    EXPECT_EQ(row_text(fast.con.screen, 2).substr(0, 10), "##########");
    turn(invalid_fix(), "the turn after");
    turn(invalid_fix(6, "101"), "a changed speed after");
}

// Texts that run past their place: a long weekday name pushes the time over the locator, a
// huge scale runs to the end of row 2 over the dial, a short record leaves fields out, and
// odd characters make odd texts.
TEST_F(StatusRowsBothWays, TextsThatRunOn) {
    both([](Program& p) { p.fix.weekday_names[4] = "WEDNESDAY"; });
    for (const char* seconds : {"07", "08", "08", "09"}) {
        const std::string line = invalid_fix(2, std::string("95010330905") + seconds);
        turn(line, std::string("a long weekday at ") + seconds);
    }
    // The same time after a weekday of another length: it moves along the row.
    both([](Program& p) { p.fix.weekday_names[2] = "MONDAY"; });
    turn(invalid_fix(2, "9501030090509"), "Sunday");
    turn(invalid_fix(2, "9501031090509"), "Monday, the same time");
    turn(invalid_fix(2, "9501030090509"), "Sunday again, the same time");
    both([](Program& p) { p.plot.plot_scale_km = 1e12f; });
    turn(invalid_fix(), "a huge scale");
    turn(invalid_fix(), "a huge scale again");
    both([](Program& p) { p.plot.plot_scale_km = 10; });
    turn(invalid_fix(), "the scale back");
    turn(invalid_fix().substr(0, 44), "a record that ends in the speed");
    turn(invalid_fix().substr(0, 44), "and again");
    turn(invalid_fix(), "a whole record after");
    turn(invalid_fix(6, "-5 "), "an odd speed");
    turn(invalid_fix(6, "-5 "), "an odd speed again");
    turn(invalid_fix(3, "nx5y9291"), "an odd latitude");
    turn(invalid_fix(3, "nx5y9291"), "an odd latitude again");
    both([](Program& p) { p.fix.distance_unit_factor = 0.539957f; });
    turn(invalid_fix(), "in knots");
    turn(invalid_fix(), "in knots again");
}

}  // namespace
}  // namespace gv
