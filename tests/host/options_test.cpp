// The command line through the program itself: what it takes, what it refuses and how it says
// so, and `gpsview FILE`, which must look exactly like the same replay typed at the prompts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/run_gpsview.h"

using namespace gvtest;

namespace {

struct CommandLine : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = make_temp_dir("options");
        // A script with nothing in it: a headless run that gets as far as the first prompt.
        write_file(dir + "/empty.script", "");
        mkdir((dir + "/sub").c_str(), 0755);
    }
    void TearDown() override { remove_tree(dir); }
};

struct Refused {
    std::vector<std::string> args;
    std::string err;
};

TEST_F(CommandLine, RefusedWithTheReasonAndStatus2) {
    const Refused cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus=1'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-hx"}, ""},  // -h comes first and is answered: not refused (see below)
        {{"--script"}, "option --script needs a value"},
        {{"--headless", "--com1"}, "option --com1 needs a value"},
        {{"--headless=yes"}, "option --headless takes no value, not 'yes'"},
        {{"--version=2"}, "option --version takes no value, not '2'"},
        {{"--pace=fast"}, "--pace needs a rate of 0 or more, not 'fast'"},
        {{"--pace", "fast"}, "--pace needs a rate of 0 or more, not 'fast'"},
        {{"--pace-clock=0"}, "--pace-clock needs a rate above 0, such as 0.5, 1 or 60, not '0'"},
        {{"--com1=tcp://"}, "--com1 tcp://: no port (write HOST:PORT)"},
        {{"--pace=2", "--pace-clock", "1"}, "--pace and --pace-clock do not go together; choose one"},
        {{"a.log", "b.log"}, "one replay file at a time, not 'a.log' and 'b.log'"},
        {{"a.log", "--com1", "/dev/ttyUSB0"}, "--com1 is for a live receiver; it does nothing in the replay of a.log"},
        {{"--com2=none", "a.log"}, "--com2 is for a live receiver; it does nothing in the replay of a.log"},
        {{"--nmea-log", "a.log"}, "--nmea-log is for a live receiver; it does nothing in the replay of a.log"},
        {{"--callsign=N0CALL", "a.log"}, "--callsign is for a live receiver; it does nothing in the replay of a.log"},
        // A bare --smart-beacon takes no value: the word after it is FILE.
        {{"--smart-beacon", "60 3:00"}, "--smart-beacon is for a live receiver; it does nothing in the replay of 60 3:00"},
        {{"a\nb.log"}, "the replay file name has a control character, which the file-name prompt cannot take"},
        {{std::string(256, 'x')}, "the replay file name is longer than the 255 characters the file-name prompt takes"},
        {{"--gpx", "a.log", "a.gpx", "b.gpx"}, "--gpx takes one OUT, not 'a.gpx' and 'b.gpx'"},
        // Answers to the start-up prompts: only what the prompt takes at once.
        {{"--mode", "3"}, "--mode needs 0 or file, 1 or com1, 2 or com2, not '3'"},
        {{"--mode=COM1"}, "--mode needs 0 or file, 1 or com1, 2 or com2, not 'COM1'"},
        {{"--preset", "7"}, "--preset needs 1 to 5 (F1 to F5) or 6 (F6, SET), not '7'"},
        {{"--start", "54,24"}, "--start needs X,Y within 55,24..463,199, not '54,24'"},
        {{"--start", "100"}, "--start needs X,Y within 55,24..463,199, not '100'"},
        {{"--start", "100,\t50"}, "--start needs X,Y within 55,24..463,199, not '100,\t50'"},
        {{"--plot-mode", "2"}, "--plot-mode needs 0 or 1, not '2'"},
        {{"--scale", "0"}, "--scale needs the km of a grid square above 0, not '0'"},
        {{"--scale", "5 km"}, "--scale needs the km of a grid square above 0, not '5 km'"},
        {{"--ellipsoid", "1"}, "--ellipsoid needs one letter A..Z, not '1'"},
        {{"--ellipsoid", "BC"}, "--ellipsoid needs one letter A..Z, not 'BC'"},
        {{"--beacon-interval", "-5"}, "--beacon-interval needs whole seconds, not '-5'"},
        {{"--beacon-interval", "40000"}, "--beacon-interval needs whole seconds, not '40000'"},
        {{"--replay", ""}, "the replay file name is empty"},
        {{"--replay", "a.log", "b.log"}, "one replay file at a time, not 'a.log' and 'b.log'"},
        {{"--mode", "1", "a.log"}, "the replay of a.log is mode 0 (File), not --mode 1"},
        {{"--preset=3", "a.log"}, "--preset is for a live receiver; it does nothing in the replay of a.log"},
        {{"--replay=a.log", "--ellipsoid", "B"}, "--ellipsoid is for a live receiver; it does nothing in the replay of a.log"},
        {{"--auto-gpsd", "localhost:99999"}, "--auto-gpsd needs HOST:PORT or none, not 'localhost:99999'"},
        {{"--config="}, "--config needs a file name"},
        {{"--feed", "postgresql://gv:secret@db/rally"}, "--feed: the connection string carries a password, which would show "
                                                        "in the process list and the logs; give it in ~/.pgpass, PGPASSWORD or a service file"},
        {{"--feed=host=db password=secret"}, "--feed: the connection string carries a password, which would show "
                                             "in the process list and the logs; give it in ~/.pgpass, PGPASSWORD or a service file"},
        {{"--replay-feed", "a.log"}, "--replay-feed LOG needs --feed CONNINFO"},
        {{"--feed=host=db", "a.log"}, "--feed is for a live receiver; it does nothing in the replay of a.log"},
        {{"--station", "car\t3"}, "--station needs a name of printable characters, not 'car\t3'"},
    };
    for (const Refused& c : cases) {
        if (c.err.empty()) continue;
        RunResult r = run_gpsview(c.args, dir, 10);
        std::string shown;
        for (const std::string& a : c.args) shown += " [" + a + "]";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err, "gpsview: " + c.err + " (try --help)\n") << shown;
        EXPECT_EQ(r.out, "") << shown;
    }
}

TEST_F(CommandLine, HelpAndVersionInBothForms) {
    for (const char* help : {"-h", "--help", "-hx"}) {
        RunResult r = run_gpsview({help}, dir, 10);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.err, "") << help;
        EXPECT_EQ(r.out.rfind("Usage: gpsview [OPTION]... [FILE]\n", 0), 0u) << help << r.out;
        for (const char* part : {"  -h, --help", "  -V, --version", "--com1 PATH", "--smart-beacon[=", "Exit status:\n  0 ",
                                 "\n  1 ", "\n  2 ", "\n  3 "})
            EXPECT_NE(r.out.find(part), std::string::npos) << help << ": " << part;
    }
    for (const char* version : {"-V", "--version"}) {
        RunResult r = run_gpsview({version}, dir, 10);
        EXPECT_EQ(r.status, 0) << version;
        EXPECT_EQ(r.out.rfind("gpsview " GPSVIEW_VERSION "\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Copyright (c) 2027, the gpsview developers\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Licence: BSD-2-Clause"), std::string::npos) << r.out;
    }
}

// Options with values, in both forms, reach the program: a headless run with an empty script
// gets to the first prompt, runs out there (status 3) and leaves its picture in --snap-dir.
TEST_F(CommandLine, ValuesAfterEqualsOrAsTheNextWord) {
    const std::vector<std::vector<std::string>> cases = {
        {"--headless", "--script", "empty.script", "--snap-dir", "sub", "--events", "ev"},
        {"--headless", "--script=empty.script", "--snap-dir=sub", "--events=ev"},
        {"--script=empty.script", "--headless", "--snap-dir=sub", "--com1=/dev/ttyUSB0", "--com2", "none",
         "--events", "ev", "--pace=0", "--clock=1991-12-20T12:34:56"},
        {"--headless", "--snap-dir=sub", "--events=ev", "--smart-beacon", "--callsign=N0CALL", "--com2=kiss://localhost:8001"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += " [" + a + "]";
        remove((dir + "/sub/exhausted.txt").c_str());
        remove((dir + "/ev").c_str());
        RunResult r = run_gpsview(args, dir, 20);
        EXPECT_EQ(r.status, 3) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find("the screen is in sub/exhausted.png"), std::string::npos) << shown << "\n" << r.err;
        EXPECT_NE(read_file(dir + "/sub/exhausted.txt").find("Operation MODE (COM1=1,COM2=2,File=0) ="), std::string::npos)
            << shown;
        EXPECT_NE(read_file(dir + "/ev").find("0 exit 3"), std::string::npos) << shown;
    }
}

TEST_F(CommandLine, GpxOutAsTheWordAfterOrAfterDashDash) {
    const std::string log = std::string(GPSVIEW_SOURCE_DIR) + "/tests/replay/moving.log";
    write_file(dir + "/-odd.gpx", "");
    for (const auto& args : std::vector<std::vector<std::string>>{{"--gpx", log, "a.gpx"}, {"--gpx=" + log, "a.gpx"},
                                                                   {"a.gpx", "--gpx", log}}) {
        remove((dir + "/a.gpx").c_str());
        RunResult r = run_gpsview(args, dir, 20);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(read_file(dir + "/a.gpx").find("<trkpt"), std::string::npos) << args[0];
    }
    RunResult r = run_gpsview({"--gpx", log, "--", "-odd.gpx"}, dir, 20);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(dir + "/-odd.gpx").find("<trkpt"), std::string::npos);
}

// gpsview FILE answers the mode and the file name as typed ahead: every picture and event of the
// run is the one of the same answers typed at the prompts, to the end of the replay.
struct ReplayGivenFile : ::testing::Test {
    std::string typed, given;
    void SetUp() override {
        typed = make_temp_dir("typed");
        given = make_temp_dir("given");
        const std::string log = read_file(std::string(GPSVIEW_SOURCE_DIR) + "/tests/replay/moving.log");
        const std::string rest = "wait prompt\nsnap start\nline 259,112\nwait prompt\nline 0\nwait prompt\nline 1\n";
        for (const std::string& d : {typed, given}) write_file(d + "/-drive.log", log);
        // The script of the typed run and of the given one have the same name: the file list shows it.
        write_file(typed + "/s", "wait prompt\nline 0\nwait prompt\nline -drive.log\n" + rest);
        write_file(given + "/s", rest);
    }
    void TearDown() override {
        remove_tree(typed);
        remove_tree(given);
    }
};

TEST_F(ReplayGivenFile, LooksAsIfTypedAtThePrompts) {
    RunResult a = run_gpsview({"--headless", "--script", "s", "--events", "ev"}, typed, 30);
    RunResult b = run_gpsview({"--headless", "--script=s", "--events=ev", "--", "-drive.log"}, given, 30);
    // At the end of the replay the program waits for E; the script has run out there.
    EXPECT_EQ(a.status, 3) << a.err;
    EXPECT_EQ(b.status, 3) << b.err;
    EXPECT_NE(read_file(typed + "/exhausted.txt").find("[ E O F ]"), std::string::npos) << read_file(typed + "/exhausted.txt");
    EXPECT_NE(read_file(typed + "/start.txt").find("Input FILE NAME = -drive.log"), std::string::npos);
    for (const char* f : {"start.txt", "start.png", "exhausted.txt", "exhausted.png", "ev"}) {
        EXPECT_FALSE(read_file(typed + "/" + f).empty()) << f;
        EXPECT_EQ(read_file(given + "/" + f), read_file(typed + "/" + f)) << f;
    }
}

// A missing FILE is met as a typed name is: the program's own recovery, asking the name again.
TEST_F(ReplayGivenFile, AMissingFileIsAskedAgainAsWhenTyped) {
    write_file(given + "/s", "wait prompt\nsnap again\n");
    RunResult r = run_gpsview({"--headless", "--script", "s", "nothere.log"}, given, 30);
    EXPECT_EQ(r.status, 3) << r.err;
    std::string again = read_file(given + "/again.txt");
    EXPECT_NE(again.find("Input FILE NAME = nothere.log"), std::string::npos) << again;
}

}  // namespace
