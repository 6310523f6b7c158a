// The live run in the field, end to end over pseudo-terminals: a receiver alone, keys while it
// is silent, a link device that goes away or never reads, comment files that cannot be
// written, every way out keeping what arrived, one program per device, line ends as receivers
// send them, and names that find no file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/rig.h"

using namespace serialtest;

namespace {

const std::vector<std::string> flood_to_eof = {"--flood", "--ctrl-z", "--wait-command", "20000"};
const std::vector<std::string> flood_open = {"--flood", "--wait-command", "20000"};

// The start-up answers of serial mode without a link device: no beacon-interval prompt.
std::string alone_start() { return "wait prompt\nline 1\nwait prompt\nkey F3\nwait prompt\nline\n"; }

std::string comment_file(const Rig& rig) { return rig.path("C" + rig.log_name.substr(1)); }

// Until the receiver simulator has sent every line of its log.
bool all_sent(const Rig& rig, size_t n, double timeout_s = 60) {
    return wait_until([&] { return slurp(rig.path("receiver.out")).find("sent " + std::to_string(n)) != std::string::npos; },
                      timeout_s);
}

}  // namespace

// Serial mode with a receiver alone: no link set-up, no interval prompt, no relay; a note says
// so once, and the whole drive is logged.
TEST(LiveAlone, NoLinkDeviceStillLogsTheWholeDrive) {
    for (std::string link : {"none", "/nonexistent/tty9"}) {
        Rig rig;
        std::vector<std::string> lines = track(12 * 3600, 30);
        rig.start_receiver(lines, flood_to_eof);
        ASSERT_EQ(rig.run(alone_start() + "wait records 1\nsnap note\nwait records 30\nkey E\n", 90, {}, {"--com2", link}), 0)
            << link << ": " << rig.program_err;
        EXPECT_EQ(rig.log(), with_crlf(lines)) << link;
        std::string note = "No link device on " + link + ": beacons off";
        EXPECT_EQ(cells(rig.snap("note"), 24, 9, static_cast<int>(note.size())), note);
    }
}

// F4 tries the link again; once it opens, the link set-up and the interval prompt run as at the
// first record, and beacons go out.
TEST(LiveAlone, F4OpensALinkDeviceThatCameLater) {
    Rig rig;
    std::vector<std::string> lines = track(12 * 3600, 60);
    rig.start_receiver(lines, {"--rate", "10", "--ctrl-z", "--wait-command", "20000"});
    rig.launch(alone_start() + "wait records 5\nwait seconds 2\nkey F4\nwait prompt\nline 10\nwait records 60\nkey E\n");
    ASSERT_TRUE(wait_until([&] { return rig.log().size() >= 5 * 110; }, 60)) << slurp(rig.path("program.err"));
    rig.start_link();
    ASSERT_EQ(rig.finish(90), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
    EXPECT_EQ(slurp(rig.path("link.raw")).rfind("\x03\r\rCONV\r", 0), 0u) << slurp(rig.path("link.raw"));
    EXPECT_FALSE(slurp(rig.path("beacons")).empty());
}

// The receiver's port needs a device: none there is a clear error at set-up.
TEST(LiveAlone, NoneForTheReceiverIsAClearError) {
    Rig rig;
    rig.start_link();
    EXPECT_EQ(rig.run(alone_start(), 30, {}, {"--com1", "none"}), 1);
    EXPECT_NE(rig.program_err.find("COM1 is none, but the receiver needs a device there"), std::string::npos) << rig.program_err;
}

// While the receiver is silent F10 ends the program (in order, the log whole), and the other
// keys act too: here a comment.
TEST(LiveSilent, KeysActWhileTheReceiverSendsNothing) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = track(12 * 3600, 5);
    rig.start_receiver(lines, flood_open);
    ASSERT_EQ(rig.run(serial_start() + "wait records 5\nwait seconds 1\nkey F2\nwait prompt\nline quiet here\n"
                                       "wait seconds 0.5\nkey F10\n", 30),
              0)
        << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
    EXPECT_EQ(slurp(comment_file(rig)), lines[4] + "\r\nquiet here\r\n");
    std::string events = slurp(rig.path("events"));
    EXPECT_NE(events.find("5 close 1\n"), std::string::npos) << events;
}

// Receivers that end their lines with LF alone or CR alone are read line by line.
TEST(LiveLineEnds, LfOrCrAloneIsALineEnd) {
    for (std::string end : {"lf", "cr"}) {
        Rig rig;
        rig.start_link();
        std::vector<std::string> lines = track(12 * 3600, 25);
        std::vector<std::string> args = {"--flood", "--noise", "--ctrl-z", "--wait-command", "20000", "--line-end", end};
        rig.start_receiver(lines, args);
        ASSERT_EQ(rig.run(serial_start() + "wait records 25\nkey E\n"), 0) << end << ": " << rig.program_err;
        EXPECT_EQ(rig.log(), with_crlf(lines)) << end;
    }
}

// A link device that hangs up: the relay stops, the program opens the device again by its path
// (every 10 s of its clock), runs the converse set-up again, and beacons go on; the log misses
// nothing.
TEST(LiveLink, HangUpAndReturnWithBeaconsBeforeAndAfter) {
    Rig rig;
    rig.start_link({"--hangup-after", "3", "--return-after-ms", "500"});
    // 25 records a second by a record clock of one a second: a beacon every 0.4 s. The virtual
    // clock moves on 10 s every ten records from the 40th, each time a retry: the first once the
    // device is back opens it.
    std::vector<std::string> lines = track(12 * 3600, 125);
    rig.start_receiver(lines, {"--rate", "25", "--ctrl-z", "--wait-command", "20000"});
    std::string retries;
    for (int n = 40; n <= 100; n += 10) retries += "wait records " + std::to_string(n) + "\nadvance 10\n";
    ASSERT_EQ(rig.run(serial_start("", "10") + retries + "wait records 125\nkey E\n", 120), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
    std::string said = slurp(rig.path("link.out"));
    EXPECT_NE(said.find("hangup\npty "), std::string::npos) << said;
    std::string raw = slurp(rig.path("link.raw"));
    size_t first = raw.find("\x03\r\rCONV\r"), again = raw.find("\x03\r\rCONV\r", first + 1);
    ASSERT_NE(again, std::string::npos) << "no second set-up: " << raw.size() << " bytes";
    std::vector<std::string> packets = lines_of(slurp(rig.path("beacons")));
    // "CONV" is taken in command mode; then packets before the hang-up (1 and 2 of the limit
    // 3 are beacons) and after the return.
    ASSERT_GE(packets.size(), 5u);
    EXPECT_NE(raw.find(packets.back() + "\r\n", again), std::string::npos) << "no beacon after the return";
}

// A link device that never reads, at 50 records a second: the relay never holds the record turn,
// neither while the device's buffer fills nor once a second of the clock without progress has
// taken the link down and the next try opens it again.
TEST(LiveLink, ADeviceThatNeverReadsCostsNoRecord) {
    Rig rig;
    IdlePty device;
    device.open(rig.path("com2"));
    std::vector<std::string> lines = track(12 * 3600, 300);
    rig.start_receiver(lines, {"--rate", "50", "--ctrl-z", "--wait-command", "20000"});
    const std::string stall_and_retry = "wait records 100\nadvance 1\nwait records 150\nadvance 10\n";
    ASSERT_EQ(rig.run(serial_start("", "10") + stall_and_retry + "wait records 300\nkey E\n", 90), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
}

// Comments never end a recording: a comment file that cannot be made is said on row 24 after
// the prompt, and the log goes on.
TEST(LiveComment, ACommentFileThatCannotBeMadeEndsNothing) {
    Rig rig;
    ASSERT_EQ(mkdir(comment_file(rig).c_str(), 0755), 0);  // the name is taken by a directory
    rig.start_link();
    std::vector<std::string> lines = track(12 * 3600, 20);
    rig.start_receiver(lines, flood_to_eof);
    ASSERT_EQ(rig.run(serial_start() + "wait records 5\nkey F2\nwait prompt\nline lost\nwait records 6\nsnap note\nwait records 20\nkey E\n"), 0)
        << rig.program_err;
    EXPECT_EQ(rig.log(), with_crlf(lines));
    EXPECT_EQ(cells(rig.snap("note"), 24, 9, 49), "No comment written: C4010700.005: Is a directory ");
}

// F10 at the comment prompt: the entry with what was typed so far, and every record that arrived
// during the prompt in the log.
TEST(LiveComment, F10AtThePromptWritesTheEntryAndEveryRecord) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = track(12 * 3600, 40);
    rig.start_receiver(lines, flood_open);
    rig.launch(serial_start() + "wait records 5\nkey F2\nwait prompt\ntype half a no\nwait seconds 2\nkey F10\n");
    ASSERT_EQ(rig.finish(30), 0) << rig.program_err;
    EXPECT_EQ(slurp(comment_file(rig)), lines[4] + "\r\nhalf a no\r\n");
    EXPECT_EQ(rig.log(), with_crlf(lines));
}

// A stop signal or a hang-up of the terminal during a comment prompt while records arrive: the
// program ends within a second (here: well within five) and every record is in the log.
TEST(LiveComment, SignalsDuringThePromptKeepEveryRecord) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        Rig rig;
        rig.start_link();
        std::vector<std::string> lines = track(12 * 3600, 150);
        rig.start_receiver(lines, {"--rate", "50", "--wait-command", "20000"});
        rig.launch(serial_start() + "wait records 5\nkey F2\nwait prompt\ntype so far\nwait seconds 100\n");
        ASSERT_TRUE(all_sent(rig, lines.size())) << slurp(rig.path("program.err"));
        usleep(300000);
        rig.program.signal(sig);
        ASSERT_EQ(rig.finish(5), 0) << "signal " << sig << ": " << rig.program_err;
        EXPECT_EQ(rig.log(), with_crlf(lines)) << "signal " << sig;
        EXPECT_EQ(slurp(comment_file(rig)), lines[4] + "\r\nso far\r\n") << "signal " << sig;
    }
}

// One program per receiver: a second program on a device that is held is refused at set-up,
// naming the device, and the first one logs every record.
TEST(LiveDevice, TwoProgramsOnOneDevice) {
    Rig rig;
    rig.start_link();
    std::vector<std::string> lines = track(12 * 3600, 50);
    rig.start_receiver(lines, {"--rate", "20", "--wait-command", "20000"});
    rig.launch(serial_start() + "wait records 50\nwait seconds 100\n");
    ASSERT_TRUE(wait_until([&] { return rig.log().size() >= 2 * 110; }, 60)) << slurp(rig.path("program.err"));
    Child second;
    spit(rig.path("second.script"), alone_start());
    second.start(rig.program_argv(rig.path("second.script"), rig.path("second.events"), {"--com2", "none"}), rig.dir,
                 {"GPS=" + rig.path("second") + "/"}, rig.path("second.out"), rig.path("second.err"));
    EXPECT_EQ(second.wait(30), 1);
    EXPECT_NE(slurp(rig.path("second.err")).find(rig.path("com1") + " is in use by another program"), std::string::npos)
        << slurp(rig.path("second.err"));
    ASSERT_TRUE(all_sent(rig, lines.size()));
    EXPECT_EQ(settled(rig.path(rig.log_name), with_crlf(lines), 30), with_crlf(lines));
    rig.program.signal(SIGTERM);
    EXPECT_EQ(rig.finish(10), 0) << rig.program_err;
}

// File mode: an empty answer, /dev/zero and a FIFO as the replay file are asked again (the
// last two with what they are); a FIFO or /dev/zero as WAYPOI.DAT leaves no waypoints.
TEST(LiveFiles, NamesThatFindNoFileAreAskedAgain) {
    Rig rig;
    std::vector<std::string> lines = track(12 * 3600, 10);
    spit(rig.path("drive.log"), with_crlf(lines));
    ASSERT_EQ(mkfifo(rig.path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(rig.path("WAYPOI.DAT").c_str(), 0644), 0);
    ASSERT_EQ(rig.run("wait prompt\nline 0\nwait prompt\nline\nwait prompt\nline 259,112\nwait prompt\nline 0\n"
                      "wait prompt\nline 10\n"
                      "wait prompt\nsnap empty\nline /dev/zero\n"
                      "wait prompt\nsnap zero\nline fifo\n"
                      "wait prompt\nsnap fifo\nline drive.log\n"
                      "wait records 10\nkey E\n",
                      60),
              0)
        << rig.program_err;
    auto screen = [&](const std::string& name) {
        std::string all;
        for (int row = 1; row <= 25; ++row) all += row_text(rig.snap(name), row) + "\n";
        return all;
    };
    EXPECT_NE(screen("empty").find("Input FILE NAME ="), std::string::npos) << screen("empty");
    EXPECT_NE(screen("zero").find("/dev/zero is a device, not a file"), std::string::npos) << screen("zero");
    EXPECT_NE(screen("fifo").find("fifo is a FIFO (named pipe), not a file"), std::string::npos) << screen("fifo");
    EXPECT_NE(rig.program_err.find("no waypoints"), std::string::npos) << rig.program_err;

    // /dev/zero behind the name WAYPOI.DAT.
    unlink(rig.path("WAYPOI.DAT").c_str());
    ASSERT_EQ(symlink("/dev/zero", rig.path("WAYPOI.DAT").c_str()), 0);
    ASSERT_EQ(rig.run("wait prompt\nline 0\nwait prompt\nline drive.log\nwait prompt\nline 259,112\nwait prompt\nline 0\n"
                      "wait prompt\nline 10\nwait records 10\nkey E\n",
                      60),
              0)
        << rig.program_err;
    EXPECT_NE(rig.program_err.find("is a device, not a file"), std::string::npos) << rig.program_err;
}
