// The KISS TNC's and the network receivers' delays, exactly, on the virtual clock: the TNC's
// connect time-out, stall and retries, and their fresh start once it is back; the retry of a
// receiver over TCP or from gpsd.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "receiver/aprs.h"
#include "receiver/delay_fixture.h"
#include "receiver/receiver.h"
#include "support/run_gpsview.h"

using namespace gv;
using namespace delaytest;

// ---- The KISS TNC ----

namespace {

struct KissDelays : Delays {
    int port = quiet_port();
    void SetUp() override {
        Delays::SetUp();
        p.con.options.com2 = "kiss://127.0.0.1:" + std::to_string(port);
        p.link.link_port = "COM2";
        p.aprs.callsign = "N0CALL-7";
    }
    bool down() const { return title().find(" down (") != std::string::npos; }
    // Refused: the link is down at this time of the clock (a connect may take a look or two).
    void refused() {
        ASSERT_TRUE(soon([&] {
            keep_kiss_link(p);
            return down();
        })) << title();
    }
    void record(int second) {
        char when[16];
        std::snprintf(when, sizeof when, "95010331200%02d", second % 60);
        p.rec.field[2] = when;
        p.rec.field[3] = "N3539291";
        p.rec.field[4] = "E13944288";
        p.rec.field[5] = "  123";
        p.rec.field[6] = " 12";
        p.rec.field[7] = "090";
        p.rec.field[10] = "4";
    }
};

}  // namespace

// Refused n times in a row, the link waits 1, 2, 4 and then 8 s before the next try.
TEST_F(KissDelays, ATncThatRefusesIsTriedAfterOneTwoFourAndThenEveryEightSeconds) {
    const double waits[] = {1, 2, 4, 8, 8};
    for (size_t n = 0; n < std::size(waits); ++n) {
        SCOPED_TRACE("after " + std::to_string(n + 1) + " refusals");
        ASSERT_TRUE(open_kiss_link(p));
        ASSERT_NO_FATAL_FAILURE(refused());
        for (size_t k = 0; k < n; ++k) {
            pass(waits[k]);
            ASSERT_NO_FATAL_FAILURE(refused());
        }
        Listener tnc(port);
        pass(waits[n] - 0.01);
        keep_kiss_link(p);
        EXPECT_FALSE(tnc.called()) << "tried early";
        EXPECT_TRUE(down()) << title();
        pass(0.01);
        keep_kiss_link(p);
        EXPECT_TRUE(tnc.called(1)) << "not tried on time";
        close_kiss_link(p.aprs.link);
    }
}

// Once the TNC has been back, a new failure waits a second again, not the longest wait.
TEST_F(KissDelays, AReconnectStartsTheWaitsAfresh) {
    ASSERT_TRUE(open_kiss_link(p));
    ASSERT_NO_FATAL_FAILURE(refused());
    pass(1);
    ASSERT_NO_FATAL_FAILURE(refused());
    pass(2);
    ASSERT_NO_FATAL_FAILURE(refused());  // three refusals: the next wait would be 8 s
    Listener tnc(port);
    pass(4);
    keep_kiss_link(p);
    int conn = tnc.accept_one(1);
    ASSERT_GE(conn, 0);
    ASSERT_TRUE(soon([&] {
        keep_kiss_link(p);
        return title().find(" up") != std::string::npos;
    })) << title();
    close(conn);  // the TNC goes away, and is back at once
    ASSERT_TRUE(soon([&] {
        keep_kiss_link(p);
        return down();
    })) << title();
    pass(0.99);
    keep_kiss_link(p);
    EXPECT_FALSE(tnc.called()) << "tried again before a second";
    pass(0.01);
    keep_kiss_link(p);
    EXPECT_TRUE(tnc.called(1)) << "not tried again after a second";
}

// The same on a TNC behind a device path, which is up as soon as it opens.
TEST_F(KissDelays, AReconnectStartsTheWaitsAfreshOnADeviceToo) {
    std::string dir = gvtest::make_temp_dir("delays"), path = dir + "/kisstnc";
    auto plug_in = [&] {
        auto tnc = std::make_unique<Pty>();
        unlink(path.c_str());
        EXPECT_EQ(symlink(tnc->name.c_str(), path.c_str()), 0);
        return tnc;
    };
    p.con.options.com2 = "kiss:" + path;
    ASSERT_TRUE(open_kiss_link(p));  // nothing there yet
    pass(1);
    keep_kiss_link(p);
    pass(2);
    keep_kiss_link(p);
    std::unique_ptr<Pty> tnc = plug_in();
    pass(4);
    keep_kiss_link(p);
    ASSERT_NE(title().find(" up"), std::string::npos) << title();
    tnc->gone();
    ASSERT_TRUE(soon([&] {
        keep_kiss_link(p);
        return down();
    })) << title();
    tnc = plug_in();
    pass(0.99);
    keep_kiss_link(p);
    EXPECT_TRUE(down()) << "opened again before a second";
    pass(0.01);
    keep_kiss_link(p);
    EXPECT_NE(title().find(" up"), std::string::npos) << title();
    close_kiss_link(p.aprs.link);
    gvtest::remove_tree(dir);
}

TEST_F(KissDelays, AConnectWithoutAnAnswerIsGivenUpAfterFiveSeconds) {
    // A full accept queue: the kernel drops further connection requests, so a connect to it
    // stays in progress.
    Listener tnc(port, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(open_kiss_link(p));
    const std::string where = "gpsview - KISS kiss://127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(title(), where + " connecting");
    pass(4.99);
    keep_kiss_link(p);
    EXPECT_EQ(title(), where + " connecting");
    pass(0.01);
    keep_kiss_link(p);
    EXPECT_EQ(title(), where + " down (no answer to connect), retrying");
    pass(0.99);
    keep_kiss_link(p);
    EXPECT_TRUE(down());
    pass(0.01);
    keep_kiss_link(p);
    EXPECT_EQ(title(), where + " connecting");
    for (int c : fillers) close(c);
}

TEST_F(KissDelays, ATncThatTakesNothingForAMinuteIsDropped) {
    Listener tnc(port, 4, 4096);
    ASSERT_TRUE(open_kiss_link(p));
    int conn = tnc.accept_one(1);
    ASSERT_GE(conn, 0);
    ASSERT_TRUE(soon([&] {
        keep_kiss_link(p);
        return title().find(" up") != std::string::npos;
    })) << title();
    // It never reads: beacons fill its buffers until one is lost.
    for (int n = 0; n < 3000 && title().find("lost") == std::string::npos; ++n) {
        record(n);
        send_aprs_beacon(p);
    }
    ASSERT_NE(title().find("lost"), std::string::npos) << title();
    pass(59.99);
    keep_kiss_link(p);
    EXPECT_FALSE(down()) << title();
    pass(0.01);
    keep_kiss_link(p);
    EXPECT_NE(title().find(" down (the TNC takes nothing), retrying"), std::string::npos) << title();
    close(conn);
}

// ---- Receivers on the network ----

namespace {

struct NetDelays : Delays {
    int port = quiet_port();
    void open_receiver(const std::string& scheme) {
        p.con.options.com1 = scheme + "://127.0.0.1:" + std::to_string(port);
        open_serial(p.con, "COM1:4800,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000", 1);
    }
    bool trying_again() const { return title().find("; trying again") != std::string::npos; }
};

}  // namespace

TEST_F(NetDelays, ARefusedConnectionIsTriedAgainAfterASecond) {
    for (const char* scheme : {"tcp", "gpsd"}) {
        SCOPED_TRACE(scheme);
        set_title_part(p.con, TitlePart::receiver, "");
        open_receiver(scheme);
        ASSERT_TRUE(soon([&] {
            pump_serial(p.con);
            return trying_again();
        })) << title();
        Listener receiver(port);
        pass(0.99);
        pump_serial(p.con);
        EXPECT_FALSE(receiver.called()) << "tried again before a second";
        pass(0.01);
        pump_serial(p.con);
        EXPECT_TRUE(receiver.called(1)) << "not tried again after a second";
        close_channel(p.con, 1);
    }
}

TEST_F(NetDelays, ADroppedConnectionIsTriedAgainAfterASecond) {
    Listener receiver(port);
    open_receiver("tcp");
    int conn = receiver.accept_one(1);
    ASSERT_GE(conn, 0);
    ASSERT_TRUE(soon([&] {
        pump_serial(p.con);
        return title().find(": connected") != std::string::npos;
    })) << title();
    close(conn);  // the phone app goes away
    ASSERT_TRUE(soon([&] {
        pump_serial(p.con);
        return trying_again();
    })) << title();
    pass(0.99);
    pump_serial(p.con);
    EXPECT_FALSE(receiver.called()) << "tried again before a second";
    pass(0.01);
    pump_serial(p.con);
    EXPECT_TRUE(receiver.called(1)) << "not tried again after a second";
}
