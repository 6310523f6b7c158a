// Serial mode end to end: the start-up prompts, the receiver command on the wire, the log
// indicator, the log from the first fix on, its replay, and F5.
#include <signal.h>

#include <gtest/gtest.h>

#include "serial/rig.h"

using namespace serialtest;

namespace {

// Records without a fix, then with one.
std::vector<std::string> no_fix_then_fix(int without, int with) {
    std::vector<std::string> lines = track(12 * 3600, without, 'n');
    for (const std::string& r : track(12 * 3600 + without, with)) lines.push_back(r);
    return lines;
}

const std::vector<std::string> flood_to_eof = {"--flood", "--noise", "--ctrl-z", "--wait-command", "20000"};

}  // namespace

TEST(LiveStartup, PromptsCommandAndLogIndicator) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = no_fix_then_fix(3, 6);
    rig.start_receiver(lines, flood_to_eof);
    int status = rig.run(
        "wait prompt\nsnap mode\nline 1\n"
        "wait prompt\nsnap menu\nkey F3\n"
        "wait prompt\nsnap ellipsoid\nline\n"
        "wait prompt\nsnap beacon\nline 30\n"
        "wait records 2\nsnap waiting\n"
        "wait records 9\nsnap writing\nkey E\n");
    ASSERT_EQ(status, 0) << rig.program_err;

    Snap mode = rig.snap("mode");
    EXPECT_EQ(cells(mode, 3, 10, 40), "Operation MODE (COM1=1,COM2=2,File=0) = ");

    // The menu two rows below the answered prompt, from column 10, then the choice prompt.
    Snap menu = rig.snap("menu");
    EXPECT_EQ(cells(menu, 3, 10, 41), "Operation MODE (COM1=1,COM2=2,File=0) = 1");
    EXPECT_EQ(cells(menu, 6, 10, 35), "F1:L-U   F2:L-L   F3:C     F4:R-U  ");
    EXPECT_EQ(cells(menu, 7, 10, 35), "F5:R-L   F6:SET   F7:      F8:     ");
    EXPECT_EQ(cells(menu, 8, 10, 17), "F9:      F10:EXIT");
    EXPECT_EQ(cells(menu, 10, 1, 30), "         Select MODE =        ");

    // F3 typed its label; the ellipsoid is asked on the row after next, at column 10.
    Snap ell = rig.snap("ellipsoid");
    EXPECT_EQ(cells(ell, 10, 10, 20), "Select MODE = F3:C  ");
    EXPECT_EQ(cells(ell, 12, 1, 40), "         Reference ellipsoid (A..Z) =   ");

    // The first record asks the beacon interval; the log waits for the first fix.
    Snap beacon = rig.snap("beacon");
    EXPECT_EQ(cells(beacon, 1, 55, 19), "O_FILE=" + rig.log_name);
    EXPECT_EQ(cells(beacon, 2, 1, 16), "Beacon Interval=");
    EXPECT_EQ(cells(beacon, 2, 62, 9), "[Waiting]");
    EXPECT_EQ(cells(rig.snap("waiting"), 2, 62, 9), "[Waiting]");
    EXPECT_EQ(cells(rig.snap("writing"), 2, 62, 9), "[Writing]");

    // The command went out once, before the receiver had sent a single line.
    EXPECT_EQ(settled(rig.path("receiver.rec"), "@SKB\r\n"), "@SKB\r\n");
    EXPECT_NE(slurp(rig.path("receiver.out")).find("heard after 0 lines"), std::string::npos)
        << slurp(rig.path("receiver.out"));
    EXPECT_EQ(rig.log(), with_crlf(std::vector<std::string>(lines.begin() + 3, lines.end())));
}

TEST(LiveStartup, ReceiverOnCom2PutsTheLinkOnCom1) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = track(12 * 3600, 4);
    rig.start_receiver(lines, {"--flood", "--wait-command", "20000"});
    // COM1 is the link device here and COM2 the receiver. The program waits for more records
    // until the link device has its bytes, then it is stopped as Ctrl-C stops it.
    rig.launch(serial_start("", "30", "2"), {}, {"--com1", rig.path("com2"), "--com2", rig.path("com1")});
    std::string setup = "\x03\r\rCONV\r" + lines[1] + "\r\n";
    EXPECT_EQ(settled(rig.path("link.raw"), setup, 30), setup);
    EXPECT_EQ(settled(rig.path(rig.log_name), with_crlf(lines), 30), with_crlf(lines));
    rig.program.signal(SIGTERM);
    ASSERT_EQ(rig.finish(30), 0) << rig.program_err;
    EXPECT_EQ(settled(rig.path("receiver.rec"), "@SKB\r\n"), "@SKB\r\n");
}

struct CommandCase {
    const char* answer;
    const char* wire;
};

class LiveCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(LiveCommand, TheChosenEllipsoidGoesOutOnce) {
    Rig rig;
    rig.start_link();
    rig.start_receiver(track(12 * 3600, 3), flood_to_eof);
    ASSERT_EQ(rig.run(serial_start(GetParam().answer) + "wait records 3\nkey e\n"), 0) << rig.program_err;
    EXPECT_EQ(settled(rig.path("receiver.rec"), GetParam().wire), GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(LiveAnswers, LiveCommand,
                         ::testing::Values(CommandCase{"bessel", "@SKB\r\n"}, CommandCase{"w", "@SKW\r\n"}));

TEST(LiveLog, HoldsTheRecordsFromTheFirstFixAndReplaysToTheSameScreen) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = no_fix_then_fix(3, 22);
    // After the first fix every record is logged, one without a position too, and a line
    // longer than a record is logged whole.
    lines[10][19] = 'n';
    lines[15] += " and 21 more chars...";
    rig.start_receiver(lines, flood_to_eof);
    ASSERT_EQ(rig.run(serial_start() + "wait records 25\nsnap live\nkey E\n"), 0) << rig.program_err;
    std::string log = rig.log();
    EXPECT_EQ(log, with_crlf(std::vector<std::string>(lines.begin() + 3, lines.end())));

    // The same records from the log in file mode, with the preset's plot settings.
    ASSERT_EQ(rig.run("wait prompt\nline 0\nwait prompt\nline " + rig.log_name +
                      "\nwait prompt\nline 259,112\nwait prompt\nline 0\nwait prompt\nline 10\n"
                      "wait records 22\nsnap replay\nkey E\n"),
              0)
        << rig.program_err;
    Snap live = rig.snap("live"), replay = rig.snap("replay");
    ASSERT_EQ(replay.size(), 25u);
    EXPECT_EQ(cells(replay, 1, 55, 7 + 12), "I_FILE=" + rig.log_name);
    // The status rows alike, but for the log indicator, which file mode does not have.
    EXPECT_EQ(cells(live, 2, 62, 9), "[Writing]");
    EXPECT_EQ(cells(replay, 2, 62, 9), "         ");
    EXPECT_EQ(cells(live, 2, 1, 61), cells(replay, 2, 1, 61));
    EXPECT_EQ(cells(live, 2, 71, 10), cells(replay, 2, 71, 10));
    for (int row = 3; row <= 5; ++row) EXPECT_EQ(row_text(live, row), row_text(replay, row)) << "row " << row;
    // The replay wrote no log of its own.
    EXPECT_EQ(rig.log(), log);
}

TEST(LiveLog, FreezeLeavesOutTheRecordsInBetween) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = track(12 * 3600, 20);
    rig.start_receiver(lines, flood_to_eof);
    ASSERT_EQ(rig.run(serial_start() +
                      "wait records 8\nkey F5\n"
                      "wait records 10\nsnap frozen\n"
                      "wait records 12\nkey F5\n"
                      "wait records 13\nsnap resumed\n"
                      "wait records 20\nkey E\n"),
              0)
        << rig.program_err;
    EXPECT_EQ(cells(rig.snap("frozen"), 2, 62, 9), "[FREEZE ]");
    EXPECT_EQ(cells(rig.snap("resumed"), 2, 62, 9), "[Writing]");
    std::vector<std::string> expected(lines.begin(), lines.begin() + 8);
    expected.insert(expected.end(), lines.begin() + 12, lines.end());
    EXPECT_EQ(rig.log(), with_crlf(expected));
}
