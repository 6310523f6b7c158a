// The receiver line going wrong, end to end: the receiver's Ctrl-Z, an unplugged receiver
// (and one plugged back in), and a disk that fills up under the log.
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "serial/rig.h"

using namespace serialtest;

namespace {

const std::vector<std::string> flood = {"--flood", "--wait-command", "20000"};

std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

}  // namespace

TEST(LiveLine, CtrlZFromTheReceiverEndsTheInputLikeAReplay) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = track(12 * 3600, 5);
    rig.start_receiver(lines, with(flood, {"--ctrl-z"}));
    // Other keys at the end-of-input screen do nothing; with the script run out the program is
    // still waiting there for E, and says so with status 3 and a picture.
    ASSERT_EQ(rig.run(serial_start() + "wait records 5\nkey x Enter\n"), 3) << rig.program_err;
    Snap last = rig.snap("exhausted");
    EXPECT_EQ(cells(last, 2, 62, 9), "[ E O F ]");
    EXPECT_EQ(rig.log(), with_crlf(lines));
}

TEST(LiveLine, UnpluggedReceiverNeitherEndsNorSpinsAndQEndsIt) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = track(12 * 3600, 10);
    // The simulator hangs up once the program has read the tenth line, and stays away.
    rig.start_receiver(lines, with(flood, {"--hangup-after", "10"}));
    rig.launch(serial_start() + "wait records 10\nwait seconds 4\nkey Q\n");
    ASSERT_TRUE(wait_until([&] { return rig.receiver.wait(0) >= 0; }, 60)) << "the receiver never hung up";

    // Over two seconds of an unplugged receiver the program keeps running and sleeps.
    pid_t pid = rig.program.pid();
    double before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double after = cpu_seconds(pid);
    char state = process_state(pid);
    EXPECT_TRUE(state != 0 && state != 'Z') << "the program ended while the receiver was unplugged";
    EXPECT_GE(before, 0);
    EXPECT_LT(after - before, 0.5) << "CPU seconds used in 2 s of waiting";

    EXPECT_EQ(rig.finish(60), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
}

// While the program waits for the receiver's next line it must sleep even when the link device
// is talking: the wait wakes on every serial port, so it must take in every port's bytes, or
// chatter left on the link port would wake it again at once.
TEST(LiveLine, ChatterOnTheLinkDoesNotSpinTheWaitForTheReceiver) {
    Rig rig;
    rig.start_link({"--chatter", "--chatter-ms", "50"});
    // A record a second, in real time.
    std::vector<std::string> lines = track(12 * 3600, 5);
    rig.start_receiver(lines, {"--speed", "1", "--ctrl-z", "--wait-command", "20000"});
    rig.launch(serial_start() + "wait records 5\nkey E\n");
    // From the converse set-up on the program only waits for records and drains the link.
    ASSERT_TRUE(wait_until([&] { return slurp(rig.path("link.raw")).find("CONV\r") != std::string::npos; }, 30));
    pid_t pid = rig.program.pid();
    double before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double after = cpu_seconds(pid);
    EXPECT_LT(after - before, 0.5) << "CPU seconds used in 2 s of waiting for a record a second";
    EXPECT_EQ(rig.finish(60), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
}

TEST(LiveLine, ReceiverPluggedBackInIsReadAgain) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = track(12 * 3600, 20);
    rig.start_receiver(lines, with(flood, {"--hangup-after", "8", "--return-after-ms", "1000", "--ctrl-z"}));
    ASSERT_EQ(rig.run(serial_start() + "wait records 20\nkey E\n"), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
    // The second pseudo-terminal is a new device behind the same path.
    std::string said = slurp(rig.path("receiver.out"));
    EXPECT_NE(said.find("hangup\npty "), std::string::npos) << said;
    EXPECT_EQ(settled(rig.path("receiver.rec"), "@SKB\r\n"), "@SKB\r\n");
}

TEST(LiveLine, FullDiskEndsTheProgramWithEveryLineBeforeIt) {
    Rig rig;
    std::string disk = rig.path("disk");
    mkdir(disk.c_str(), 0755);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small tmpfs here";
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    rig.start_link();
    // About 165 kB of records for a disk of 64 kB.
    std::vector<std::string> lines = track(12 * 3600, 1500);
    rig.start_receiver(lines, flood);
    int status = rig.run(serial_start() + "wait records 1500\nkey E\n", 120, {"GPS=" + disk + "/"});
    // The end is orderly: no crash, no hang, no script running out.
    EXPECT_TRUE(status == 0 || status == 1) << "status " << status << ": " << rig.program_err;

    std::string log = slurp(disk + "/" + rig.log_name), all = with_crlf(lines);
    EXPECT_GT(log.size(), 60000u) << "the disk was not filled";
    EXPECT_LT(log.size(), all.size());
    // Every line before the failing one is there, whole and in order; the failing one is cut
    // where the disk ended.
    EXPECT_EQ(all.compare(0, log.size(), log), 0);
}
