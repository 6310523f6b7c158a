// The replay's player: a seek shows exactly what a straight replay to the same record with the
// same keys shows, pause holds the replay while the clock goes on, + and - change the pace, and
// a second program in the same process does not inherit anything from the first.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "frame/player.h"
#include "serial/rig.h"
#include "support/run_gpsview.h"

using namespace gvtest;

namespace {

const std::string sample = std::string(GPSVIEW_SOURCE_DIR) + "/samples/kent-run.log";
constexpr int fixture_records = 2000;

// The sample's first records at one second apart, so that a minute of the log's time is
// exactly 60 records: record n (1-based) is at 07:20:55 + n - 1.
std::string second_by_second_log() {
    std::istringstream in(read_file(sample));
    std::string out, line;
    int n = 0;
    while (n < fixture_records && std::getline(in, line)) {
        if (line.rfind("SONY", 0) != 0 || line.size() < 19) continue;
        const int t = 7 * 3600 + 20 * 60 + 55 + n;
        char hms[16];
        std::snprintf(hms, sizeof hms, "%02d%02d%02d", t / 3600, t / 60 % 60, t % 60);
        line.replace(13, 6, hms);
        out += line + (line.back() == '\r' ? "\n" : "\r\n");
        ++n;
    }
    return out;
}

const char* waypoints = "HOME,N5122400,E00043600,1,a1,b1,c1,d1\r\n"
                        "FAR,N5130000,E00100000,2,a2,b2,c2,d2\r\n";

std::string answers(const std::string& scale) {
    return "wait prompt\nline 0\nwait prompt\nline drive.log\nwait prompt\nline 259,112\nwait prompt\nline 0\n"
           "wait prompt\nline " + scale + "\n";
}

struct Screen {
    std::string text, png;
    std::string then;  // the text of "snap then", when the script takes one
};

// Runs the script in a fresh directory holding the fixture log; the screen at "snap shot".
Screen run_script(const std::string& script, const std::vector<std::string>& extra = {}) {
    std::string dir = make_temp_dir("player");
    write_file(dir + "/drive.log", second_by_second_log());
    write_file(dir + "/WAYPOI.DAT", waypoints);
    write_file(dir + "/script", script + "key F10\nkey E\n");
    std::vector<std::string> args = {"--headless", "--script", "script", "--snap-dir", dir};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = run_gpsview(args, dir, 60);
    EXPECT_EQ(r.status, 0) << r.err;
    Screen s{read_file(dir + "/shot.txt"), read_file(dir + "/shot.png"), read_file(dir + "/then.txt")};
    EXPECT_FALSE(s.png.empty()) << "no snap in " << dir;
    remove_tree(dir);
    return s;
}

// Keys at record counts: "key F8" after 100 records is {100, "key F8"}.
struct At {
    long records;
    std::string lines;
};

struct SeekCase {
    const char* name;
    std::string scale;
    std::vector<At> keys;   // before the seek
    long seek_at;           // records displayed when the seek key is typed
    std::string seek_key;
    long lands_on;          // the records displayed after the seek
};

std::string keys_up_to(const std::vector<At>& keys, long records) {
    std::string out;
    for (const At& k : keys)
        if (k.records <= records) out += "wait records " + std::to_string(k.records) + "\n" + k.lines + "\n";
    return out;
}

TEST(Player, ASeekShowsWhatAStraightReplayToTheSameRecordShows) {
    const std::vector<SeekCase> cases = {
        {"a minute forward", "1", {}, 300, "Right", 360},
        {"a minute back", "1", {}, 900, "Left", 840},
        {"ten minutes forward", "1", {}, 100, "Up", 700},
        {"ten minutes back", "1", {}, 1500, "PgDn", 900},
        {"to the start", "1", {}, 500, "Home", 0},
        {"to the end", "1", {}, 500, "End", fixture_records},
        {"over view shifts", "0.1", {}, 150, "PgUp", 750},
        {"back over view shifts", "0.1", {}, 1300, "Down", 700},
        {"with the sky view on", "1", {{100, "key F8"}}, 400, "Left", 340},
        {"back to the record the sky view was asked at", "1", {{100, "key F8"}}, 160, "Left", 100},
        {"after a scale change", "1", {{200, "key F3\nwait prompt\nline 0.5"}}, 400, "Left", 340},
        {"after the unit change", "1", {{200, "key F6"}}, 500, "Right", 560},
        {"with the display held and released", "1", {{200, "key F1"}, {300, "key F1"}}, 500, "Left", 440},
        {"with a waypoint chosen", "1", {{100, "key F9"}, {120, "key A"}}, 400, "Left", 340},
        {"after a comment", "1", {{150, "key F2\nwait prompt\nline here"}}, 400, "Left", 340},
        {"after a comment and a scale change", "1",
         {{150, "key F2\nwait prompt\nline here"}, {200, "key F3\nwait prompt\nline 0.5"}}, 400, "Left", 340},
        {"while paused", "1", {{300, "key Space"}}, 300, "Left", 240},
        {"after a scale prompt left by Escape", "1", {{200, "key F3\nwait prompt\ntype 0.5\nkey Esc"}}, 400, "Left", 340},
        {"after a comment left by Escape", "1", {{150, "key F2\nwait prompt\ntype not this\nkey Esc"}}, 400, "Left", 340},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string seek = answers(c.scale) + keys_up_to(c.keys, c.seek_at) + "wait records " +
                                 std::to_string(c.seek_at) + "\nkey " + c.seek_key + "\nsnap shot\n";
        // No script line can hold the straight replay before its first record: the start is
        // compared with the start sought from elsewhere, which shows the set-up alone.
        const std::string straight = c.lands_on == 0
                                         ? answers(c.scale) + "wait records 20\nkey Home\nsnap shot\n"
                                         : answers(c.scale) + keys_up_to(c.keys, c.lands_on) + "wait records " +
                                               std::to_string(c.lands_on) + "\nsnap shot\n";
        const Screen a = run_script(seek), b = run_script(straight);
        if (c.lands_on == 0) {
            EXPECT_NE(a.text.find("I_FILE=drive.log"), std::string::npos);
            EXPECT_EQ(a.text.find("Position="), std::string::npos);
        }
        EXPECT_EQ(a.text, b.text);
        EXPECT_TRUE(a.png == b.png) << "the pictures differ";
    }
}

// A seek that starts from a kept state (every 50 records here) shows what a straight replay
// shows: landing on, just before and just after a record where one was kept, on the first and
// the last record, with states kept by the shown run and by a seek's hidden one, after a
// comment, after a key pressed on the way back, which the states kept further on lack, and in
// the sky and waypoint views.
TEST(Player, ASeekFromAKeptStateShowsWhatAStraightReplayShows) {
    struct Move {
        long at;           // records displayed when the key is typed
        std::string keys;  // a seek key, or keys for the run
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        long lands_on;
        std::vector<At> straight_keys;  // the keys of the run that leads there
    };
    const At sky{420, "key F8"}, comment{150, "key F2\nwait prompt\nline here"}, scale{200, "key F3\nwait prompt\nline 0.5"};
    const std::vector<Case> cases = {
        {"on a kept record", {{1010, "key Left"}}, 950, {}},
        {"just before one", {{1009, "key Left"}}, 949, {}},
        {"just after one", {{1011, "key Left"}}, 951, {}},
        {"the first record", {{61, "key Left"}}, 1, {}},
        {"the last record, twice", {{100, "key End"}, {2000, "key Home"}, {20, "key End"}}, fixture_records, {}},
        {"back from the end", {{100, "key End"}, {fixture_records, "key PgDn"}}, 1400, {}},
        {"after a comment", {{150, comment.lines}, {1000, "key PgDn"}}, 400, {comment}},
        {"after a scale change", {{200, scale.lines}, {1000, "key PgDn"}, {430, "key PgUp"}}, 1030, {scale}},
        {"a key on the way back", {{1000, "key PgDn"}, {420, sky.lines}, {450, "key PgUp"}}, 1050, {sky}},
        {"in the sky view", {{100, "key F8"}, {1020, "key PgDn"}}, 420, {{100, "key F8"}}},
        {"in the waypoint view", {{100, "key F9"}, {120, "key A"}, {1020, "key PgDn"}}, 420, {{100, "key F9"}, {120, "key A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string seek = answers("1");
        for (const Move& m : c.moves) seek += "wait records " + std::to_string(m.at) + "\n" + m.keys + "\n";
        seek += "snap shot\n";
        const std::string straight = answers("1") + keys_up_to(c.straight_keys, c.lands_on) + "wait records " +
                                     std::to_string(c.lands_on) + "\nsnap shot\n";
        const Screen a = run_script(seek, {"--checkpoint-every", "50"}), b = run_script(straight);
        EXPECT_EQ(a.text, b.text);
        EXPECT_TRUE(a.png == b.png) << "the pictures differ";
    }
}

// At "[ E O F ]" the seek keys go back into the log as during the replay, and E still ends it;
// other keys do nothing there. No script line waits for the end itself: a second is plenty.
TEST(Player, AtTheEndOfTheLogTheSeekKeysGoBackAndEEnds) {
    std::string dir = make_temp_dir("player");
    write_file(dir + "/drive.log", second_by_second_log());
    write_file(dir + "/script", answers("1") + "wait records " + std::to_string(fixture_records) +
                                    "\nwait seconds 1\nsnap end\nkey Enter\nkey F3\nkey x\nkey Left\nsnap back\nkey End\nkey e\n");
    RunResult r = run_gpsview({"--headless", "--script", "script", "--snap-dir", dir}, dir, 60);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string end = read_file(dir + "/end.txt"), back = read_file(dir + "/back.txt");
    EXPECT_NE(end.find("[ E O F ]"), std::string::npos) << end;
    EXPECT_EQ(back.find("[ E O F ]"), std::string::npos) << back;
    EXPECT_NE(back.find("07:53:14"), std::string::npos) << "a minute before the last record\n" << back;
    remove_tree(dir);
}

// A key pressed and not yet taken when a seek is asked for goes with the seek and acts where it
// lands: the screen is the one of a straight run with the key pressed there. A view key waits
// while the replay is paused and while the display is held; a letter waits for the waypoint
// view to read it.
TEST(Player, AKeyWaitingWhenASeekIsAskedActsWhereTheSeekLands) {
    struct Case {
        const char* name;
        std::string seek, straight;
    };
    const std::vector<Case> cases = {
        {"the sky view asked for while paused, a minute forward",
         "wait records 300\nkey Space\nkey F8\nkey Right\nkey Space\nwait records 400\n",
         "wait records 360\nkey F8\nwait records 400\n"},
        {"the sky view asked for while the display is held, a minute back",
         "wait records 200\nkey F1\nwait records 300\nkey F8\nkey Left\nwait records 400\nkey F1\nwait records 500\n",
         "wait records 200\nkey F1\nwait records 240\nkey F8\nwait records 400\nkey F1\nwait records 500\n"},
        {"the waypoint view and its letter, a minute back", "wait records 300\nkey F9\nkey A\nkey Left\nwait records 400\n",
         "wait records 240\nkey F9\nkey A\nwait records 400\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Screen a = run_script(answers("1") + c.seek + "snap shot\n");
        const Screen b = run_script(answers("1") + c.straight + "snap shot\n");
        EXPECT_EQ(a.text, b.text);
        EXPECT_TRUE(a.png == b.png) << "the pictures differ";
    }
}

// A seek key typed right after the answer to a prompt is the player's key, not text for the
// prompt: the scale's answer, then End, is the end of the log at the new scale.
TEST(Player, ASeekKeyAfterATypedAnswerSeeks) {
    const std::string straight = answers("1") + "wait records 100\nkey F3\nwait prompt\nline 2\nwait records 2000\nsnap shot\n";
    const Screen b = run_script(straight);
    for (const char* typed : {"line 2\nkey End\n", "type 2\nkey Enter End\n"}) {
        SCOPED_TRACE(typed);
        const Screen a = run_script(answers("1") + "wait records 100\nkey F3\nwait prompt\n" + typed + "snap shot\n");
        EXPECT_EQ(a.text, b.text);
        EXPECT_TRUE(a.png == b.png) << "the pictures differ";
    }
}

// A stop signal during a seek ends the seek where it has got to, and the program in order, at
// once. The seek here would take seconds: a long log at a scale whose view shifts with every
// record.
TEST(Player, AStopSignalEndsASeekAtOnce) {
    std::string dir = make_temp_dir("stop");
    const long records = 250L * fixture_records;
    {
        const std::string part = second_by_second_log();
        std::ofstream log(dir + "/drive.log", std::ios::binary);
        for (long n = 0; n < records; n += fixture_records) log << part;
    }
    write_file(dir + "/script", answers("0.001") + "wait records 10\nsnap before\nkey End\nsnap after\nkey E\n");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        for (const char* f : {"before.png", "after.png", "events"}) std::remove((dir + "/" + f).c_str());
        serialtest::Child program;
        program.start({GPSVIEW_BINARY, "--headless", "--script", "script", "--snap-dir", ".", "--events", "events"}, dir,
                      {}, dir + "/out", dir + "/err");
        ASSERT_TRUE(serialtest::wait_until([&] { return !read_file(dir + "/before.png").empty(); }, 30));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the seek
        const auto sent = std::chrono::steady_clock::now();
        program.signal(sig);
        EXPECT_EQ(program.wait(30), 0) << read_file(dir + "/err");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - sent;
        EXPECT_LT(took.count(), 1.0);
        EXPECT_TRUE(read_file(dir + "/after.png").empty()) << "the seek was made before the signal came";
        // The events end as on any way out, with the records the seek had got through.
        const std::string events = read_file(dir + "/events");
        const size_t exit_at = events.rfind(" exit 0\n");
        ASSERT_NE(exit_at, std::string::npos) << events;
        EXPECT_EQ(exit_at + 8, events.size());
        const size_t line_at = events.rfind('\n', exit_at) + 1;
        EXPECT_LT(std::stol(events.substr(line_at, exit_at - line_at)), records);
    }
    if (!HasFailure()) remove_tree(dir);
}

// Two seeks one after the other: the keys of the run left behind by the first are not done
// again by the second, and those after it are.
TEST(Player, KeysAfterASeekBelongToTheRunFromThere) {
    const std::string seek = answers("1") + "wait records 300\nkey F8\nwait records 600\nkey Left\n"
                             "wait records 700\nkey F6\nwait records 800\nkey Left\nsnap shot\n";
    // From 600 back to 540 (the sky view stays), on to 700, F6, then back to 740.
    const std::string straight = answers("1") + "wait records 300\nkey F8\nwait records 700\nkey F6\n"
                                 "wait records 740\nsnap shot\n";
    const Screen a = run_script(seek), b = run_script(straight);
    EXPECT_EQ(a.text, b.text);
    EXPECT_TRUE(a.png == b.png) << "the pictures differ";
}

// A seek back over a comment shows its mark again but writes the comment once; a comment
// after the seek goes to the same file.
TEST(Player, ASeekDoesNotWriteACommentAgain) {
    std::string dir = make_temp_dir("comment");
    write_file(dir + "/drive.log", second_by_second_log());
    write_file(dir + "/script", answers("1") + "wait records 150\nkey F2\nwait prompt\nline first note\n"
                                    "wait records 400\nkey Left\nwait records 420\nkey F2\nwait prompt\n"
                                    "line second note\nwait records 450\nkey F10\n");
    RunResult r = run_gpsview({"--headless", "--script", "script"}, dir, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> comments;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] == 'C') comments.push_back(e->d_name);
        closedir(d);
    }
    ASSERT_EQ(comments.size(), 1u);
    const std::string text = read_file(dir + "/" + comments[0]);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("first note"), 1u) << text;
    EXPECT_EQ(count("second note"), 1u) << text;
    remove_tree(dir);
}

// With --clock the replay's pace follows the virtual clock, so that what a person sees over
// so many seconds is what the script sees over so many seconds of `advance`. A real-time wait
// lets the program draw every record that is due (and none that is not). At the log's own
// clock record n is due n - 1 seconds after the first.
std::string time_shown(const std::string& text) {
    std::istringstream in(text);
    std::string row;
    std::getline(in, row);
    std::getline(in, row);
    const size_t at = row.find(") ");
    return at == std::string::npos ? row : row.substr(at + 2, 8);
}

std::string time_of_record(long n) {
    const long t = 7 * 3600 + 20 * 60 + 55 + n - 1;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    return buf;
}

const std::vector<std::string> virtual_clock = {"--clock", "2026-01-01T12:00:00"};

// n seconds of the virtual clock, one at a time: a replay that finds itself more than a second
// behind goes on from then instead of rushing, so the clock moves as it would for a person.
std::string seconds_pass(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "advance 1\nwait seconds 0.1\n";
    return out;
}

// While a line is typed the player's keys are text: a blank and a plus in the scale's answer.
TEST(Player, WhileALineIsTypedItsKeysAreText) {
    const Screen s = run_script(answers("1") + "wait records 100\nkey F3\nwait prompt\nkey Space + 5\nkey Enter\n"
                                                "wait records 400\nsnap shot\n");
    EXPECT_NE(s.text.find("  5.00km/gr"), std::string::npos) << s.text;
    EXPECT_EQ(time_shown(s.text), time_of_record(400));
}

TEST(Player, PauseHoldsTheReplayWhileTheClockGoesOn) {
    std::vector<std::string> args = virtual_clock;
    args.insert(args.end(), {"--pace-clock", "1"});
    // Paused after record 5; resumed 30 s later the replay goes on from then, a record a
    // second: 6 one second on, 7 the next.
    const std::string script = answers("1") + "wait records 1\n" + seconds_pass(4) + "wait records 5\nkey Space\n" + seconds_pass(30) +
                               "snap shot\nkey Space\n" + seconds_pass(2) + "snap then\n";
    const Screen s = run_script(script, args);
    EXPECT_EQ(time_shown(s.text), time_of_record(5));
    EXPECT_EQ(time_shown(s.then), time_of_record(7));
}

TEST(Player, PlusAndMinusDoubleAndHalveTheRecordsASecond) {
    struct Case {
        const char* name;
        const char* pace_clock;
        std::string keys;
        long shown;  // 10 s after the first record
    };
    const std::vector<Case> cases = {
        {"the log's own clock", "1", "", 11},
        {"twice", "1", "key +\n", 21},
        {"four times", "1", "key + +\n", 41},
        {"half of four times", "4", "key -\n", 21},
        {"never below one record a second", "1", "key - -\n", 11},
        {"twice and half again", "1", "key + -\n", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = virtual_clock;
        args.insert(args.end(), {"--pace-clock", c.pace_clock});
        const std::string script = answers("1") + "wait records 1\n" + c.keys + seconds_pass(10) + "snap shot\n";
        EXPECT_EQ(time_shown(run_script(script, args).text), time_of_record(c.shown));
    }
}

// Past the fastest pace the replay is unpaced: the whole log without any advance; and - from
// there paces it again.
TEST(Player, PastTheFastestPaceTheReplayIsUnpaced) {
    std::vector<std::string> args = virtual_clock;
    args.insert(args.end(), {"--pace-clock", "1024"});
    const Screen fast = run_script(answers("1") + "wait records 1\nkey +\nwait records 2000\nsnap shot\n", args);
    EXPECT_EQ(time_shown(fast.text), time_of_record(2000));
    const Screen again = run_script(answers("1") + "wait records 1\nkey + -\nadvance 1\nwait records 1025\n"
                                                   "wait seconds 0.3\nsnap shot\n", args);
    EXPECT_EQ(time_shown(again.text), time_of_record(1 + 1024));
}

// The title as the window shows it, from the program's state.
TEST(Player, TheTitleSaysWhereTheReplayIs) {
    auto p = std::make_unique<gv::Program>();
    p->setup.input_file_name = "logs/kent-run.log";
    p->rec.field[2] = "1405106082734";
    p->con.records_displayed = 4000;
    p->player.counted = true;
    p->player.records_counted = 7745;
    p->con.options.pace_clock = 10;
    EXPECT_EQ(gv::player_title(*p), "kent-run.log - 14/05/10 08:27:34 - 4,000/7,745 (52 %) - x10");
    p->player.paused = true;
    p->con.options.pace_clock = 0;
    EXPECT_EQ(gv::player_title(*p), "kent-run.log - 14/05/10 08:27:34 - 4,000/7,745 (52 %) - full speed - paused");
}

// Two programs one after the other in this process: the second shows what it shows when it
// runs alone in a process of its own.
TEST(Player, ASecondProgramInTheSameProcessStartsFromNothing) {
    std::string dir = make_temp_dir("twice");
    write_file(dir + "/drive.log", second_by_second_log());
    write_file(dir + "/WAYPOI.DAT", waypoints);
    // The first sees the whole drive with every view at a small scale; the second a short
    // stretch of it at another scale.
    write_file(dir + "/first", answers("0.2") + "wait records 100\nkey F8\nwait records 800\nkey F8\nkey F6\n"
                                   "wait records 900\nkey F9\nkey A\nwait records 2000\nkey E\n");
    write_file(dir + "/second", answers("2") + "wait records 40\nsnap early\nwait records 400\nsnap shot\nkey F10\n");
    auto run_in_process = [&](const std::string& script, const std::string& snaps) {
        std::vector<std::string> args = {"gpsview", "--headless", "--script", dir + "/" + script, "--snap-dir", dir + "/" + snaps};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return gv::run_program(static_cast<int>(argv.size()), argv.data());
    };
    ::mkdir((dir + "/in").c_str(), 0700);
    ::mkdir((dir + "/alone").c_str(), 0700);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    EXPECT_EQ(run_in_process("first", "in"), 0);
    EXPECT_EQ(run_in_process("second", "in"), 0);
    ASSERT_EQ(::chdir(cwd), 0);
    RunResult alone = run_gpsview({"--headless", "--script", "second", "--snap-dir", "alone"}, dir, 60);
    EXPECT_EQ(alone.status, 0) << alone.err;
    for (const char* snap : {"early", "shot"}) {
        SCOPED_TRACE(snap);
        EXPECT_EQ(read_file(dir + "/in/" + snap + ".txt"), read_file(dir + "/alone/" + snap + ".txt"));
        EXPECT_TRUE(read_file(dir + "/in/" + snap + ".png") == read_file(dir + "/alone/" + snap + ".png"));
    }
    if (!HasFailure()) remove_tree(dir);
}

}  // namespace
