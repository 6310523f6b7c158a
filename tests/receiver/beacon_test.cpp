// The beacon relay: which records go out on the link port, and the interval prompt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "frame/frame.h"
#include "receiver/receiver.h"

using namespace gv;

namespace {

struct Beacon : ::testing::Test {
    Program p;
    std::string dir, path;

    void SetUp() override {
        char tmpl[] = "/tmp/gv-beacon-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/link.out";
        set_starting_values(p);
        // The link port is a file here: what is written to it can be read back.
        open_file(p.con, path, OpenMode::output, 10);
        p.link.aux_link_state = 1;
    }
    void TearDown() override {
        close_all(p.con);
        std::system(("rm -rf " + dir).c_str());
    }

    void record(const std::string& hhmmss, char lat_letter = 'N') {
        p.rec.record_line = "SONY73" + std::string("9501030") + hhmmss + lat_letter + "3539291";
        p.rec.field[2] = "9501030" + hhmmss;
        p.rec.field[3] = std::string(1, lat_letter) + "3539291";
        relay_record(p);
    }
    std::string sent() {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::string line(const std::string& hhmmss, char lat_letter = 'N') {
        return "SONY739501030" + hhmmss + lat_letter + "3539291\r\n";
    }
};

TEST_F(Beacon, SendsOncePerIntervalByTheRecordsClock) {
    p.link.beacon_interval_s = 30;
    for (const char* t : {"120000", "120010", "120029", "120030", "120059", "120100"}) record(t);
    EXPECT_EQ(sent(), line("120000") + line("120030") + line("120100"));
}

TEST_F(Beacon, SameSecondTwiceCountsAsAFullInterval) {
    p.link.beacon_interval_s = 30;
    record("120000");
    record("120000");
    EXPECT_EQ(sent(), line("120000") + line("120000"));
}

TEST_F(Beacon, DayRolloverSends) {
    p.link.beacon_interval_s = 30;
    record("235950");
    record("000005");
    EXPECT_EQ(sent(), line("235950") + line("000005"));
}

TEST_F(Beacon, EarlyRecordAfterMidnightWaitsForTheInterval) {
    p.link.beacon_interval_s = 30;
    record("000010");
    record("000029");
    record("000030");
    EXPECT_EQ(sent(), line("000030"));
}

TEST_F(Beacon, NoValidPositionIsNeverSentOtherLettersAre) {
    p.link.beacon_interval_s = 10;
    record("120000", 'n');
    record("120100", 'S');
    record("120200", '?');
    record("120300", 's');   // south of the equator, without a valid position
    EXPECT_EQ(sent(), line("120100", 'S') + line("120200", '?'));
}

TEST_F(Beacon, IntervalAnswersBelowTenBecomeTen) {
    struct Case {
        const char* typed;
        int interval;
    };
    for (Case c : {Case{"0\r", 10}, {"5\r", 10}, {"10\r", 10}, {"-3\r", 10}, {"11\r", 11}, {"99999\r", 10}}) {
        Program q;
        set_starting_values(q);
        // A number beyond 16 bits is refused and asked again; the answer after it decides.
        type_text(q.con, c.typed);
        if (std::string(c.typed) == "99999\r") type_text(q.con, "3\r");
        ask_beacon_interval(q);
        EXPECT_EQ(q.link.beacon_interval_s, c.interval) << c.typed;
    }
}

TEST(LinkPort, IsTheOtherPort) {
    EXPECT_EQ(link_port_for("COM1"), "COM2");
    EXPECT_EQ(link_port_for("COM2"), "COM1");
    EXPECT_EQ(link_port_for("COM3"), "COM1");
    EXPECT_EQ(link_port_for(""), "COM1");
}

}  // namespace
