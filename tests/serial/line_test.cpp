// The receiver line going wrong, end to end: the receiver's Ctrl-Z, an unplugged receiver
// (and one plugged back in), and a disk that fills up under the log.
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

// A Ctrl-Z after whole lines or in the middle of one: the part of a line is no record.
TEST(LiveLine, CtrlZFromTheReceiverEndsTheInputLikeAReplay) {
    for (bool half : {false, true}) {
        Rig rig;
        rig.start_link();
        std::vector<std::string> lines = track(12 * 3600, 5);
        rig.start_receiver(lines, with(flood, half ? std::vector<std::string>{"--ctrl-z", "--half-line"}
                                                   : std::vector<std::string>{"--ctrl-z"}));
        // Other keys at the end-of-input screen do nothing; with the script run out the program
        // is still waiting there for E, and says so with status 3 and a picture.
        ASSERT_EQ(rig.run(serial_start() + "wait records 5\nkey x Enter\n"), 3) << rig.program_err;
        Snap last = rig.snap("exhausted");
        EXPECT_EQ(cells(last, 2, 62, 9), "[ E O F ]") << half;
        EXPECT_EQ(rig.log(), with_crlf(lines)) << half;
    }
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

// The log on a disk that fills up (a small tmpfs) or under a file-size limit (ulimit -f): the
// program ends with the report (status 1), which names the file, the error and the last whole
// record, and the log is what was sent, byte for byte, up to the last line that fitted whole.
TEST(LiveLine, AFullDiskEndsTheProgramWithWholeRecordsOnly) {
    for (bool tmpfs : {true, false}) {
        Rig rig;
        std::string disk = rig.dir;
        struct Unmount {
            std::string at;
            ~Unmount() {
                if (!at.empty()) umount2(at.c_str(), MNT_DETACH);
            }
        } unmount;
        std::vector<std::string> lines = track(12 * 3600, tmpfs ? 1500 : 100);
        if (tmpfs) {
            disk = rig.path("disk");
            mkdir(disk.c_str(), 0755);
            if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
                std::fprintf(stderr, "no small tmpfs here: only the file-size limit is tried\n");
                continue;
            }
            unmount.at = disk;
        } else {
            rig.program.file_size_limit = 40 * 110 + 50;  // 40 records and part of one
        }
        rig.start_link();
        rig.start_receiver(lines, flood);
        int status = rig.run(serial_start() + "wait records " + std::to_string(lines.size()) + "\nkey E\n", 120,
                             {"GPS=" + disk + "/"});
        EXPECT_EQ(status, 1) << rig.program_err;

        std::string log = slurp(disk + "/" + rig.log_name), all = with_crlf(lines);
        ASSERT_EQ(log.size() % 110, 0u) << "the log ends with part of a record";
        size_t whole = log.size() / 110;
        EXPECT_GT(whole, tmpfs ? 500u : 39u) << "the disk was not filled";
        EXPECT_LT(whole, lines.size());
        if (!tmpfs) EXPECT_EQ(whole, 40u);
        EXPECT_EQ(all.compare(0, log.size(), log), 0);
        // The report: the error, the file and the time of the last whole record.
        char last[16];
        int t = 12 * 3600 + static_cast<int>(whole) - 1;
        std::snprintf(last, sizeof last, "%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
        EXPECT_NE(rig.program_err.find("Error 61 (disk full) in writing the log, last whole record " + std::string(last)),
                  std::string::npos) << rig.program_err;
        EXPECT_NE(rig.program_err.find(rig.log_name), std::string::npos) << rig.program_err;
    }
}
