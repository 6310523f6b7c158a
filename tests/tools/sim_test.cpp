// The receiver and link-device simulators: their pacing, noise and line behaviour as pieces,
// then the built programs on their pseudo-terminals, driven from here.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>

#include "../../tools/sim_common.h"
#include "../../tools/sim_common.cpp"
#include "serial/rig.h"
#include "support/run_gpsview.h"

using namespace simtool;
using serialtest::Child;
using serialtest::Fix;

namespace {

// Builds one record for the given time of day; the fix's other fields keep their defaults, so
// equal arguments give equal text. Tests use the result both as input and as the expected output.
std::string at(int h, int m, int s, char letter = 'N') {
    Fix f;
    f.time_s = h * 3600 + m * 60 + s;
    f.letter = letter;
    return serialtest::record(f);
}

// ---- The records' clock ----

TEST(SimClock, TimeOfDayFromColumns14To19OfARecord) {
    // The expected seconds follow from the six digits: 12:34:56 is 12 x 3600 + 34 x 60 + 56 =
    // 45296. Cutting the line after column 19 keeps the time, cutting it after column 18 loses its
    // last digit and with it the whole result.
    struct Case {
        std::string line;
        std::optional<int> seconds;
    } cases[] = {
        {at(0, 0, 0), 0},
        {at(12, 34, 56), 45296},
        {at(23, 59, 59), 86399},
        {at(12, 34, 56).substr(0, 19), 45296},           // the time is the last thing the line needs
        {at(12, 34, 56).substr(0, 18), std::nullopt},
        {"GPS LOG START", std::nullopt},
        {"sony73" + at(12, 34, 56).substr(6), std::nullopt},  // no record
        {"SONY80" + at(12, 34, 56).substr(6), 45296},
        {"SONY7395010332460000N", std::nullopt},          // hour 24
        {"SONY7395010331260000N", std::nullopt},          // minute 60
        {"SONY739501033 12000N", std::nullopt},           // a blank in the time
    };
    // Optionals are compared, not numbers: midnight has the value 0 and must stay distinct from a
    // line that has no time.
    for (const Case& c : cases) EXPECT_EQ(record_clock_s(c.line), c.seconds) << c.line;
}

TEST(SimClock, GapsCrossMidnightAndIgnoreAClockSetBack) {
    EXPECT_EQ(clock_gap_s(100, 101), 1);
    EXPECT_EQ(clock_gap_s(100, 100), 0);
    // Across midnight the gap is what is left of the day plus the new time: 86400 - 86390 + 5 =
    // 15.
    EXPECT_EQ(clock_gap_s(86390, 5), 15);        // 23:59:50 to 00:00:05
    EXPECT_EQ(clock_gap_s(0, 43200), 43200);     // half a day forward is still a gap
    // Read as a step past midnight this would be 86300 s, more than half a day, so it counts as a
    // clock set back and adds no wait.
    EXPECT_EQ(clock_gap_s(500, 400), 0);         // set back: sent at once
}

TEST(SimClock, ScheduleByClockRateOrFlood) {
    // The list mixes lines without a time, a repeated time, a jump of five seconds and a clock set
    // back one hour, so one schedule passes through each rule.
    std::vector<std::string> lines = {"header", at(12, 0, 0), "noise", at(12, 0, 2), at(12, 0, 2), at(12, 0, 7),
                                      at(11, 0, 0), at(11, 0, 1)};
    // Offsets add up the gaps between timed lines: 0, then 2, 2 + 0, 2 + 5 = 7, 7 + 0 for the
    // clock set back, 7 + 1 = 8. A line without a time goes out with the line before it, and a
    // header before the first record goes out at 0.
    EXPECT_EQ(schedule(lines, Pace::clock, 1), (std::vector<double>{0, 0, 0, 2, 2, 7, 7, 8}));
    // The factor divides the offsets: 7 s becomes 7 / 4 = 1.75 s and 8 s becomes 2 s.
    EXPECT_EQ(schedule(lines, Pace::clock, 4), (std::vector<double>{0, 0, 0, 0.5, 0.5, 1.75, 1.75, 2}));
    // At a fixed rate the records' times play no part: line i goes out at i / 4 s, and the header
    // and the noise take a place like other lines.
    EXPECT_EQ(schedule(lines, Pace::rate, 4), (std::vector<double>{0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75}));
    EXPECT_EQ(schedule(lines, Pace::flood, 1), std::vector<double>(lines.size(), 0.0));
}

TEST(SimClock, LinesOfALogWithEitherLineEnd) {
    EXPECT_EQ(split_lines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // An empty line inside the log is kept, but the line end that closes the last line does not
    // add an empty one after it.
    EXPECT_EQ(split_lines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(split_lines("").empty());
}

// ---- Noise ----

TEST(SimNoise, NoiseIsNeverARecordAndNeverEndsALineOrTheInput) {
    // The seed is fixed, so a failing line turns up again at the same turn of the loop.
    std::mt19937 rng(7);
    std::string near = at(12, 0, 0);
    int blank = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string n = noise_line(rng, near);
        // Noise that began like a record would be counted as one by the test that sorts a noisy
        // stream into records and noise.
        ASSERT_NE(n.substr(0, 6), "SONY73") << n;
        ASSERT_NE(n.substr(0, 6), "SONY80") << n;
        // A CR or LF would split one noise line into two, and a Ctrl-Z would look like the end of
        // the input. The length 3 is the number of characters in the set.
        ASSERT_EQ(n.find_first_of(std::string("\r\n\x1a", 3)), std::string::npos) << n;
        // Adds 1 for an empty line. Empty lines are one of the forms noise takes, and the check
        // after the loop wants at least one in the 2000.
        blank += n.empty();
    }
    EXPECT_GT(blank, 0);
    // Two generators started from the same seed must give the same lines one by one; a run with a
    // given seed can then be repeated.
    std::mt19937 a(3), b(3);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(noise_line(a, near), noise_line(b, near));
}

// ---- The packet controller ----

TEST(SimLinkDevice, CommandModeConverseModeAndBack) {
    LinkDevice dev;
    // With the echo off, feed returns just the device's own answers, so they can be compared
    // whole.
    dev.echo = false;
    EXPECT_EQ(dev.feed("\x03"), prompt_text);
    // A return on an empty command line is answered with a prompt of its own, so two returns give
    // two prompts.
    EXPECT_EQ(dev.feed("\r\r"), std::string(prompt_text) + prompt_text);
    // An unknown command gets ?EH and then a new prompt, and the mode stays as it was.
    EXPECT_EQ(dev.feed("MYCALL X\r"), std::string("\r\n?EH") + prompt_text);
    EXPECT_FALSE(dev.converse());
    EXPECT_TRUE(dev.take_lines().empty()) << "command mode sends no packet";
    // The command is taken in lower case too, and K at the end of the test enters the same mode.
    EXPECT_EQ(dev.feed("conv\r"), converse_text);
    EXPECT_TRUE(dev.converse());
    // Packets end at a return; line feeds are dropped, a line may come in pieces.
    EXPECT_EQ(dev.feed("first\r\nsec"), "");
    // The first return completes "second" with the piece left from the feed before. Its line feed
    // is dropped, so the next return ends an empty packet, which counts as a packet.
    EXPECT_EQ(dev.feed("ond\r\n\r\n"), "");
    // Taking the lines also removes them, which is why the list is empty again when it is checked
    // after the Ctrl-C.
    EXPECT_EQ(dev.take_lines(), (std::vector<std::string>{"first", "second", ""}));
    // Ctrl-C drops the unfinished packet and returns to command mode.
    EXPECT_EQ(dev.feed("half\x03"), prompt_text);
    EXPECT_FALSE(dev.converse());
    EXPECT_TRUE(dev.take_lines().empty());
    EXPECT_EQ(dev.feed("K\r"), converse_text);
}

TEST(SimLinkDevice, CommandModeEchoesAndTakesBackspace) {
    LinkDevice dev;
    EXPECT_EQ(dev.feed("COX"), "COX");
    // The backspace is echoed as back, blank, back, which wipes the character from a terminal. In
    // the buffer COX becomes CO and then CONV.
    EXPECT_EQ(dev.feed("\bNV"), "\b \bNV");
    // The switch to converse mode shows that the backspace changed the stored command and not just
    // the echo.
    EXPECT_EQ(dev.feed("\r"), converse_text);
    // Echo belongs to command mode: the same device, echo still on, returns nothing for packet
    // text.
    EXPECT_EQ(dev.feed("no echo here\r"), "");
}

// ---- The programs ----

// The slave side of a simulator's pseudo-terminal, raw, as the program opens it.
struct Slave {
    // Stays -1 when the open fails, and the destructor then has nothing to close. Tests that need
    // the device check fd first.
    int fd = -1;
    explicit Slave(const std::string& path) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        // O_NONBLOCK makes a read without data return at once, so read_until can keep to its time
        // limit.
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // Without raw mode the terminal layer could echo input and translate CR and LF, and byte
        // for byte comparisons would fail.
        if (fd >= 0) set_raw(fd);
    }
    ~Slave() {
        if (fd >= 0) ::close(fd);
    }
    // Reads until pred holds on what came, the line hangs up, or timeout_s; what came.
    std::string read_until(const std::function<bool(const std::string&)>& pred, double timeout_s, bool* hung_up = nullptr) {
        std::string got;
        double until = now_s() + timeout_s;
        // pred is tried on the empty text first and again after each turn, so a predicate that is
        // false throughout reads until the hang-up or the time limit.
        while (!pred(got) && now_s() < until) {
            pollfd p{fd, POLLIN, 0};
            // Waits at most 20 ms for data, so the loop neither spins nor overruns the deadline by
            // much.
            poll(&p, 1, 20);
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            // A hang-up ends the loop only once a read brings nothing: bytes sent just before the
            // line dropped may still be queued, and they belong to the result.
            if ((p.revents & POLLHUP) && n <= 0) {
                if (hung_up) *hung_up = true;
                break;
            }
        }
        return got;
    }
    // Returns all that came, which may run past needle when more bytes arrive in the same read.
    std::string read_text(const std::string& needle, double timeout_s) {
        return read_until([&](const std::string& s) { return s.find(needle) != std::string::npos; }, timeout_s);
    }
    // A short write fails the test, since the simulator would then see just part of a command.
    void send(const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

// Each test gets its own directory for the log, the pseudo-terminal's path and the child's output
// files. start launches a built tool and returns once its terminal can be opened; the test then
// talks to it through a Slave.
struct SimProcess : ::testing::Test {
    std::string dir = gvtest::make_temp_dir("sim");
    Child child;

    std::string path(const std::string& name) const { return dir + "/" + name; }
    void TearDown() override {
        // The child goes first, because it may still be writing into the directory that is removed
        // next.
        child.stop();
        gvtest::remove_tree(dir);
    }
    void start(const std::string& tool, std::vector<std::string> args) {
        // The program's path has to be the first argument, ahead of the options the test gave.
        args.insert(args.begin(), serialtest::tool_path(tool));
        child.start(args, dir, {}, path("out"), path("err"));
        // Waits for the terminal's path to appear, or for the child to end, so that a tool that
        // refuses its options does not cost the full ten seconds. The next line tells the two
        // apart and shows the tool's error text.
        ASSERT_TRUE(serialtest::wait_until([&] { return access(path("tty").c_str(), F_OK) == 0 || child.wait(0) >= 0; }, 10));
        ASSERT_FALSE(child.exited()) << serialtest::slurp(path("err"));
    }
    // Writes the lines as a CR LF log, then puts the terminal option before the test's options and
    // the log's name after them.
    void start_receiver(const std::vector<std::string>& lines, std::vector<std::string> args) {
        serialtest::spit(path("log"), serialtest::with_crlf(lines));
        args.insert(args.begin(), {"--pty", path("tty")});
        args.push_back(path("log"));
        start("receiver_sim", args);
    }
};

using ReceiverSim = SimProcess;
using LinkSim = SimProcess;

TEST_F(ReceiverSim, SendsEveryLineWithCrLfThenCtrlZAndRecordsWhatItHears) {
    // The empty line and the header are sent like records; the simulator does not filter the log.
    std::vector<std::string> lines = {"GPS LOG START", at(12, 0, 0), at(12, 0, 1), "", at(12, 0, 2)};
    start_receiver(lines, {"--flood", "--ctrl-z", "--record", path("rec")});
    Slave tty(path("tty"));
    ASSERT_GE(tty.fd, 0);
    tty.send("@SKA\r\n");
    std::string got = tty.read_text("\x1a", 10);
    EXPECT_EQ(got, serialtest::with_crlf(lines) + "\x1a");
    // The file is written by another process, so it may lag behind what has been read from the
    // terminal.
    EXPECT_EQ(serialtest::settled(path("rec"), "@SKA\r\n"), "@SKA\r\n");
}

// Receivers that end their lines with LF or CR alone, and one that stops in the middle of a
// line before its Ctrl-Z.
TEST_F(ReceiverSim, LineEndsAndHalfALineBeforeTheCtrlZ) {
    std::vector<std::string> lines = {at(12, 0, 0), at(12, 0, 1)};
    // Each case pairs an option with the exact bytes it must give. For the half line, the whole
    // log comes first and then the first 54 characters of its last record again, without a line
    // end before the Ctrl-Z.
    struct Case {
        std::vector<std::string> args;
        std::string bytes;
    } cases[] = {
        {{"--line-end", "lf"}, lines[0] + "\n" + lines[1] + "\n\x1a"},
        {{"--line-end", "cr"}, lines[0] + "\r" + lines[1] + "\r\x1a"},
        {{"--half-line"}, serialtest::with_crlf(lines) + lines[1].substr(0, 54) + "\x1a"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--flood", "--ctrl-z"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        start_receiver(lines, args);
        {
            // The inner block closes this side of the terminal before the child is stopped and the
            // next round starts one on the same path.
            Slave tty(path("tty"));
            EXPECT_EQ(tty.read_text("\x1a", 10), c.bytes) << c.args[0];
        }
        child.stop();
    }
}

TEST_F(ReceiverSim, NoiseGoesBetweenTheRecordsOnly) {
    std::vector<std::string> lines = serialtest::track(12 * 3600, 40);
    start_receiver(lines, {"--flood", "--noise", "--seed", "5", "--ctrl-z"});
    Slave tty(path("tty"));
    std::string got = tty.read_text("\x1a", 10);
    ASSERT_EQ(got.back(), '\x1a');
    got.pop_back();
    std::vector<std::string> records;
    size_t noise = 0, at_line = 0;
    for (size_t start = 0; start < got.size(); ++at_line) {
        size_t end = got.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "a line without CR LF";
        std::string line = got.substr(start, end - start);
        // The result is tested for having a value, not for being non-zero, so a record at midnight
        // would still count as a record.
        if (record_clock_s(line)) {
            records.push_back(line);
        } else {
            ++noise;
            // at_line counts lines of both kinds, so 0 is the very first line of the stream.
            EXPECT_NE(at_line, 0u) << "noise before the first record";
        }
        start = end + 2;
    }
    // With the noise taken out, the records must be complete, unchanged and in their order.
    EXPECT_EQ(records, lines);
    EXPECT_GT(noise, 5u);
}

TEST_F(ReceiverSim, KeepsToTheRecordsClockTimesTheSpeed) {
    // Four seconds of records at speed 8: the last line cannot come before half a second.
    std::vector<std::string> lines = {at(12, 0, 0), at(12, 0, 2), at(12, 0, 4)};
    // Waiting for a command holds back the first line until the test has taken its start time;
    // otherwise part of the schedule could pass before t0.
    start_receiver(lines, {"--speed", "8", "--wait-command", "10000"});
    Slave tty(path("tty"));
    double t0 = now_s();
    tty.send("\r\n");
    std::string first = tty.read_text("\r\n", 10);
    // The first read may already have brought more than one line, so the bytes of both reads are
    // counted together: three lines of 110 bytes, CR LF included.
    std::string rest = tty.read_until([&](const std::string& s) { return (first + s).size() >= 3 * 110; }, 10);
    EXPECT_EQ(first + rest, serialtest::with_crlf(lines));
    // The last record is due 4 / 8 = 0.5 s after the first; 0.45 leaves a little room for timing.
    // There is no upper limit, as a loaded machine may be slower.
    EXPECT_GE(now_s() - t0, 0.45);
}

TEST_F(ReceiverSim, WaitsForTheCommandBeforeTheFirstLine) {
    start_receiver({at(12, 0, 0)}, {"--flood", "--wait-command", "10000"});
    Slave tty(path("tty"));
    // Listens for 0.3 s and expects silence, since no command has been sent yet.
    EXPECT_EQ(tty.read_until([](const std::string& s) { return !s.empty(); }, 0.3), "");
    tty.send("@SKB\r\n");
    EXPECT_EQ(tty.read_text("\r\n", 10), at(12, 0, 0) + "\r\n");
    EXPECT_NE(serialtest::slurp(path("out")).find("heard after 0 lines"), std::string::npos);
}

TEST_F(ReceiverSim, HangsUpAfterNLinesAndComesBackUnderTheSamePath) {
    std::vector<std::string> lines = serialtest::track(12 * 3600, 5);
    start_receiver(lines, {"--flood", "--hangup-after", "2", "--return-after-ms", "300", "--ctrl-z"});
    std::string before;
    bool hung_up = false;
    {
        Slave tty(path("tty"));
        // The predicate is false throughout, so the read ends with the hang-up and returns
        // whatever came before it.
        before = tty.read_until([](const std::string&) { return false; }, 10, &hung_up);
    }
    EXPECT_TRUE(hung_up);
    EXPECT_EQ(before, serialtest::with_crlf({lines[0], lines[1]}));
    // Back once it says so: until then the path is gone or still names the old device.
    ASSERT_TRUE(serialtest::wait_until(
        [&] { return serialtest::slurp(path("out")).find("hangup\npty ") != std::string::npos; }, 10));
    Slave again(path("tty"));
    ASSERT_GE(again.fd, 0);
    // The log goes on with the third line after the return; it does not start over.
    EXPECT_EQ(again.read_text("\x1a", 10), serialtest::with_crlf({lines[2], lines[3], lines[4]}) + "\x1a");
}

TEST_F(ReceiverSim, WritesToADeviceThatExists) {
    serialtest::IdlePty device;
    device.open(path("device"));
    std::vector<std::string> lines = serialtest::track(12 * 3600, 3);
    serialtest::spit(path("log"), serialtest::with_crlf(lines));
    // Here the terminal exists already and the simulator opens it as a device. It must also end by
    // itself, as its exit status is checked.
    child.start({serialtest::tool_path("receiver_sim"), "--device", path("device"), "--flood", "--ctrl-z",
                 "--exit-at-end", path("log")},
                dir, {}, path("out"), path("err"));
    EXPECT_EQ(child.wait(20), 0) << serialtest::slurp(path("err"));
    EXPECT_EQ(device.read_all(), serialtest::with_crlf(lines) + "\x1a");
}

TEST_F(ReceiverSim, RefusesBadOptions) {
    // In order: no line to write to, two of them, no log, a speed of zero, a return time without a
    // hang-up, and an unknown option. Each must end the program with status 2.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"log"}, {"--pty", "x", "--device", "y", "log"}, {"--pty", "x"}, {"--pty", "x", "--speed", "0", "log"},
             {"--pty", "x", "--return-after-ms", "5", "log"}, {"--pty", "x", "--bogus", "log"}}) {
        args.insert(args.begin(), serialtest::tool_path("receiver_sim"));
        Child c;
        c.start(args, dir, {}, path("out"), path("err"));
        EXPECT_EQ(c.wait(10), 2) << args[1];
    }
}

TEST_F(LinkSim, AnswersLikeAPacketControllerAndWritesOnePacketALine) {
    start("link_sim", {"--pty", path("tty"), "--out", path("packets"), "--raw", path("raw"), "--no-echo"});
    Slave tty(path("tty"));
    // Collects each byte sent, Ctrl-C and commands included, to compare with the raw file at the
    // end.
    std::string sent;
    auto send = [&](const std::string& b) {
        sent += b;
        tty.send(b);
    };
    send("\x03");
    EXPECT_EQ(tty.read_text("cmd:", 5), "\r\ncmd:");
    send("\r");
    EXPECT_EQ(tty.read_text("cmd:", 5), "\r\ncmd:");
    send("CONV\r");
    EXPECT_EQ(tty.read_text("[CONV]\r\n", 5), "\r\n[CONV]\r\n");
    send("SONY73 one\r\nSONY73 two\r\n");
    // Packets are stored with a line feed alone, although the text was sent with CR LF.
    EXPECT_EQ(serialtest::settled(path("packets"), "SONY73 one\nSONY73 two\n"), "SONY73 one\nSONY73 two\n");
    send("\x03");
    EXPECT_EQ(tty.read_text("cmd:", 5), "\r\ncmd:");
    send("not a packet\r");
    EXPECT_NE(tty.read_text("cmd:", 5).find("?EH"), std::string::npos);
    EXPECT_EQ(serialtest::settled(path("raw"), sent), sent);
    // The text typed in command mode has reached the raw file but not the packets.
    EXPECT_EQ(serialtest::slurp(path("packets")), "SONY73 one\nSONY73 two\n");
}

TEST_F(LinkSim, HangsUpAfterNPacketsAndComesBackInCommandMode) {
    start("link_sim", {"--pty", path("tty"), "--out", path("packets"), "--no-echo", "--hangup-after", "2",
                       "--return-after-ms", "300"});
    bool hung_up = false;
    {
        Slave tty(path("tty"));
        // CONV is a command and does not count, so the hang-up comes after "two", the second
        // packet.
        tty.send("CONV\rone\rtwo\r");
        tty.read_until([](const std::string&) { return false; }, 10, &hung_up);
    }
    EXPECT_TRUE(hung_up);
    ASSERT_TRUE(serialtest::wait_until(
        [&] { return serialtest::slurp(path("out")).find("hangup\npty ") != std::string::npos; }, 10));
    Slave again(path("tty"));
    ASSERT_GE(again.fd, 0);
    // The file is expected to hold the packets from before and after the hang-up, so it must not
    // be emptied when the line returns.
    again.send("back\rCONV\rfour\r");  // command mode first: "back" is no packet
    EXPECT_EQ(serialtest::settled(path("packets"), "one\ntwo\nfour\n"), "one\ntwo\nfour\n");
}

TEST_F(LinkSim, ChattersWhenAsked) {
    start("link_sim", {"--pty", path("tty"), "--out", path("packets"), "--chatter", "--chatter-ms", "20"});
    Slave tty(path("tty"));
    EXPECT_NE(tty.read_text("chatter", 10).find(">APRS,WIDE1-1:>chatter"), std::string::npos);
}

}  // namespace
