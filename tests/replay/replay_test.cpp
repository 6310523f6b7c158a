// Golden replays: each tests/replay/NAME.log is replayed headless by the program itself, and the
// last screen (text and pixels) and the events are compared with NAME.screen.txt, NAME.screen.png
// and NAME.events beside it. The log's header says what it covers; "#!" lines in it are script
// lines run after the start-up answers; "# start X,Y" and "# scale S" set those answers.
// "# waypoint LINE" lines make the WAYPOI.DAT of the run, and each "#!snap NAME" among the
// script lines is a further screen compared with NAME.NAME.screen.txt and .png.
// GPSVIEW_REBUILD_GOLDEN=1 rewrites the expected files from this run, for a reviewed change.
#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "support/run_gpsview.h"

using namespace gvtest;

namespace {

const std::string replay_dir = std::string(GPSVIEW_SOURCE_DIR) + "/tests/replay";

std::vector<std::string> replay_logs() {
    std::vector<std::string> names;
    if (DIR* d = opendir(replay_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".log") names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool read_gray(const std::string& path, std::vector<unsigned char>& px, unsigned& w, unsigned& h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_GRAY;
    px.assign(PNG_IMAGE_SIZE(img), 0);
    w = img.width;
    h = img.height;
    bool ok = png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
    png_image_free(&img);
    return ok;
}

std::string script_for(const std::string& name, const std::string& log) {
    std::string start = "259,112", scale = "1", extra;
    int records = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#!", 0) == 0) extra += line.substr(2 + (line.size() > 2 && line[2] == ' ')) + "\n";
        else if (line.rfind("# start ", 0) == 0) start = line.substr(8);
        else if (line.rfind("# scale ", 0) == 0) scale = line.substr(8);
        else if (line.rfind("SONY73", 0) == 0 || line.rfind("SONY80", 0) == 0) ++records;
    }
    return "wait prompt\nline 0\nwait prompt\nline " + name + ".log\nwait prompt\nline " + start +
           "\nwait prompt\nline 0\nwait prompt\nline " + scale + "\n" + extra + "wait records " +
           std::to_string(records) + "\nsnap final\nkey E\n";
}

// The "# waypoint" lines of a log, as the lines of a waypoint file.
std::string waypoints_for(const std::string& log) {
    std::string file;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("# waypoint ", 0) == 0) file += line.substr(11) + "\r\n";
    }
    return file;
}

// The names of the "#!snap" lines of a log.
std::vector<std::string> snaps_for(const std::string& log) {
    std::vector<std::string> names;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#!snap ", 0) == 0) names.push_back(line.substr(7));
    }
    return names;
}

// One snapshot against its expected text and picture.
void expect_screen(const std::string& got_base, const std::string& want_base, const std::string& what) {
    if (std::getenv("GPSVIEW_REBUILD_GOLDEN")) {
        write_file(want_base + ".screen.txt", read_file(got_base + ".txt"));
        write_file(want_base + ".screen.png", read_file(got_base + ".png"));
    }
    EXPECT_EQ(read_file(got_base + ".txt"), read_file(want_base + ".screen.txt")) << what;
    std::vector<unsigned char> got, want;
    unsigned gw = 0, gh = 0, ww = 0, wh = 0;
    ASSERT_TRUE(read_gray(got_base + ".png", got, gw, gh)) << what;
    ASSERT_TRUE(read_gray(want_base + ".screen.png", want, ww, wh)) << "no expected picture for " << what;
    EXPECT_EQ(gw, ww);
    EXPECT_EQ(gh, wh);
    size_t differ = 0;
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u) << "pixels differ from " << want_base << ".screen.png (" << what << ")";
}

// The golden events are the channels, the beeps and the exit; what the title says along the
// way has tests of its own (tests/host/title_test.cpp).
std::string without_titles(const std::string& events) {
    std::string kept;
    std::istringstream in(events);
    for (std::string line; std::getline(in, line);)
        if (line.find(" title ") == std::string::npos || line.find(" title ") != line.find(' ')) kept += line + "\n";
    return kept;
}

class GoldenReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenReplay, LastScreenAndEventsMatch) {
    const std::string name = GetParam();
    const std::string log = read_file(replay_dir + "/" + name + ".log");
    std::string tmp = make_temp_dir("golden");
    write_file(tmp + "/script", script_for(name, log));
    std::vector<std::string> env;
    const std::string waypoints = waypoints_for(log);
    if (!waypoints.empty()) {
        write_file(tmp + "/WAYPOI.DAT", waypoints);
        env.push_back("GPS=" + tmp + "/");
    }
    RunResult r = run_gpsview({"--headless", "--script", tmp + "/script", "--snap-dir", tmp, "--events",
                               tmp + "/events", "--clock", "2026-01-01T12:00:00"},
                              replay_dir, 60, env);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string base = replay_dir + "/" + name;
    // The waypoint file lies in this run's own directory: the events name it without it.
    std::string events = read_file(tmp + "/events");
    for (size_t at; (at = events.find(tmp + "/")) != std::string::npos;) events.erase(at, tmp.size() + 1);
    events = without_titles(events);
    if (std::getenv("GPSVIEW_REBUILD_GOLDEN")) {
        write_file(base + ".screen.txt", read_file(tmp + "/final.txt"));
        write_file(base + ".screen.png", read_file(tmp + "/final.png"));
        write_file(base + ".events", events);
    }
    EXPECT_EQ(read_file(tmp + "/final.txt"), read_file(base + ".screen.txt"));
    EXPECT_EQ(events, read_file(base + ".events"));
    std::vector<unsigned char> got, want;
    unsigned gw = 0, gh = 0, ww = 0, wh = 0;
    ASSERT_TRUE(read_gray(tmp + "/final.png", got, gw, gh));
    ASSERT_TRUE(read_gray(base + ".screen.png", want, ww, wh)) << "no expected picture for " << name;
    EXPECT_EQ(gw, ww);
    EXPECT_EQ(gh, wh);
    size_t differ = 0;
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u) << "pixels differ from " << name << ".screen.png (kept in " << tmp << ")";
    for (const std::string& snap : snaps_for(log)) expect_screen(tmp + "/" + snap, base + "." + snap, snap + ", kept in " + tmp);
    if (!HasFailure()) remove_tree(tmp);
}

// While the script waits for a count of records, no step boundary can run anything and the
// program leaves a marker that stays on its pixel as it is; while it waits for time, every
// boundary looks. The sample drive must end on the same screen either way.
TEST(Replay, TheSampleEndsOnTheSameScreenWhateverTheScriptWaitsFor) {
    const std::string sample = std::string(GPSVIEW_SOURCE_DIR) + "/samples/kent-run.log";
    const std::string answers = "wait prompt\nline 0\nwait prompt\nline " + sample +
                                "\nwait prompt\nline 259,112\nwait prompt\nline 0\nwait prompt\nline 1\n";
    std::string screens[2][2];
    const char* waits[2] = {"wait records 7745\n", "wait seconds 1\n"};
    for (int i = 0; i < 2; ++i) {
        std::string tmp = make_temp_dir("quiet");
        write_file(tmp + "/script", answers + waits[i]);
        // The script runs out at the end of the input, while the program waits for a key.
        RunResult r = run_gpsview({"--headless", "--script", tmp + "/script", "--snap-dir", tmp}, tmp);
        ASSERT_EQ(r.status, 3) << r.err;
        screens[i][0] = read_file(tmp + "/exhausted.txt");
        screens[i][1] = read_file(tmp + "/exhausted.png");
        remove_tree(tmp);
    }
    EXPECT_NE(screens[0][0].find("Position=N51"), std::string::npos);
    EXPECT_EQ(screens[0][0], screens[1][0]);
    EXPECT_TRUE(screens[0][1] == screens[1][1]) << "the pictures differ";
}

INSTANTIATE_TEST_SUITE_P(Logs, GoldenReplay, ::testing::ValuesIn(replay_logs()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenReplay);

}  // namespace
