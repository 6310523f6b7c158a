/*
 * Default-constructs a Program and expects its console screen to report row 1.
 */
#include <gtest/gtest.h>

#include "frame/program.h"

TEST(Program, BuildsOnAHeadlessConsole) {
    gv::Program p;
    EXPECT_EQ(p.con.screen.row, 1);
}
