// A receiver port "auto" over pseudo-terminals in a folder of the test's own: the first device
// that speaks is taken, and the prompts' screen says why each other place was passed over.
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "receiver/delay_fixture.h"
#include "serial/rig.h"

using namespace serialtest;

namespace {

// The rows of a snapshot from row 4 on (under the mode prompt), trimmed, up to an empty one.
std::vector<std::string> search_rows(const Snap& snap) {
    std::vector<std::string> rows;
    for (int row = 4; row <= 25; ++row) {
        std::string text = row_text(snap, row);
        const size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
        if (a == std::string::npos) break;
        rows.push_back(text.substr(a, b - a + 1));
    }
    return rows;
}

std::vector<std::string> auto_args(const std::string& gpsd, const std::string& devices) {
    return {"--com1", "auto", "--com2", "none", "--auto-gpsd", gpsd, "--auto-devices", devices};
}

}  // namespace

TEST(AutoReceiver, TheFirstDeviceThatSpeaksIsTakenAndTheOthersAreSaid) {
    Rig rig;
    IdlePty held, silent;
    held.open(rig.path("held"));
    ASSERT_EQ(flock(held.slave, LOCK_EX | LOCK_NB), 0);
    silent.open(rig.path("silent"));
    const std::vector<std::string> lines = track(12 * 3600, 60);
    rig.start_receiver(lines, {"--rate", "10"});
    char target[256] = {};
    ASSERT_GT(readlink(rig.path("com1").c_str(), target, sizeof target - 1), 0);
    ASSERT_EQ(symlink(target, rig.path("same").c_str()), 0);
    const int quiet = delaytest::quiet_port();
    const std::string patterns = rig.path("held") + ":" + rig.path("sil*") + ":" + rig.path("com1") + ":" +
                                 rig.path("same") + ":" + rig.path("nothing*");
    ASSERT_EQ(rig.run("wait prompt\nline 1\nwait seconds 4\nwait prompt\nsnap found\nkey F3\nwait prompt\nline\n"
                      "wait records 5\nkey F10\n",
                      60, {}, auto_args("127.0.0.1:" + std::to_string(quiet), patterns)),
              0)
        << rig.program_err;
    // A row too long for the screen keeps the end of its first path, where names differ.
    const std::vector<std::string> want = {
        "Looking for the receiver (F10 ends)",
        "gpsd on 127.0.0.1:" + std::to_string(quiet) + ": Connection refused",
        rig.path("held") + ": held by another program",
        "same: the same device as " + rig.path("com1"),
        "silent: not legible before " + rig.path("com1"),
        rig.path("com1") + ": records at 4800 bit/s, taken",
    };
    std::vector<std::string> rows = search_rows(rig.snap("found"));
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_LE(rows[i].size(), 69u);
        if (rows[i].rfind("...", 0) == 0)
            EXPECT_EQ(rows[i].substr(rows[i].size() - want[i].size()), want[i]);
        else
            EXPECT_EQ(rows[i], want[i]);
    }
    // The receiver taken is the run's: what it sends once the run has begun is logged.
    const std::string log = rig.log();
    ASSERT_GE(log.size(), 110u);
    EXPECT_NE(with_crlf(lines).find(log), std::string::npos) << log;
}

TEST(AutoReceiver, AGpsdAnsweringComesFirst) {
    Rig rig;
    delaytest::Listener gpsd;
    rig.start_receiver(track(12 * 3600, 60), {"--rate", "10"});
    rig.launch("wait prompt\nline 1\nwait seconds 3\nwait prompt\nsnap found\nkey F10\n", {},
               auto_args("127.0.0.1:" + std::to_string(gpsd.port), rig.path("com1")));
    const int client = gpsd.accept_one(20);
    ASSERT_GE(client, 0);
    const std::string banner = "{\"class\":\"VERSION\",\"release\":\"3.22\",\"proto_major\":3,\"proto_minor\":14}\r\n";
    ASSERT_EQ(write(client, banner.data(), banner.size()), static_cast<ssize_t>(banner.size()));
    EXPECT_EQ(rig.finish(30), 0) << rig.program_err;
    close(client);
    const std::vector<std::string> want = {"Looking for the receiver (F10 ends)",
                                           "gpsd on 127.0.0.1:" + std::to_string(gpsd.port) + ": taken"};
    EXPECT_EQ(search_rows(rig.snap("found")), want);
}

// Nothing found: said once, looked for again until F10 ends the run.
TEST(AutoReceiver, NothingFoundIsSaidAndF10Ends) {
    Rig rig;
    ASSERT_EQ(rig.run("wait prompt\nline 1\nwait seconds 1\nsnap none\nkey F10\n", 30, {},
                      auto_args("none", rig.path("nothing*"))),
              0)
        << rig.program_err;
    const std::vector<std::string> want = {"Looking for the receiver (F10 ends)", "no device at " + rig.path("nothing*"),
                                           "No receiver yet: looked for again every 5 s"};
    EXPECT_EQ(search_rows(rig.snap("none")), want);
}
