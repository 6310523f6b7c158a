// The start-up prompts as an operator meets them: the program itself, headless, answering its
// prompts from a script and taking a picture at each one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "support/run_gpsview.h"

using namespace gvtest;

namespace {

// getline drops the newline and adds no empty row after a final one, so text row r is element r -
// 1.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

// Text row r (1-based) of a snapshot, from column col (1-based) on; ASCII rows only.
std::string at(const std::vector<std::string>& rows, int r, int col, size_t n) {
    // Only the row is checked: a column more than one past the row's end makes substr throw, and a
    // row that ends early gives fewer than n characters.
    if (r < 1 || r > static_cast<int>(rows.size())) return "<no row>";
    return rows[r - 1].substr(col - 1, n);
}

// Gives each test a directory of its own with a one-record drive.log; the program runs in it and
// leaves its snapshots there, where snap() reads them back as rows.
struct Startup : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = make_temp_dir("startup");
        write_file(dir + "/drive.log",
                   "SONY739501033090507n3539291E13944288  123 120900000000000000C4ADDJSFMEEBFKHFCFJIDDBGKGaDHMIJEIaCCAEbbaAB00000\r\n");
    }
    void TearDown() override { remove_tree(dir); }
    std::vector<std::string> snap(const std::string& name) { return lines_of(read_file(dir + "/" + name + ".txt")); }
};

TEST_F(Startup, FileModePromptsStandAtTheirRowsAndColumns) {
    // Refused answers alternate with accepted ones: mode 3, then 0; start 54,24, whose X is one
    // below the least allowed 55, then 463,199, the upper limit itself; plot mode 2, then 1; scale
    // 0, then 0.5.
    write_file(dir + "/script",
               "wait prompt\nsnap mode\nline 3\nwait prompt\nsnap refused\nline 0\nwait prompt\nsnap name\n"
               "line drive.log\nwait prompt\nsnap start\nline 54,24\nwait prompt\nline 463,199\nwait prompt\n"
               "snap plotmode\nline 2\nwait prompt\nline 1\nwait prompt\nsnap scale\nline 0\nwait prompt\nline 0.5\n"
               "wait records 1\nsnap screen\nkey e\n");
    RunResult r = run_gpsview({"--headless", "--script", "script", "--snap-dir", ".", "--events", "events"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    auto mode = snap("mode");
    EXPECT_EQ(at(mode, 3, 10, 40), "Operation MODE (COM1=1,COM2=2,File=0) = ");
    EXPECT_EQ(at(mode, 3, 1, 9), std::string(9, ' '));
    // A refused answer: a beep and the prompt again on the same row, over the old text.
    auto refused = snap("refused");
    EXPECT_EQ(at(refused, 3, 10, 41), "Operation MODE (COM1=1,COM2=2,File=0) = 3");
    EXPECT_EQ(at(refused, 4, 1, 80), std::string(80, ' '));
    auto name = snap("name");
    // The length of the file list decides where this prompt stands, so its row is searched for and
    // the later rows are counted from it; without a match it stays 0 and the assertion below ends
    // the test.
    int name_row = 0;
    for (int row = 4; row <= 25; ++row)
        if (at(name, row, 10, 18) == "Input FILE NAME = ") name_row = row;
    ASSERT_GT(name_row, 4) << read_file(dir + "/name.txt");
    bool listed = false;
    for (int row = 4; row < name_row; ++row) listed |= lines_of(read_file(dir + "/name.txt"))[row - 1].find("drive.log") != std::string::npos;
    EXPECT_TRUE(listed) << "the file list shows the current directory";
    auto start = snap("start");
    EXPECT_EQ(at(start, name_row + 1, 1, 80), std::string(80, ' '));
    EXPECT_EQ(at(start, name_row + 2, 1, 35), "START Posion (55,24..463,199) X,Y =");
    auto plotmode = snap("plotmode");
    // Unlike the mode prompt, a refused prompt here comes again one row lower: the start position
    // moves from +2 to +3, plot mode is asked on +4 and again on +5, which puts the scale on +6.
    EXPECT_EQ(at(plotmode, name_row + 3, 1, 42), "START Posion (55,24..463,199) X,Y =463,199");
    EXPECT_EQ(at(plotmode, name_row + 4, 1, 18), "Plot mode (0,1)  =");
    auto scale = snap("scale");
    EXPECT_EQ(at(scale, name_row + 6, 1, 22), "Plot SCALE (km/GRID) =");
    // Three refusals (start position, plot mode, scale): three beeps, and one for the first mode answer.
    std::string events = read_file(dir + "/events");
    size_t beeps = 0;
    for (size_t i = events.find("beep"); i != std::string::npos; i = events.find("beep", i + 1)) ++beeps;
    EXPECT_EQ(beeps, 4u) << events;
    auto screen = snap("screen");
    EXPECT_EQ(at(screen, 1, 55, 16), "I_FILE=drive.log");
    EXPECT_EQ(at(screen, 2, 50, 11), "  0.50km/gr") << "the scale shows from the first record on";
}

// Pseudo-terminals take the place of the two serial ports: the program opens the slave ends by
// path, while the test keeps the master ends and feeds records into m1. The descriptors start at
// -1 because gtest calls TearDown even after a failed SetUp.
struct SerialModeStartup : Startup {
    int m1 = -1, m2 = -1;
    std::string com1, com2;
    void SetUp() override {
        Startup::SetUp();
        char name[128];
        int s1, s2;
        ASSERT_EQ(openpty(&m1, &s1, name, nullptr, nullptr), 0);
        // The next openpty call overwrites name, so the path is copied first.
        com1 = name;
        ASSERT_EQ(openpty(&m2, &s2, name, nullptr, nullptr), 0);
        com2 = name;
        close(s1);
        close(s2);
    }
    void TearDown() override {
        close(m1);
        close(m2);
        Startup::TearDown();
    }
    // Sends a record once the program has the port open, then ends it with F10 from the script.
    RunResult run(const std::string& script) {
        write_file(dir + "/script", script);
        std::string rec = "SONY739501033090507N3539291E13944288  123 120900000000000000C4ADDJSFMEEBFKHFCFJIDDBGKGaDHMIJEIaCCAEbbaAB00000\r\n";
        // The parent blocks in run_gpsview, so a child does the feeding. It cannot tell when the
        // port is opened and simply repeats the record every 25 ms, 400 times or about 10 s at
        // most.
        pid_t feeder = fork();
        if (feeder == 0) {
            for (int i = 0; i < 400; ++i) {
                usleep(25000);
                if (write(m1, rec.data(), rec.size()) < 0) {
                }
            }
            // _exit ends the child at once; a return would let it carry on with the test run as a
            // second copy of the parent.
            _exit(0);
        }
        RunResult r = run_gpsview({"--headless", "--script", "script", "--snap-dir", ".", "--com1", com1,
                                   "--com2", com2, "--clock", "1991-12-20T12:34:56"},
                                  dir, 30);
        // Killing the feeder first spares waitpid the rest of its 10 s; waitpid then reaps it so
        // that no zombie stays behind.
        kill(feeder, SIGKILL);
        waitpid(feeder, nullptr, 0);
        return r;
    }
};

TEST_F(SerialModeStartup, PresetF3SkipsThePositionPrompts) {
    // After F3 the first prompt is already the ellipsoid. It refuses 1 and asks again two rows
    // lower, on 14 instead of 12, then accepts the word bessel; 30 answers the beacon interval.
    RunResult r = run("wait prompt\nline 1\nwait prompt\nsnap menu\nkey F3\nwait prompt\nsnap ellipsoid\n"
                      "line 1\nwait prompt\nsnap refused\nline bessel\nwait prompt\nsnap interval\nline 30\n"
                      "wait records 2\nsnap screen\nkey F10\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto menu = snap("menu");
    EXPECT_EQ(at(menu, 3, 10, 41), "Operation MODE (COM1=1,COM2=2,File=0) = 1");
    EXPECT_EQ(at(menu, 6, 10, 35), "F1:L-U   F2:L-L   F3:C     F4:R-U  ");
    EXPECT_EQ(at(menu, 7, 10, 35), "F5:R-L   F6:SET   F7:      F8:     ");
    EXPECT_EQ(at(menu, 8, 10, 17), "F9:      F10:EXIT");
    EXPECT_EQ(at(menu, 10, 10, 14), "Select MODE = ");
    auto ell = snap("ellipsoid");
    EXPECT_EQ(at(ell, 10, 10, 20), "Select MODE = F3:C  ");
    EXPECT_EQ(at(ell, 12, 10, 28), "Reference ellipsoid (A..Z) =");
    auto refused = snap("refused");
    EXPECT_EQ(at(refused, 14, 10, 28), "Reference ellipsoid (A..Z) =");
    auto screen = snap("screen");
    // The name follows from the fixed --clock: 911220 is the date, and 12:34:56 is 45296 seconds
    // after midnight; together 91122045296, with a dot after the eighth digit.
    EXPECT_EQ(at(screen, 1, 55, 19), "O_FILE=91122045.296") << read_file(dir + "/screen.txt");
    EXPECT_EQ(at(screen, 2, 62, 9), "[Writing]");
    auto interval = snap("interval");
    EXPECT_EQ(at(interval, 2, 1, 16), "Beacon Interval=");
    // No scale was asked for, so 10.00 comes with the preset; the F6 test types 2.5 and sees 2.50.
    EXPECT_EQ(at(screen, 2, 50, 11), " 10.00km/gr");
}

TEST_F(SerialModeStartup, PresetF6AsksForPositionModeAndScale) {
    // The bare "line" sends an empty answer, which is accepted: the start position comes next, on
    // row 14. With no refusals after it, plot mode and scale follow on rows 15 and 16.
    RunResult r = run("wait prompt\nline 1\nwait prompt\nkey F6\nwait prompt\nline\nwait prompt\nsnap start\n"
                      "line 100,100\nwait prompt\nline 1\nwait prompt\nsnap scale\nline 2.5\nwait prompt\nline 30\n"
                      "wait records 2\nsnap screen\nkey F10\n");
    EXPECT_EQ(r.status, 0) << r.err;
    auto start = snap("start");
    EXPECT_EQ(at(start, 14, 1, 35), "START Posion (55,24..463,199) X,Y =");
    auto scale = snap("scale");
    EXPECT_EQ(at(scale, 15, 1, 18), "Plot mode (0,1)  =");
    EXPECT_EQ(at(scale, 16, 1, 22), "Plot SCALE (km/GRID) =");
    auto screen = snap("screen");
    EXPECT_EQ(at(screen, 2, 50, 11), "  2.50km/gr");
}

}  // namespace
