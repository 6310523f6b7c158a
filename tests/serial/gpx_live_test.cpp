// --gpx-live end to end: a live run through a pseudo-terminal, its GPX read again and again
// while the records come and left by SIGKILL at a random moment; every copy is valid GPX 1.1
// for xmllint with the schema and read by gpsbabel, and the next run goes on in the same file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "serial/rig.h"
#include "support/run_gpsview.h"

using namespace serialtest;

namespace {

const std::string schema = std::string(GPSVIEW_SOURCE_DIR) + "/tests/export/gpx-1.1.xsd";

using gvtest::have;

using gvtest::output_of;

// The file as a reader that takes it in one read sees it. A reader that takes it in pieces
// while points are written can put the closing tags of one moment before the point of the
// next: no file written in place can prevent that.
std::string read_at_once(const std::string& path) {
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    struct stat st {};
    if (fstat(fd, &st) == 0) {
        out.resize(static_cast<size_t>(st.st_size) + 65536);
        ssize_t n = ::read(fd, out.data(), out.size());
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    ::close(fd);
    return out;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

}  // namespace

TEST(GpxLiveKilled, ValidWhileRunningAndAfterSigkillAtRandomMoments) {
    if (!have("xmllint") || !have("gpsbabel")) GTEST_SKIP() << "xmllint and gpsbabel are needed (make test installs them)";
    std::mt19937 random(std::random_device{}());
    std::string carried;  // the GPX the last run left, for the next to go on with
    size_t points_before = 0;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Rig rig;
        const std::string gpx = rig.path(rig.log_name + ".gpx");
        if (!carried.empty()) spit(gpx, carried);
        rig.start_link();
        // A gap of two minutes in the middle: a segment of its own.
        std::vector<std::string> lines = track(12 * 3600, 300);
        for (const std::string& r : track(12 * 3600 + 420, 300)) lines.push_back(r);
        rig.start_receiver(lines, {"--rate", "200", "--wait-command", "20000"});
        rig.launch(serial_start(), {}, {"--gpx-live"});
        ASSERT_TRUE(wait_until([&] { return lines_of(rig.log()).size() >= 5; }, 30)) << slurp(rig.path("program.err"));
        // Read as a map program would, whenever it likes, until the kill.
        const double kill_after_s = std::uniform_real_distribution<double>(0.05, 2.5)(random);
        std::vector<std::string> copies;
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kill_after_s);
        while (std::chrono::steady_clock::now() < until) {
            if (copies.size() < 40) copies.push_back(read_at_once(gpx));
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 20)(random)));
        }
        rig.program.signal(SIGKILL);
        EXPECT_EQ(rig.finish(10), 128 + SIGKILL);
        copies.push_back(slurp(gpx));
        std::string list;
        for (size_t i = 0; i < copies.size(); ++i) {
            std::string name = rig.path("copy" + std::to_string(i) + ".gpx");
            spit(name, copies[i]);
            list += " '" + name + "'";
        }
        std::string checked = output_of("xmllint --noout --schema '" + schema + "'" + list + " 2>&1");
        EXPECT_EQ(count_of(checked, " validates\n"), copies.size()) << checked.substr(0, 2000);
        // gpsbabel reads the file the kill left, point for point.
        const std::string& left = copies.back();
        std::string points = output_of("gpsbabel -t -i gpx -f '" + gpx + "' -o unicsv -F - 2>&1");
        const size_t in_file = count_of(left, "<trkpt ");
        EXPECT_EQ(count_of(points, "\n"), in_file + 1) << points.substr(0, 400);
        // Every record logged has its point, except the one that may have been between the two writes.
        const size_t logged = lines_of(rig.log()).size();
        EXPECT_GE(in_file, points_before + logged - 1);
        EXPECT_LE(in_file, points_before + logged);
        // A run that goes on with an earlier file starts a segment of its own.
        EXPECT_GE(count_of(left, "<trkseg>"), static_cast<size_t>(run + 1));
        points_before = in_file;
        carried = left;
    }
}
