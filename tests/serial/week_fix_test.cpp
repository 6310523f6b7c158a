// The GPS week rollover end to end: a live receiver past its rollover shows today's date and
// logs the lines as it sent them; their replay shows them as logged unless --week-fix.
#include <gtest/gtest.h>

#include "serial/rig.h"

using namespace serialtest;

namespace {

// Records of a receiver one rollover back: 1999-08-22 (a Sunday, "0") for 2019-04-07.
std::vector<std::string> rolled_back(int count) {
    std::vector<std::string> lines = track(12 * 3600, count);
    for (std::string& l : lines) l.replace(6, 7, "9908220");
    return lines;
}

const std::vector<std::string> flood_to_eof = {"--flood", "--ctrl-z", "--wait-command", "20000"};

std::string replay_script(const std::string& log, int records) {
    return "wait prompt\nline 0\nwait prompt\nline " + log +
           "\nwait prompt\nline 259,112\nwait prompt\nline 0\nwait prompt\nline 10\nwait records " +
           std::to_string(records) + "\nsnap replay\nkey E\n";
}

TEST(WeekFixLive, TheDateShownIsMovedOnAndTheLogKeepsTheLinesAsReceived) {
    Rig rig;
    rig.clock = "2019-04-07T00:00:05";
    rig.log_name = "19040700.005";
    rig.start_link();
    std::vector<std::string> lines = rolled_back(6);
    rig.start_receiver(lines, flood_to_eof);
    ASSERT_EQ(rig.run(serial_start() + "wait records 6\nsnap live\nkey E\n"), 0) << rig.program_err;
    EXPECT_EQ(cells(rig.snap("live"), 2, 1, 26), "DATE..TIME=19/ 4/ 7 (SUN) ");
    const std::string log = rig.log();
    EXPECT_EQ(log, with_crlf(lines));

    // The log replayed shows what it holds, and with --week-fix the date moved on.
    ASSERT_EQ(rig.run(replay_script(rig.log_name, 6)), 0) << rig.program_err;
    EXPECT_EQ(cells(rig.snap("replay"), 2, 1, 26), "DATE..TIME=99/ 8/22 (SUN) ");
    ASSERT_EQ(rig.run(replay_script(rig.log_name, 6), 90, {}, {"--week-fix"}), 0) << rig.program_err;
    EXPECT_EQ(cells(rig.snap("replay"), 2, 1, 26), "DATE..TIME=19/ 4/ 7 (SUN) ");
    EXPECT_EQ(rig.log(), log);
}

TEST(WeekFixLive, NoWeekFixShowsTheDateAsReceived) {
    Rig rig;
    rig.clock = "2019-04-07T00:00:05";
    rig.log_name = "19040700.005";
    rig.start_link();
    std::vector<std::string> lines = rolled_back(4);
    rig.start_receiver(lines, flood_to_eof);
    ASSERT_EQ(rig.run(serial_start() + "wait records 4\nsnap live\nkey E\n", 90, {}, {"--no-week-fix"}), 0)
        << rig.program_err;
    EXPECT_EQ(cells(rig.snap("live"), 2, 1, 26), "DATE..TIME=99/ 8/22 (SUN) ");
    EXPECT_EQ(rig.log(), with_crlf(lines));
}

}  // namespace
