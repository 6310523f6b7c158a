// The beacon relay: which records go out on the link port, and the interval prompt.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>

#include "frame/frame.h"
#include "receiver/receiver.h"

using namespace gv;

namespace {

struct Beacon : ::testing::Test {
    Program p;
    int master = -1;

    void SetUp() override {
        set_starting_values(p);
        // The link port is a pseudo-terminal here: what is written to it is read back on its
        // other side.
        int slave = -1;
        char name[256];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        close(slave);
        p.con.options.com2 = name;
        p.link.link_port = "COM2";
        open_serial(p.con, "COM2:2400,N,8,1,BIN,CD0,DS0,TB2048", 10);
        p.link.aux_link_state = 1;
    }
    void TearDown() override {
        close_all(p.con);
        if (master >= 0) close(master);
    }

    void record(const std::string& hhmmss, char lat_letter = 'N') {
        p.rec.record_line = "SONY73" + std::string("9501030") + hhmmss + lat_letter + "3539291";
        p.rec.field[2] = "9501030" + hhmmss;
        p.rec.field[3] = std::string(1, lat_letter) + "3539291";
        relay_record(p);
    }
    // Everything the device has been sent, once nothing more comes for a moment.
    std::string sent() {
        std::string out;
        for (;;) {
            pollfd pf{master, POLLIN, 0};
            if (poll(&pf, 1, 100) <= 0) return out;
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
        }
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
