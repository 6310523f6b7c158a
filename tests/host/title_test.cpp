// The window title: the program's name, then the parts that are set, in their fixed order.
#include <gtest/gtest.h>

#include "machine/console.h"

namespace gv {
namespace {

TEST(WindowTitle, JoinsTheSetPartsInOrderAndCountsOnlyChanges) {
    Console con;
    EXPECT_EQ(window_title(con), "gpsview");
    set_title_part(con, TitlePart::link, "link down");
    set_title_part(con, TitlePart::progress, "kent-run.log");
    EXPECT_EQ(window_title(con), "gpsview - kent-run.log - link down");
    uint64_t changes = con.title_changes;
    set_title_part(con, TitlePart::link, "link down");
    EXPECT_EQ(con.title_changes, changes);
    set_title_part(con, TitlePart::progress, "");
    EXPECT_EQ(window_title(con), "gpsview - link down");
    EXPECT_GT(con.title_changes, changes);
}

}  // namespace
}  // namespace gv
