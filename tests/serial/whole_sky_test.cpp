// A receiver of four systems live on a serial port: the table names each satellite by its
// system, the sky view shows all of them, and the log, replayed, shows the same screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiver/sky_line.h"
#include "serial/rig.h"
#include "support/run_gpsview.h"

namespace {

using serialtest::Rig;
using serialtest::Snap;

// What the sky view and the table show: every row below the title and the date, the date
// and time itself, and not the log's state or the file's name.
std::string shown(const Snap& s) {
    std::string out = serialtest::cells(s, 2, 1, 38);
    for (int row = 3; row <= 25; ++row) out += "\n" + serialtest::row_text(s, row);
    return out;
}

TEST(WholeSkyLive, TheLogReplayedShowsTheLiveSky) {
    const std::string capture = std::string(GPSVIEW_SOURCE_DIR) + "/tests/receiver/ublox-zed-f9p.nmea";
    std::vector<std::string> lines;
    for (const std::string& l : serialtest::lines_of(gvtest::read_file(capture)))
        if (!l.empty() && l[0] != '#') lines.push_back(l);
    Rig rig;
    rig.start_receiver(lines, {"--rate", "100", "--wait-command", "20000"});
    rig.start_link();
    ASSERT_EQ(rig.run(serialtest::serial_start() + "wait records 2\nkey F8\nwait records 12\nsnap live\nkey F10\n"), 0)
        << rig.program_err;
    const Snap live = rig.snap("live");
    const std::string when = serialtest::cells(live, 2, 27, 8);  // hh:mm:ss
    const std::vector<std::string> log = serialtest::lines_of(rig.log());
    size_t index = 0;
    while (index < log.size() && log[index].substr(13, 6) != when.substr(0, 2) + when.substr(3, 2) + when.substr(6, 2))
        ++index;
    ASSERT_LT(index, log.size()) << when;
    // Every satellite is named by its system and number; none is number 0.
    const std::string text = shown(live);
    EXPECT_EQ(text.find("SV  0"), std::string::npos) << text;
    for (const char* name : {"GP", "GL", "GA", "BD"}) EXPECT_NE(text.find(name), std::string::npos) << name;
    // Beside the height: those in use of those in view, as the record's sky has them.
    std::vector<gv::SkySatellite> sky;
    ASSERT_TRUE(gv::read_sky(log[index], sky)) << log[index];
    int used = 0;
    for (const gv::SkySatellite& sat : sky) used += sat.used ? 1 : 0;
    EXPECT_EQ(serialtest::cells(live, 4, 67, 4), "Sats");
    EXPECT_EQ(serialtest::cells(live, 5, 67, 5), std::to_string(used) + "/" + std::to_string(sky.size()));
    EXPECT_GE(sky.size(), 30u);
    EXPECT_NE(text.find("used/seen"), std::string::npos) << "the sky view's legend";

    gvtest::write_file(rig.path("replay.script"),
                       "wait prompt\nline 0\nwait prompt\nline " + rig.log_name + "\nwait prompt\nline 259,112\n"
                       "wait prompt\nline 0\nwait prompt\nline 1\nwait records 2\nkey F8\nwait records " + std::to_string(index + 1) +
                       "\nsnap replayed\nkey E\n");
    gvtest::RunResult rr = gvtest::run_gpsview({"--headless", "--script", "replay.script"}, rig.dir, 60);
    ASSERT_EQ(rr.status, 0) << rr.err;
    EXPECT_EQ(shown(rig.snap("replayed")), text);
}

}  // namespace
