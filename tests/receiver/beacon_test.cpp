// The beacon relay: which records go out on the link port, and the interval prompt.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
        open_link(p);
        ASSERT_TRUE(link_ready(p));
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
    record("120300", 's');   // south of the equator, without a valid position
    EXPECT_EQ(sent(), line("120100", 'S') + line("120200", '?'));
}

// A record of an NMEA fix goes to the link as its 108 columns, its sky after them left out;
// anything else after column 108 (the old receiver's records) goes as it came.
TEST_F(Beacon, TheLinkGetsTheRecordsColumnsWithoutTheSky) {
    p.link.beacon_interval_s = 30;
    const std::string columns = "SONY80" + std::string("9501030") + "120000" + "N3539291" + std::string(81, '0');
    ASSERT_EQ(columns.size(), 108u);
    struct Case {
        std::string after, sent;
    } cases[] = {
        {"|GNSS G005+0611019U R012+53144---", ""},
        {"|GNSS", ""},
        {" a comment of the old receiver's", " a comment of the old receiver's"},
        {"|GNS", "|GNS"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string when = "12" + std::to_string(10 + n++) + "00";
        std::string line = columns;
        line.replace(13, 6, when);
        p.rec.record_line = line + c.after;
        p.rec.field[2] = line.substr(6, 13);
        p.rec.field[3] = "N3539291";
        relay_record(p);
        EXPECT_EQ(sent(), line + c.sent + "\r\n") << c.after;
    }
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

namespace {

// The link port's transport on a pseudo-terminal the test reads, or never reads.
struct LinkTransport : ::testing::Test {
    Program p;
    int master = -1;
    std::string dir, link;
    void SetUp() override {
        set_starting_values(p);
        char tmpl[] = "/tmp/gv-link-XXXXXX";
        dir = mkdtemp(tmpl);
        link = dir + "/link";
        p.con.options.com2 = link;
        p.link.link_port = "COM2";
        plug_in();
        open_link(p);
        ASSERT_TRUE(link_ready(p));
        p.link.aux_link_state = 1;
    }
    void TearDown() override {
        close_all(p.con);
        if (master >= 0) close(master);
        unlink(link.c_str());
        rmdir(dir.c_str());
    }
    // A new device behind the link's path.
    void plug_in() {
        if (master >= 0) close(master);
        int slave = -1;
        char name[256];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        close(slave);
        unlink(link.c_str());
        ASSERT_EQ(symlink(name, link.c_str()), 0);
    }
    std::string received() {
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
};

// A device that never reads: sending never waits, what does not fit is dropped whole and
// counted, and a second without progress takes the link down, said in the title.
TEST_F(LinkTransport, ADeviceThatNeverReadsCostsNoWaitAndGetsWholeTextsOnly) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "SONY73 record %06d", i);
        link_send(p, std::string(text) + std::string(90, '.') + "\r\n");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "sending waited";
    EXPECT_GT(p.live.link_dropped, 0);
    EXPECT_TRUE(link_ready(p));
    // Once the device takes nothing more, a second later the link is down.
    for (int i = 0; i < 100 && link_ready(p); ++i) {
        usleep(50000);
        link_flush(p);
    }
    EXPECT_FALSE(link_ready(p));
    EXPECT_NE(window_title(p.con).find("link " + link + " down (nothing taken for 1 s"), std::string::npos)
        << window_title(p.con);
    // Whole texts, in order; only the one the device had begun to take when it stuck may be
    // cut short.
    std::string got = received();
    ASSERT_FALSE(got.empty());
    int n = 0;
    for (size_t at = 0; at < got.size(); ++n) {
        size_t end = got.find("\r\n", at);
        if (end == std::string::npos) break;
        char text[32];
        std::snprintf(text, sizeof text, "SONY73 record %06d", n);
        EXPECT_EQ(got.substr(at, end - at), std::string(text) + std::string(90, '.'));
        at = end + 2;
    }
    EXPECT_GT(n, 0);
}

// A hang-up takes the link down; it is opened again by its path, and the converse set-up runs
// again before the next beacon.
TEST_F(LinkTransport, AHangUpAndTheReturnWithTheSetUpAgain) {
    close(master);
    master = -1;
    link_flush(p);
    pump_serial(p.con);
    link_flush(p);
    EXPECT_FALSE(link_ready(p));
    EXPECT_NE(window_title(p.con).find("down (hang-up)"), std::string::npos) << window_title(p.con);
    link_retry(p, false);  // not yet: every 10 s
    EXPECT_FALSE(link_ready(p));
    plug_in();
    link_retry(p, true);
    ASSERT_TRUE(link_ready(p));
    EXPECT_EQ(window_title(p.con), "gpsview");
    // Records meanwhile are not relayed until the set-up is through.
    p.link.beacon_interval_s = 10;
    for (int i = 0; i < 150 && p.live.link_resetup_step != 0; ++i) {
        p.rec.record_line = "SONY73";
        p.rec.field[2] = "9501030120000";
        p.rec.field[3] = "N3539291";
        relay_record(p);
        usleep(10000);
    }
    EXPECT_EQ(p.live.link_resetup_step, 0);
    EXPECT_EQ(received(), "\x03\r\rCONV\rSONY73\r\n");
}

}  // namespace
