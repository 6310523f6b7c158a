// The settings file: where it is found, what a bad line says, the command line over it, and
// --save-config's file read back by the next run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/run_gpsview.h"

using namespace gvtest;

namespace {

struct Settings : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = make_temp_dir("settings");
        write_file(dir + "/drive.log", read_file(std::string(GPSVIEW_SOURCE_DIR) + "/tests/replay/moving.log"));
        // Snaps the first prompt that waits, and runs out there.
        write_file(dir + "/s", "wait prompt\nsnap asked\n");
        mkdir((dir + "/cfg").c_str(), 0755);
        mkdir((dir + "/cfg/gpsview").c_str(), 0755);
    }
    void TearDown() override { remove_tree(dir); }
    std::string config() const { return dir + "/cfg/gpsview/gpsview.conf"; }
    std::vector<std::string> xdg() const { return {"XDG_CONFIG_HOME=" + dir + "/cfg"}; }
    // The text of the prompt the run waited at first.
    std::string asked() const { return read_file(dir + "/asked.txt"); }
};

struct BadLine {
    std::string text;
    std::string reason;  // after PATH:LINE:
};

TEST_F(Settings, ABadLineIsNamedAndTheProgramDoesNotStart) {
    const BadLine cases[] = {
        {"Scale = 5", "2: not a setting (write NAME = VALUE, NAME a long option)"},
        {"= 5", "2: not a setting (write NAME = VALUE, NAME a long option)"},
        {"colour = red", "2: unknown setting 'colour'"},
        {"pace = fast", "2: --pace needs a rate of 0 or more, not 'fast'"},
        {"headless = maybe", "2: headless is yes or no, not 'maybe'"},
        {"help = yes", "2: --help belongs on the command line only"},
        {"gpx = drive.log", "2: --gpx belongs on the command line only"},
        {"start = 1,1", "2: --start needs X,Y within 55,24..463,199, not '1,1'"},
        {"com1 = tcp://", "2: --com1 tcp://: no port (write HOST:PORT)"},
        {"callsign = N0CALL-99", ""},  // the reason is the APRS check's own
    };
    for (const BadLine& c : cases) {
        write_file(config(), "# settings\n" + c.text + "\nmode = 0\n");
        RunResult r = run_gpsview({"--headless", "--script", "s"}, dir, 10, xdg());
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_EQ(r.out, "") << c.text;
        const std::string named = "gpsview: " + config() + ":";
        EXPECT_EQ(r.err.rfind(named + (c.reason.empty() ? "2: --callsign" : c.reason), 0), 0u) << c.text << "\n" << r.err;
        EXPECT_EQ(r.err.find("try --help"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }
}

// The file is found where the base directory rules put it; --config names another, which must
// be there; --no-config reads none, even a bad one.
TEST_F(Settings, FoundInItsPlaceOrNamedOrLeftOut) {
    write_file(config(), "mode = file\n");
    write_file(dir + "/other.conf", "mode=file\nreplay = drive.log\n");
    mkdir((dir + "/home").c_str(), 0755);
    mkdir((dir + "/home/.config").c_str(), 0755);
    mkdir((dir + "/home/.config/gpsview").c_str(), 0755);
    write_file(dir + "/home/.config/gpsview/gpsview.conf", "mode = 0\nreplay = drive.log\nstart = 259,112\n");
    struct Case {
        std::vector<std::string> args, env;
        std::string prompt;  // the last row of the prompts asked so far
    };
    const Case cases[] = {
        {{}, xdg(), "Input FILE NAME ="},
        {{"--config", "other.conf"}, xdg(), "START Posion"},
        {{"--config=other.conf", "--no-config"}, xdg(), "Operation MODE"},
        // An empty or relative XDG_CONFIG_HOME is passed over for ~/.config.
        {{}, {"XDG_CONFIG_HOME=", "HOME=" + dir + "/home"}, "Plot mode"},
        {{}, {"XDG_CONFIG_HOME=cfg", "HOME=" + dir + "/home"}, "Plot mode"},
        // The command line over the file: its replay is mode 0 whatever the file says.
        {{"--scale", "3"}, {"XDG_CONFIG_HOME=", "HOME=" + dir + "/home"}, "Plot mode"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--script", "s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        remove((dir + "/asked.txt").c_str());
        RunResult r = run_gpsview(args, dir, 20, c.env);
        EXPECT_EQ(r.status, 3) << c.prompt << "\n" << r.err;
        const std::string text = asked();
        const size_t at = text.rfind(c.prompt);
        EXPECT_NE(at, std::string::npos) << c.prompt << "\n" << text;
        // Nothing is asked after it.
        EXPECT_EQ(text.find_first_not_of(" \n", text.find('\n', at)), std::string::npos) << c.prompt << "\n" << text;
    }
    RunResult r = run_gpsview({"--headless", "--script", "s", "--config", "missing.conf"}, dir, 10, xdg());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "gpsview: cannot read the settings file missing.conf: No such file or directory\n");
}

// A live receiver's settings do not stand in the way of gpsview FILE: the file's mode gives
// way to the replay, and its ports go unused.
TEST_F(Settings, TheCommandLinesReplayOverALiveReceiversSettings) {
    write_file(config(), "com1 = /dev/ttyUSB7\nmode = com1\npreset = 3\nellipsoid = C\nnmea-log = yes\n");
    RunResult r = run_gpsview({"--headless", "--script", "s", "drive.log"}, dir, 20, xdg());
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(asked().find("Input FILE NAME = drive.log"), std::string::npos) << asked();
    EXPECT_NE(asked().find("START Posion"), std::string::npos) << asked();
    r = run_gpsview({"--headless", "--script", "s", "--mode", "1", "drive.log"}, dir, 20, xdg());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "gpsview: the replay of drive.log is mode 0 (File), not --mode 1 (try --help)\n");
}

// Once with options and answers typed, then again with nothing: the same run, from the file.
TEST_F(Settings, SavedOnceThenStartedWithNothing) {
    write_file(config(), "# mine\npace = 0\naprs-comment = \" two  spaces \"\n");
    write_file(dir + "/first", "wait prompt\nline 100,60\nwait prompt\nline 1\nwait prompt\nline 2.5\nwait records 3\nsnap first\n");
    RunResult a = run_gpsview({"--headless", "--script", "first", "--events", "ev", "--save-config", "--pace-clock=60",
                               "--pace", "0", "--week-fix", "drive.log"},
                              dir, 30, xdg());
    EXPECT_EQ(a.status, 3) << a.err;
    EXPECT_EQ(read_file(config()),
              "# gpsview's settings, written by --save-config: the long options' names, one\n"
              "# \"name = value\" a line. The command line overrides them; --no-config leaves them out.\n"
              "aprs-comment = \" two  spaces \"\n"
              "pace-clock = 60\n"
              "pace = 0\n"
              "week-fix = yes\n"
              "mode = 0\n"
              "replay = drive.log\n"
              "start = 100,60\n"
              "plot-mode = 1\n"
              "scale = 2.5\n");
    write_file(dir + "/second", "wait records 3\nsnap second\n");
    RunResult b = run_gpsview({"--headless", "--script", "second"}, dir, 30, xdg());
    EXPECT_EQ(b.status, 3) << b.err;
    EXPECT_FALSE(read_file(dir + "/first.txt").empty());
    EXPECT_EQ(read_file(dir + "/second.txt"), read_file(dir + "/first.txt"));
    EXPECT_TRUE(read_file(dir + "/second.png") == read_file(dir + "/first.png"));
}

// A replay name asked again at the open (the first one found nothing) is the one kept.
TEST_F(Settings, TheReplayNameTypedAgainIsSaved) {
    write_file(dir + "/again", "wait prompt\nline 259,112\nwait prompt\nline 0\nwait prompt\nline 5\nwait prompt\nline drive.log\n");
    RunResult r = run_gpsview({"--headless", "--script", "again", "--save-config", "nothere.log"}, dir, 30, xdg());
    EXPECT_EQ(r.status, 3) << r.err;
    const std::string saved = read_file(config());
    EXPECT_NE(saved.find("\nreplay = drive.log\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("nothere"), std::string::npos) << saved;
}

// The settings are kept whole or not written: a file that cannot be written is said, and the
// run keeps its status.
TEST_F(Settings, ASaveThatCannotBeWrittenIsSaid) {
    write_file(dir + "/blocked", "");
    RunResult r = run_gpsview({"--headless", "--script", "s", "--save-config", "--config", "blocked/gpsview.conf"}, dir, 20);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("gpsview: the settings were not saved: blocked/gpsview.conf.new: Not a directory\n"), std::string::npos)
        << r.err;
}

}  // namespace

namespace {

// The installed example: every setting in it, taken out of its comment, is one the program takes.
TEST_F(Settings, TheExamplesSettingsAreTaken) {
    const std::string example = read_file(std::string(GPSVIEW_SOURCE_DIR) + "/samples/gpsview.conf.example");
    std::string all;
    size_t settings = 0;
    for (size_t at = 0; at < example.size();) {
        const size_t end = example.find('\n', at);
        std::string line = example.substr(at, end - at);
        at = end == std::string::npos ? example.size() : end + 1;
        const size_t equals = line.find(" = ");
        if (line.rfind("# ", 0) == 0 && equals != std::string::npos && line.find(' ', 2) == equals) {
            line = line.substr(2);
            ++settings;
        }
        all += line + "\n";
    }
    EXPECT_GT(settings, 10u);
    write_file(dir + "/example.conf", all);
    // The replay asked for is not there: asked again at its prompt, where the script runs out.
    RunResult r = run_gpsview({"--headless", "--script", "s", "--config", "example.conf", "missing.log"}, dir, 20);
    EXPECT_EQ(r.err.find("example.conf:"), std::string::npos) << r.err;
}

}  // namespace
