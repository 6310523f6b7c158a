// --pace-clock: the steps of the log's clock, and replays that take the time their records
// span (only lower bounds are asserted), without stalling on a step back or over midnight.
#include <gtest/gtest.h>

#include <chrono>

#include "export/pace.h"
#include "support/run_gpsview.h"

namespace gv {
namespace {

TEST(PaceClock, StepsOfTheLogsClock) {
    struct Case {
        const char* from;
        const char* to;
        int step;  // -1: no wait
    } cases[] = {
        {"07:20:55", "07:20:56", 1},  {"07:20:55", "07:20:55", 0},  {"07:20:55", "07:21:55", 60},
        {"07:20:55", "07:21:56", -1},  // a gap of more than a minute
        {"07:20:55", "07:20:54", -1},  // a step back
        {"23:59:59", "00:00:00", 1},   // midnight
        {"23:59:30", "00:00:29", 59},
        {"00:00:00", "23:59:59", -1},  // back over midnight
        {"12:00:00", "12:00:00", 0},
    };
    auto tod = [](const std::string& hms) {
        return std::stoi(hms.substr(0, 2)) * 3600 + std::stoi(hms.substr(3, 2)) * 60 + std::stoi(hms.substr(6, 2));
    };
    for (const Case& c : cases) EXPECT_EQ(log_clock_step_s(tod(c.from), tod(c.to)), c.step) << c.from << " " << c.to;
}

TEST(PaceClock, TimeOfDayFromTheDateAndTimeField) {
    struct Case {
        const char* field2;
        int tod;
    } cases[] = {
        {"1405106072055", 7 * 3600 + 20 * 60 + 55}, {"9513996235959", 86399},  // the date does not matter
        {"1405106240000", -1}, {"1405106076000", -1}, {"1405106072060", -1},
        {"140510607205", -1},  {"14051060720 5", -1}, {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(record_time_of_day(c.field2), c.tod) << '"' << c.field2 << '"';
}

// A record of the fixture log at the given date and time field.
std::string record_at(const std::string& field2) {
    return "SONY73" + field2 +
           "N5122362E00043528    8  0  00000000000000C4AAGPFOWGJEMaBcFJJCcFJPHLFOVFCFLNBbEICFMFL00000\r\n";
}

struct Replay {
    gvtest::RunResult run;
    double seconds = 0;
};

Replay replay(const std::vector<std::string>& field2s, const std::string& rate) {
    std::string dir = gvtest::make_temp_dir("pace");
    std::string log;
    for (const std::string& f : field2s) log += record_at(f);
    gvtest::write_file(dir + "/paced.log", log);
    gvtest::write_file(dir + "/paced.script",
                       "wait prompt\nline 0\nwait prompt\nline paced.log\nwait prompt\nline 259,112\n"
                       "wait prompt\nline 0\nwait prompt\nline 1\nwait records " +
                           std::to_string(field2s.size()) + "\nkey E\n");
    Replay r;
    auto start = std::chrono::steady_clock::now();
    r.run = gvtest::run_gpsview({"--headless", "--script", "paced.script", "--pace-clock", rate}, dir, 60);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gvtest::remove_tree(dir);
    return r;
}

std::string field2_at(int tod) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "1405106%02d%02d%02d", tod / 3600, tod / 60 % 60, tod % 60);
    return buf;
}

TEST(PaceClock, SixtyTimesRealTimeTakesTheLogsSpanOverSixty) {
    // 121 records a second apart: two minutes of log, two seconds at 60 times.
    std::vector<std::string> f;
    for (int s = 0; s <= 120; ++s) f.push_back(field2_at(7 * 3600 + s));
    Replay r = replay(f, "60");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_GE(r.seconds, 1.9);
}

TEST(PaceClock, AStepBackAGapOrMidnightDoesNotStall) {
    // Waits at 4 times: 3 s over midnight, none back to 23:00, 1 s, none over the 30-minute
    // gap, 1 s: 5 s of log, 1.25 s. A replay that waited for a step back (a day less 58 minutes)
    // or the gap would run into the time limit of the run.
    std::vector<std::string> f = {"1405106235958", "1405106235959", "1405116000000", "1405116000001",
                                  "1405106230000", "1405106230001", "1405106233000", "1405106233001"};
    Replay r = replay(f, "4");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_GE(r.seconds, 1.2);
}

TEST(PaceClock, BadRatesAndPaceTogetherAreRefused) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--pace-clock", "0"}, {"--pace-clock", "-1"}, {"--pace-clock", "x"}, {"--pace-clock"},
             {"--pace-clock", "10", "--pace", "5"}}) {
        gvtest::RunResult r = gvtest::run_gpsview(args, "");
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("--pace"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace gv
