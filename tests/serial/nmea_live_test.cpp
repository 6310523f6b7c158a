// An NMEA receiver end to end, on the receiver simulator's pseudo-terminal: F10 at the comment
// prompt and a stop signal at the scale prompt log every epoch that arrived, and a 0x1A in the
// noise of the speed search or in a binary message between epochs ends nothing.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/rig.h"

using namespace serialtest;

namespace {

const std::vector<std::string> flood_open = {"--flood", "--wait-command", "20000"};

bool all_sent(const Rig& rig, size_t n, double timeout_s = 60) {
    return wait_until([&] { return slurp(rig.path("receiver.out")).find("sent " + std::to_string(n)) != std::string::npos; },
                      timeout_s);
}

}  // namespace

// F10 at the comment prompt while the epochs keep coming: the entry with what was typed so
// far, and every epoch that arrived during the prompt in the log.
TEST(LiveNmea, F10AtTheCommentPromptLogsEveryEpoch) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = nmea_track(12 * 3600, 60);
    rig.start_receiver(lines, flood_open);
    rig.launch(serial_start() + "wait records 5\nkey F2\nwait prompt\ntype half a no\nwait seconds 2\nkey F10\n");
    ASSERT_TRUE(all_sent(rig, lines.size())) << slurp(rig.path("program.err"));
    ASSERT_EQ(rig.finish(30), 0) << rig.program_err;
    const std::string want = nmea_log(lines);
    EXPECT_EQ(rig.log(), want);
    EXPECT_EQ(slurp(rig.path("C" + rig.log_name.substr(1))), lines_of(want)[4] + "\r\nhalf a no\r\n");
}

// A stop signal at the scale prompt after a flood of epochs, most of them still in the
// program's buffer: the program ends at once and every one of them is in the log.
TEST(LiveNmea, ASignalAtTheScalePromptLogsEveryEpoch) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = nmea_track(12 * 3600, 2000);
    rig.start_receiver(lines, flood_open);
    rig.launch(serial_start() + "wait records 5\nkey F3\nwait prompt\nwait seconds 100\n");
    ASSERT_TRUE(all_sent(rig, lines.size())) << slurp(rig.path("program.err"));
    usleep(300000);
    rig.program.signal(SIGTERM);
    ASSERT_EQ(rig.finish(10), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), nmea_log(lines));
}

// The port is opened without a speed, so the program listens for one: a 0x1A in the noise
// before the first sentence, and u-blox binary messages between epochs, are bytes of lines
// that are no sentence. Every epoch is logged and F10 ends the program.
TEST(LiveNmea, A0x1AIsNoiseAndEndsNothing) {
    Rig rig;
    rig.start_link();
    const std::vector<std::string> cycles = nmea_track(12 * 3600, 30);
    std::vector<std::string> lines = {"\x7f\x12\x1a~x\xff"};
    for (size_t k = 0; k < cycles.size(); ++k) {
        lines.push_back(cycles[k]);
        if (k % 5 == 4) lines.push_back(std::string("\xb5\x62\x01\x07\x1a\x00\x1a\x1a\x33\x00", 10));
    }
    rig.start_receiver(lines, flood_open);
    ASSERT_EQ(rig.run(serial_start() + "wait records 30\nsnap last\nkey F10\n", 60), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), nmea_log(lines));
    EXPECT_EQ(cells(rig.snap("last"), 2, 62, 9), "[Writing]");
}
