// The window title: the program's name, then the parts that are set, in their fixed order, and
// shown at most ten times a second.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "machine/console.h"
#include "support/run_gpsview.h"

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

namespace gv {
namespace {

// The title on the virtual clock, with its events going to a file the test reads back.
class TitleRate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(set_virtual_clock(con.clock, "2026-01-01T12:00:00"));
        con.events = std::tmpfile();
        ASSERT_TRUE(con.events);
    }
    void TearDown() override { std::fclose(con.events); }

    std::string events() {
        std::fflush(con.events);
        std::rewind(con.events);
        std::string text;
        for (int c; (c = std::fgetc(con.events)) != EOF;) text += static_cast<char>(c);
        std::fseek(con.events, 0, SEEK_END);
        return text;
    }

    Console con;
};

// Each step: a part set (or nothing), the clock moved on, a look at the title; what the events
// have said by then.
TEST_F(TitleRate, AtMostTenTimesASecondAndTheLastTextAlwaysArrives) {
    struct Step {
        const char* progress;  // nullptr: left as it is
        double advance_s;
        bool shown;
        const char* events_after;
    };
    const Step steps[] = {
        {"1 %", 0, true, "0 title gpsview - 1 %\n"},
        {"2 %", 0.05, false, "0 title gpsview - 1 %\n"},
        {"3 %", 0.03, false, "0 title gpsview - 1 %\n"},
        // 2 % was never shown: 3 % took its place, and comes when the tenth of a second is over.
        {nullptr, 0.02, true, "0 title gpsview - 1 %\n0 title gpsview - 3 %\n"},
        {nullptr, 5, false, "0 title gpsview - 1 %\n0 title gpsview - 3 %\n"},
        // After a quiet while a change is shown at once.
        {"4 %", 0, true, "0 title gpsview - 1 %\n0 title gpsview - 3 %\n0 title gpsview - 4 %\n"},
        // Changed and back again before it was shown: nothing new to say.
        {"5 %", 0.01, false, "0 title gpsview - 1 %\n0 title gpsview - 3 %\n0 title gpsview - 4 %\n"},
        {"4 %", 0.2, false, "0 title gpsview - 1 %\n0 title gpsview - 3 %\n0 title gpsview - 4 %\n"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.progress ? s.progress : "(no change)");
        if (s.progress) set_title_part(con, TitlePart::progress, s.progress);
        advance_clock(con.clock, s.advance_s);
        EXPECT_EQ(show_title_now(con), s.shown);
        EXPECT_EQ(events(), s.events_after);
    }
}

TEST_F(TitleRate, AChangeHeldBackIsDueAfterTheRestOfTheTenthAndShownAtTheEnd) {
    EXPECT_LT(title_due_in(con), 0);  // nothing waits
    set_title_part(con, TitlePart::link, "link down");
    EXPECT_EQ(title_due_in(con), 0);
    ASSERT_TRUE(show_title_now(con));
    set_title_part(con, TitlePart::link, "");
    advance_clock(con.clock, 0.04);
    EXPECT_NEAR(title_due_in(con), 0.06, 1e-6);
    EXPECT_FALSE(show_title_now(con));
    // The run ends before its time: the last text is not lost.
    EXPECT_TRUE(show_title_now(con, true));
    EXPECT_LT(title_due_in(con), 0);
    EXPECT_EQ(events(), "0 title gpsview - link down\n0 title gpsview\n");
}

}  // namespace
}  // namespace gv

namespace gv {
namespace {

// A headless replay says its title in the events as a window would show it: the replay's
// first place, and its last however fast the replay went, just before the end.
TEST(TitleEvents, AFastReplayEndsWithItsLastPlaceAndIsNotToldEveryRecord) {
    const std::string dir = gvtest::make_temp_dir("title");
    const std::string source = GPSVIEW_SOURCE_DIR;
    gvtest::write_file(dir + "/script", gvtest::read_file(source + "/samples/drive.script") +
                                            "wait records 7745\nkey E\n");
    gvtest::RunResult r = gvtest::run_gpsview({"--headless", "--script", dir + "/script", "--events", dir + "/events",
                                               "--clock", "2026-01-01T12:00:00"},
                                              source);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> titles;
    std::string last_line;
    std::istringstream in(gvtest::read_file(dir + "/events"));
    for (std::string line; std::getline(in, line);) {
        if (line.find(" title ") != std::string::npos) titles.push_back(line);
        last_line = line;
    }
    EXPECT_EQ(last_line, "7745 exit 0");
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front().rfind("0 title gpsview - kent-run.log - 0 - full speed", 0), 0u) << titles.front();
    EXPECT_EQ(titles.back().rfind("7745 title gpsview - kent-run.log - 14/05/10", 0), 0u) << titles.back();
    EXPECT_NE(titles.back().find(" - 7,745/7,745 (100 %) - full speed"), std::string::npos) << titles.back();
    // The clock stood still all along: no more than the first and the last.
    EXPECT_EQ(titles.size(), 2u);
    gvtest::remove_tree(dir);
}

}  // namespace
}  // namespace gv
