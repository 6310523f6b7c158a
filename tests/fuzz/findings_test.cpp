// What hostile input found, one case per finding: each case holds the program to the mended
// behaviour. A case whose code belongs to another part of the program is disabled until that
// part is mended; its comment says what happens and what the mend should be.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "display/display.h"
#include "display/sample_record.h"
#include "frame/frame.h"
#include "receiver/receiver.h"

namespace gv {
namespace {

// The program after start-up in file mode, as setup_and_run draws it.
std::unique_ptr<Program> set_up(const std::string& file_name, float scale_km) {
    auto prog = std::make_unique<Program>();
    Program& p = *prog;
    set_graphics_mode(p.con.screen);
    set_starting_values(p);
    p.setup.input_file_name = file_name;
    p.setup.start_x = 259;
    p.setup.start_y = 112;
    p.plot.plot_scale_km = scale_km;
    draw_fixed_screen(p);
    p.plot.plot_origin_x = p.setup.start_x;
    p.plot.plot_origin_y = p.setup.start_y;
    return prog;
}

bool blank(const Screen& s, int row, int col, int n) {
    return row_text(s, row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(n)).find_first_not_of(' ') ==
           std::string::npos;
}

// The replay file name (typed at start-up, up to 255 characters) was written after "I_FILE=" at
// row 1, column 55 and wrapped onto rows 2 to 4, where the columns the record turn does not
// rewrite kept it for the whole run. It is cut at the end of row 1.
TEST(Finding, ALongReplayFileNameStaysOnTheTitleRow) {
    const std::string name = "drive/" + std::string(200, 'x') + ".log";
    auto prog = set_up(name, 10);
    const Screen& s = prog->con.screen;
    // The end of the name, the part that tells files apart, up to the north mark in column 76.
    EXPECT_EQ(row_text(s, 1).substr(54, 21), "I_FILE=" + name.substr(name.size() - 14));
    // Left of the heading dial, rows 2 and 3 are empty before the first record, and so is
    // row 4 right of the plot frame.
    for (int row = 2; row <= 3; ++row) EXPECT_TRUE(blank(s, row, 1, 70)) << row_text(s, row);
    EXPECT_TRUE(blank(s, 4, 60, 12)) << row_text(s, 4);
    // A name that fits is shown whole; one character more and it loses its first.
    auto fits = set_up("ample/kent.log", 10);
    EXPECT_EQ(row_text(fits->con.screen, 1).substr(54, 22), "I_FILE=ample/kent.log ");
    auto longer = set_up("samples/kent.log", 10);
    EXPECT_EQ(row_text(longer->con.screen, 1).substr(54, 22), "I_FILE=mples/kent.log ");
    EXPECT_TRUE(blank(fits->con.screen, 2, 1, 70));
    EXPECT_TRUE(blank(longer->con.screen, 2, 1, 70));
}

// A plot scale of 1000 km per square or more (any positive single is accepted at start-up and
// at F3, 1e30 among them) is written with "###.##km/gr" at row 2, column 50 as "%" and all its
// digits: for 1e30 that is 40 characters. They must stop at the end of row 2 rather than run
// onto row 3 over "Position=".
TEST(Finding, AHugePlotScaleStaysOnItsRow) {
    for (float scale : {1e30f, FLT_MAX}) {
        SCOPED_TRACE(scale);
        auto prog = set_up("drive.log", scale);
        Program& p = *prog;
        test::load_record(p, test::with_field(3, "n3539291"));
        display_record(p);
        const std::string row2 = row_text(p.con.screen, 2), row3 = row_text(p.con.screen, 3);
        EXPECT_EQ(row2.substr(49, 1), "%");
        EXPECT_EQ(row3.substr(0, 10), "Position=n") << row3;
    }
}

}  // namespace
}  // namespace gv
