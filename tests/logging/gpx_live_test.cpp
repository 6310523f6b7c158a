// --gpx-live: the track beside the log is a whole GPX after every write, its segments and
// waypoints where GPX 1.1 has them, and a file an earlier run left cut anywhere is closed
// with every whole point kept. A run killed at random moments is in tests/serial.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdio>
#include <memory>

#include "logging/logging.h"
#include "receiver/receiver.h"
#include "waypoints/temp_dir.h"
#include "support/run_gpsview.h"

namespace {

using gvtest::read_file;
using gvtest::TempDir;
using gvtest::write_file;

const std::string schema = std::string(GPSVIEW_SOURCE_DIR) + "/tests/export/gpx-1.1.xsd";

using gvtest::have;

bool schema_valid(const std::string& path) {
    std::string cmd = "xmllint --noout --schema '" + schema + "' '" + path + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Second t after 07:20:00 of 10 May 2014, a little further north each second.
std::string record_at(int t, char letter = 'N') {
    std::string line = "SONY731405106072056N5122363E00043528    8 11  50000000000000C4AAGPFOWGLELaDaFJJDeFJPEKFLVDaFKNCBEJCGNFM00000";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", 7 + t / 3600, 20 + t / 60 % 60, t % 60);
    line.replace(13, 6, buf);
    line[19] = letter;
    std::snprintf(buf, sizeof buf, "%03d", t % 600);
    line.replace(24, 3, buf);
    return line;
}

struct LiveGpx : ::testing::Test {
    TempDir dir;
    std::unique_ptr<gv::Program> owned = std::make_unique<gv::Program>();
    gv::Program& p = *owned;
    std::string path = dir.file("24010700.005.gpx");

    void SetUp() override {
        p.con.options.gpx_live = true;
        p.setup.input_mode = 1;
        p.setup.data_dir = dir.path + "/";
        p.log.log_file_name = "24010700.005";
    }
    void log(const std::string& line) {
        p.rec.record_line = line;
        gv::cut_fields(p.rec);
        gv::gpx_live_record(p);
    }
    // Segments and their points, read as a GPX reader reads it; empty when it is no document.
    std::vector<int> segments() const {
        pugi::xml_document doc;
        std::string text = read_file(path);
        // pugixml stops at a NUL: a file with anything but blanks after its end is no document.
        text.resize(text.find_last_not_of(' ') + 1);
        const std::string end = "</gpx>\n";
        if (text.size() < end.size() || text.compare(text.size() - end.size(), end.size(), end) != 0) return {};
        if (!doc.load_buffer(text.data(), text.size())) return {};
        std::vector<int> out;
        for (pugi::xml_node seg : doc.child("gpx").child("trk").children("trkseg")) {
            int n = 0;
            for (pugi::xml_node pt = seg.child("trkpt"); pt; pt = pt.next_sibling("trkpt")) ++n;
            out.push_back(n);
        }
        return out;
    }
};

TEST_F(LiveGpx, AWholeDocumentAfterEveryPointAndASegmentAfterAGap) {
    std::vector<int> want;
    for (int t : {0, 1, 2, 3, 4, 200, 201, 202}) {
        log(record_at(t));
        if (t == 0 || t == 200) want.push_back(0);
        ++want.back();
        ASSERT_EQ(segments(), want) << "after the point of second " << t << ":\n" << read_file(path);
    }
    log(record_at(203, 'n'));  // no fix: no point
    EXPECT_EQ(segments(), want);
    if (have("xmllint")) EXPECT_TRUE(schema_valid(path)) << read_file(path);
}

TEST_F(LiveGpx, CommentsAreWaypointsBeforeTheTrack) {
    log(record_at(0));
    log(record_at(1));
    gv::gpx_live_comment(p, record_at(1), "bridge <closed> & \"diverted\"");
    log(record_at(2));
    gv::gpx_live_comment(p, record_at(2), "second");
    log(record_at(3));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(read_file(path).c_str())) << read_file(path);
    std::vector<std::string> names;
    for (pugi::xml_node w : doc.child("gpx").children("wpt")) names.push_back(w.child_value("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"bridge <closed> & \"diverted\"", "second"}));
    EXPECT_EQ(segments(), std::vector<int>{4});
    EXPECT_STREQ(doc.child("gpx").first_child().name(), "wpt");
    if (have("xmllint")) EXPECT_TRUE(schema_valid(path)) << read_file(path);
}

// A run that stopped anywhere: each length of an earlier file, cut there as a power cut may
// leave it (and with the zeros a file system may show after the cut), is closed at the next
// start with every point that was whole, and the new run's point follows in a segment of its own.
TEST_F(LiveGpx, AFileCutAnywhereIsClosedWithItsWholePoints) {
    for (int t = 0; t < 3; ++t) log(record_at(t));
    const std::string earlier = read_file(path);
    const size_t header_end = earlier.find("</name>\n") + 8;
    for (size_t cut = header_end; cut <= earlier.size(); ++cut) {
        for (bool zeros : {false, true}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + (zeros ? " with zeros" : ""));
            std::string left = earlier.substr(0, cut) + (zeros ? std::string(4096, '\0') : "");
            write_file(path, left);
            auto next = std::make_unique<gv::Program>();
            std::swap(owned, next);
            gv::Program& fresh = *owned;
            fresh.con.options.gpx_live = true;
            fresh.setup.input_mode = 1;
            fresh.setup.data_dir = dir.path + "/";
            fresh.log.log_file_name = "24010700.005";
            fresh.rec.record_line = record_at(100);
            gv::cut_fields(fresh.rec);
            gv::gpx_live_record(fresh);
            std::vector<int> got = segments();
            // The points whose end tag was written whole, then the new one.
            int whole = 0;
            for (size_t at = 0; (at = left.find("</trkpt>\n", at)) != std::string::npos && at + 9 <= cut; at += 9) ++whole;
            std::vector<int> want = whole > 0 ? std::vector<int>{whole, 1} : std::vector<int>{1};
            ASSERT_EQ(got, want) << read_file(path);
        }
    }
    if (have("xmllint")) EXPECT_TRUE(schema_valid(path)) << read_file(path);
}

TEST_F(LiveGpx, AFileOfAnotherKindIsKeptAside) {
    write_file(path, "not a track\n");
    log(record_at(0));
    EXPECT_EQ(read_file(path + ".unreadable"), "not a track\n");
    EXPECT_EQ(segments(), std::vector<int>{1});
}

}  // namespace
