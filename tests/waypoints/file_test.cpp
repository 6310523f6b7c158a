// Loading the waypoint file: the eight items per waypoint, the count, and how a damaged
// file ends the load.
#include <gtest/gtest.h>

#include <random>

#include "machine/console.h"
#include "frame/frame.h"
#include "waypoints/temp_dir.h"
#include "waypoints/waypoints.h"

namespace {

using gvtest::TempDir;

// A fresh program and folder for each test. The folder is declared first and so destroyed last,
// after the program that reads from it.
struct WaypointFile : ::testing::Test {
    TempDir dir;
    gv::Program p;
    void SetUp() override {
        gv::on_error(p, true);   // installed by the channel opening before the load
        p.setup.data_dir = dir.path + "/";
        p.wp.waypoint_file_name = "WAYPOI.DAT";
    }
    // Runs before the members are destroyed, so channels are closed while the folder still exists.
    void TearDown() override { gv::close_all(p.con); }
    void load(const std::string& content) {
        gvtest::write_file(dir.file("WAYPOI.DAT"), content);
        gv::load_waypoints(p);
    }
    // Waypoints count from 1: the first one loaded is entry(1).
    const gv::WaypointEntry& entry(int k) const { return p.wp.waypoint_table[k]; }
};

const std::string three_lines =
    "TOKYO,N3539123,E13945123,1,a1,b1,c1,d1\r\n"
    "OSAKA,N3441000,E13530000,2,a2,b2,c2,d2\r\n"
    "NAGOYA ST,N3510000,E13654000,-3,a3,b3,c3,d3\r\n";

// The arrays begin with a filler so that index k matches the table's. A failed ASSERT leaves this
// function, not the test that called it.
void expect_three(const WaypointFile& t) {
    ASSERT_EQ(t.p.wp.waypoint_count, 3);
    const char* names[] = {"", "TOKYO", "OSAKA", "NAGOYA ST"};
    const char* lats[] = {"", "N3539123", "N3441000", "N3510000"};
    const char* lons[] = {"", "E13945123", "E13530000", "E13654000"};
    const int16_t numbers[] = {0, 1, 2, -3};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(t.entry(k).name, names[k]);
        EXPECT_EQ(t.entry(k).latitude, lats[k]);
        EXPECT_EQ(t.entry(k).longitude, lons[k]);
        EXPECT_EQ(t.entry(k).number, numbers[k]);
        EXPECT_EQ(t.entry(k).extra[0], "a" + std::to_string(k));
        EXPECT_EQ(t.entry(k).extra[3], "d" + std::to_string(k));
    }
    // The entries up to the tenth must still be blank, which shows that the load wrote nothing
    // past its count.
    for (int k = 4; k <= 10; ++k) {
        EXPECT_EQ(t.entry(k).name, "");
        EXPECT_EQ(t.entry(k).latitude, "");
        EXPECT_EQ(t.entry(k).number, 0);
    }
}

TEST_F(WaypointFile, ThreeOnePerLine) {
    load(three_lines);
    expect_three(*this);
    EXPECT_FALSE(gv::channel_open(p.con, 4)) << "a clean load closes channel 4";
}

// A line end separates items just as a comma does: the breaks here fall after the fourth, first
// and seventh items, and eight items still make one waypoint.
TEST_F(WaypointFile, ThreeSplitOverLinesLoadTheSame) {
    load("TOKYO,N3539123,E13945123,1\r\na1,b1,c1,d1\r\n"
         "OSAKA,N3441000\r\nE13530000,2,a2,b2,c2,d2\r\n"
         "NAGOYA ST,N3510000,E13654000,-3,a3,b3,c3\r\nd3\r\n");
    expect_three(*this);
}

// A blank kept at the front of "N3539123" would move each digit one place along for code that
// picks them by position.
TEST_F(WaypointFile, BlanksBeforeItemsDoNotShiftThePositionTexts) {
    load("TOKYO, N3539123,  E13945123, 1, a1, b1, c1, d1\r\n");
    ASSERT_EQ(p.wp.waypoint_count, 1);
    EXPECT_EQ(entry(1).latitude, "N3539123");
    EXPECT_EQ(entry(1).longitude, "E13945123");
}

// Taken as a separator, the comma in the name would make EAST the latitude and push each later
// item one place on.
TEST_F(WaypointFile, QuotedNameKeepsItsCommaAndLosesItsQuotes) {
    load("\"TOKYO, EAST\",N3539123,E13945123,0,a,b,c,d\r\n");
    ASSERT_EQ(p.wp.waypoint_count, 1);
    EXPECT_EQ(entry(1).name, "TOKYO, EAST");
    EXPECT_EQ(entry(1).latitude, "N3539123");
}

// What DOS editors leave after the last waypoint, or between waypoints, holds no waypoint;
// a tab is a blank between items.
TEST_F(WaypointFile, BlankLinesTabsAndAClosingCtrlZAddNoWaypoint) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"an empty line after the last", three_lines + "\r\n"},
        {"several empty lines", three_lines + "\r\n\r\n\r\n"},
        {"a line of blanks and tabs", three_lines + "   \t  \r\n"},
        {"a closing Ctrl-Z", three_lines + "\x1a"},
        {"an empty line, then Ctrl-Z", three_lines + "\r\n\x1a"},
        {"an empty line at the start", "\r\n" + three_lines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.text);
        EXPECT_EQ(p.wp.waypoint_count, 3);
        EXPECT_EQ(entry(3).name, "NAGOYA ST");
        // An empty fourth entry shows that the leftover text did not begin a waypoint that went
        // uncounted.
        EXPECT_EQ(entry(4).name, "");
        // The cases share one program and one file name, so channels are closed before the next
        // case rewrites the file.
        gv::close_all(p.con);
    }
}

// Tabs stand before items and also after the number, where "7\t" must still read as 7.
TEST_F(WaypointFile, ATabSeparatesItemsAsABlankDoes) {
    load("\tHOME,\tN3539123,\tE13945123,\t7\t,a,b,c,d\r\n");
    EXPECT_EQ(p.wp.waypoint_count, 1);
    EXPECT_EQ(entry(1).name, "HOME");
    EXPECT_EQ(entry(1).latitude, "N3539123");
    EXPECT_EQ(entry(1).longitude, "E13945123");
    EXPECT_EQ(entry(1).number, 7);
    EXPECT_EQ(entry(1).extra[3], "d");
}

// Calls the loader directly, because the fixture's load() would create the file first.
TEST_F(WaypointFile, NoFileLeavesNoWaypoints) {
    gv::load_waypoints(p);
    EXPECT_EQ(p.wp.waypoint_count, 0);
    EXPECT_FALSE(gv::channel_open(p.con, 4));
}

TEST_F(WaypointFile, DirectoryPrefixIsPutInFrontAsItIs) {
    // GPS without its trailing separator: the prefix and the name run together.
    p.setup.data_dir = dir.path + "/GPS";
    gvtest::write_file(dir.file("GPSWAYPOI.DAT"), three_lines);
    gv::load_waypoints(p);
    EXPECT_EQ(p.wp.waypoint_count, 3);
}

// With no prefix the bare file name is opened, so the test has to stand in the folder where load()
// writes the file.
TEST_F(WaypointFile, EmptyPrefixReadsTheCurrentDirectory) {
    p.setup.data_dir = "";
    gvtest::InDir in(dir.path);
    load(three_lines);
    EXPECT_EQ(p.wp.waypoint_count, 3);
}

// The table takes ten waypoints, so P11 and those after it must neither be stored nor raise the
// count.
TEST_F(WaypointFile, AThousandWaypointsStopAfterTheTenth) {
    std::string content;
    for (int k = 1; k <= 1000; ++k)
        content += "P" + std::to_string(k) + ",N3539123,E13945123,0,a,b,c,d\r\n";
    load(content);
    EXPECT_EQ(p.wp.waypoint_count, 10);
    EXPECT_EQ(entry(1).name, "P1");
    EXPECT_EQ(entry(10).name, "P10");
}

// The boundary beside the test above: a full table is no error in itself, and the closed channel
// shows that the load ended normally.
TEST_F(WaypointFile, ExactlyTenLoadCleanly) {
    std::string content;
    for (int k = 1; k <= 10; ++k)
        content += "P" + std::to_string(k) + ",N3539123,E13945123,0,a,b,c,d\r\n";
    load(content);
    EXPECT_EQ(p.wp.waypoint_count, 10);
    EXPECT_EQ(entry(10).name, "P10");
    EXPECT_FALSE(gv::channel_open(p.con, 4));
}

// 99999 does not fit the 16-bit number, whose largest value is 32767. By then B's name and
// position are stored and B is counted, so the count is 2; C is well formed but is not reached.
TEST_F(WaypointFile, NumberOutOfRangeEndsTheLoadWithThatEntryCounted) {
    load("A,N3500000,E13900000,0,a,b,c,d\r\n"
         "B,N3600000,E14000000,99999,e,f,g,h\r\n"
         "C,N3700000,E14100000,0,i,j,k,l\r\n");
    EXPECT_EQ(p.wp.waypoint_count, 2);
    EXPECT_EQ(entry(2).name, "B");
    EXPECT_EQ(entry(2).longitude, "E14000000");
    EXPECT_EQ(entry(2).extra[0], "") << "items after the damage stay empty";
    EXPECT_EQ(entry(3).name, "") << "nothing after the damage is read";
}

// B has two of its eight items when the file ends. It still counts, and its longitude stays empty.
TEST_F(WaypointFile, FileEndingInsideAWaypointKeepsWhatWasRead) {
    load("A,N3500000,E13900000,0,a,b,c,d\r\nB,N3600000\r\n");
    EXPECT_EQ(p.wp.waypoint_count, 2);
    EXPECT_EQ(entry(2).name, "B");
    EXPECT_EQ(entry(2).latitude, "N3600000");
    EXPECT_EQ(entry(2).longitude, "");
}

// The open quote takes the commas after it into the name, so no second waypoint comes of the OSAKA
// line; the one begun is counted.
TEST_F(WaypointFile, QuoteThatNeverClosesEndsTheLoad) {
    load("\"TOKYO,N3539123,E13945123,0,a,b,c,d\r\nOSAKA,N3441000,E13530000,2,a,b,c,d\r\n");
    EXPECT_EQ(p.wp.waypoint_count, 1);
}

TEST_F(WaypointFile, BinaryJunkNeverOverrunsTheTable) {
    // The fixed seed gives the same bytes on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 gen(7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // A load that stopped at damage may have left its channel open, so each round starts with
        // the channels closed.
        gv::close_all(p.con);
        std::string junk;
        for (int i = 0; i < 3000; ++i) junk += static_cast<char>(gen() & 0xFF);
        load(junk);
        // Even junk begins a waypoint before it goes wrong, and a waypoint begun is counted, hence
        // at least 1; the table's size sets the upper bound.
        EXPECT_GE(p.wp.waypoint_count, 1);
        EXPECT_LE(p.wp.waypoint_count, 10);
    }
}

}  // namespace
