// The KISS link against TNCs that misbehave, played by the test on real sockets and a real
// pseudo-terminal: nothing listening, a TNC that never accepts, one that closes, one that
// sends garbage, one that never reads. None may crash the program or hold it, and the window
// title says each time how the link stands. A TNC's device is held for the program alone.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "receiver/aprs.h"
#include "receiver/receiver.h"
#include "receiver/delay_fixture.h"
#include "support/run_gpsview.h"

using namespace gv;

namespace {

double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Polls cond every 10 ms until it holds or timeout_s has passed.
bool wait_for(const std::function<bool()>& cond, double timeout_s) {
    double until = now_s() + timeout_s;
    for (;;) {
        if (cond()) return true;
        if (now_s() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

using delaytest::Listener;

// What a peer has sent, waiting until at least n bytes have come or timeout_s has passed.
std::string read_some(int fd, size_t n, double timeout_s = 5) {
    std::string got;
    double until = now_s() + timeout_s;
    while (got.size() < n && now_s() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        ssize_t k = read(fd, buf, sizeof buf);
        if (k <= 0) break;
        got.append(buf, static_cast<size_t>(k));
    }
    return got;
}

struct KissLinkTest : ::testing::Test {
    Program p;

    void link_to(const std::string& path) {
        p.con.options.com2 = path;
        p.link.link_port = "COM2";
        p.aprs.callsign = "N0CALL-7";
        ASSERT_TRUE(open_kiss_link(p));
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
    std::string frame_of(int second) {
        record(second);
        std::string why;
        return kiss_data_frame(ax25_ui_frame(aprs_destination, "N0CALL-7", p.aprs.path, aprs_position_report(p, why)));
    }
    // One beacon, timed: the program must never wait for the TNC.
    void beacon(int second) {
        record(second);
        double start = now_s();
        send_aprs_beacon(p);
        keep_kiss_link(p);
        EXPECT_LT(now_s() - start, 0.5) << "a beacon held the program";
    }
    std::string title() const { return window_title(p.con); }
};

}  // namespace

TEST_F(KissLinkTest, OtherLinkPortsAreNoKissLink) {
    for (const char* path : {"/dev/ttyS1", "none", "tcp://localhost:2000"}) {
        p.con.options.com2 = path;
        p.link.link_port = "COM2";
        EXPECT_FALSE(open_kiss_link(p)) << path;
        EXPECT_FALSE(p.aprs.kiss);
    }
}

TEST_F(KissLinkTest, BeaconsReachATncOverTcpAsWholeFrames) {
    Listener tnc;
    link_to("kiss://127.0.0.1:" + std::to_string(tnc.port));
    int conn = tnc.accept_one();
    ASSERT_GE(conn, 0);
    // No converse set-up on a KISS link: the TNC gets the frames and nothing else.
    p.link.aux_link_state = 2;
    open_link_converse(p);
    EXPECT_EQ(p.link.aux_link_state, 1);
    std::string want;
    for (int s = 0; s < 3; ++s) {
        beacon(s * 10);
        want += frame_of(s * 10);
    }
    EXPECT_EQ(read_some(conn, want.size()), want);
    EXPECT_EQ(title(), "gpsview - KISS kiss://127.0.0.1:" + std::to_string(tnc.port) + " up, last beacon 12:00:20");
    close(conn);
}

TEST_F(KissLinkTest, NothingListeningIsALinkDownAndItsBeaconsAreLost) {
    int port;
    {
        Listener gone;
        port = gone.port;
    }
    link_to("kiss://127.0.0.1:" + std::to_string(port));
    beacon(0);
    beacon(10);
    EXPECT_EQ(title(), "gpsview - KISS kiss://127.0.0.1:" + std::to_string(port) +
                           " down (Connection refused), retrying, 2 beacons lost");
}

TEST_F(KissLinkTest, ATncThatNeverAcceptsIsGivenUpAndTriedAgain) {
    // A full accept queue: the kernel drops further connection requests, so a connect to it
    // stays in progress.
    Listener tnc(0, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(tnc.port));
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    link_to("kiss://127.0.0.1:" + std::to_string(tnc.port));
    beacon(0);
    std::string where = "gpsview - KISS kiss://127.0.0.1:" + std::to_string(tnc.port);
    EXPECT_EQ(title(), where + " connecting, 1 beacon lost");
    double start = now_s();
    keep_kiss_link_at(p, now_s() + 6);
    EXPECT_LT(now_s() - start, 0.5);
    EXPECT_EQ(title(), where + " down (no answer to connect), retrying, 1 beacon lost");
    keep_kiss_link_at(p, now_s() + 8);
    EXPECT_EQ(title(), where + " connecting, 1 beacon lost");
    for (int c : fillers) close(c);
}

TEST_F(KissLinkTest, ATncThatClosesIsTriedAgainAndBeaconsResume) {
    // The retry's second is the virtual clock's (its exact times are in delays_test.cpp).
    ASSERT_TRUE(set_virtual_clock(p.con.clock, "1995-01-03T12:00:00"));
    auto tnc = std::make_unique<Listener>();
    int port = tnc->port;
    link_to("kiss://127.0.0.1:" + std::to_string(port));
    int conn = tnc->accept_one();
    ASSERT_GE(conn, 0);
    beacon(0);
    EXPECT_EQ(read_some(conn, frame_of(0).size()), frame_of(0));
    close(conn);
    tnc.reset();
    std::string where = "gpsview - KISS kiss://127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(wait_for([&] {
        keep_kiss_link(p);
        return title().find(" down (closed by the other end)") != std::string::npos;
    }, 5)) << title();
    beacon(10);
    EXPECT_NE(title().find("last beacon 12:00:00, 1 beacon lost"), std::string::npos) << title();
    // The TNC is back on its port: after the retry time the link is up and takes beacons.
    tnc = std::make_unique<Listener>(port);
    advance_clock(p.con.clock, 1);
    int again = -1;
    ASSERT_TRUE(wait_for([&] {
        keep_kiss_link(p);
        if (again < 0) again = tnc->accept_one(0.01);
        return again >= 0 && title().find(" up") != std::string::npos;
    }, 10)) << title();
    beacon(20);
    EXPECT_EQ(read_some(again, frame_of(20).size()), frame_of(20));
    EXPECT_EQ(title(), where + " up, last beacon 12:00:20, 1 beacon lost");
    close(again);
}

TEST_F(KissLinkTest, GarbageFromTheTncIsCountedAndDropped) {
    Listener tnc;
    link_to("kiss://127.0.0.1:" + std::to_string(tnc.port));
    int conn = tnc.accept_one();
    ASSERT_GE(conn, 0);
    // A frame the TNC heard (dropped quietly), seven bytes of noise, and a frame with an
    // escape that is none.
    std::string heard = kiss_data_frame(ax25_ui_frame("APRS", "DL1ABC", "", "heard \xC0\xDB"));
    std::string bad = heard;
    bad.insert(5, "\xDBx");
    std::string from_tnc = heard + "garbage\xC0" + bad;
    ASSERT_EQ(write(conn, from_tnc.data(), from_tnc.size()), static_cast<ssize_t>(from_tnc.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    beacon(0);
    EXPECT_EQ(read_some(conn, frame_of(0).size()), frame_of(0));
    EXPECT_EQ(title(), "gpsview - KISS kiss://127.0.0.1:" + std::to_string(tnc.port) +
                           " up, last beacon 12:00:00, 8 bytes from the TNC not KISS");
    // A flood of it costs no more than one bounded read per record.
    std::string noise(1 << 20, 'x');
    std::thread flood([&] {
        size_t done = 0;
        while (done < noise.size()) {
            ssize_t n = send(conn, noise.data() + done, noise.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    });
    for (int s = 1; s < 40; ++s) beacon(s);
    shutdown(conn, SHUT_RDWR);
    flood.join();
    close(conn);
}

TEST_F(KissLinkTest, ATncThatNeverReadsLosesBeaconsButNeverTheirFraming) {
    Listener tnc(0, 4, 4096);
    link_to("kiss://127.0.0.1:" + std::to_string(tnc.port));
    int conn = tnc.accept_one();
    ASSERT_GE(conn, 0);
    int n = 0;
    for (; n < 3000 && title().find("lost") == std::string::npos; ++n) beacon(n);
    ASSERT_NE(title().find("lost"), std::string::npos) << title();
    // What the TNC finally reads is whole frames, in order, with none cut.
    int before = n;
    std::string got = read_some(conn, 1 << 20, 1);
    size_t one = frame_of(0).size();
    ASSERT_EQ(got.size() % one, 0u) << got.size();
    for (size_t at = 0; at < got.size(); at += one)
        EXPECT_EQ(got.substr(at, one), frame_of(static_cast<int>(at / one))) << at / one;
    // A stall of a minute drops the connection, to be tried afresh.
    keep_kiss_link_at(p, now_s() + 61);
    for (int k = 0; k < 30; ++k) beacon(before + k);
    EXPECT_NE(title().find(" up"), std::string::npos) << title();
    close(conn);
}

TEST_F(KissLinkTest, ATncOnAPseudoTerminalGetsTheFramesAndComesBackByItsPath) {
    ASSERT_TRUE(set_virtual_clock(p.con.clock, "1995-01-03T12:00:00"));
    std::string dir = gvtest::make_temp_dir("kiss");
    std::string link = dir + "/kisstnc";
    auto open_tnc = [&](int& master) {
        int slave = -1;
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        close(slave);
        unlink(link.c_str());
        ASSERT_EQ(symlink(name, link.c_str()), 0);
    };
    int master = -1;
    open_tnc(master);
    link_to("kiss:" + link + ",9600");
    beacon(0);
    EXPECT_EQ(read_some(master, frame_of(0).size()), frame_of(0));
    // The TNC goes away; a new one comes under the same path.
    close(master);
    ASSERT_TRUE(wait_for([&] {
        keep_kiss_link(p);
        return title().find(" down") != std::string::npos;
    }, 5)) << title();
    open_tnc(master);
    advance_clock(p.con.clock, 1);  // the retry
    ASSERT_TRUE(wait_for([&] {
        keep_kiss_link(p);
        return title().find(" up") != std::string::npos;
    }, 10)) << title();
    beacon(10);
    EXPECT_EQ(read_some(master, frame_of(10).size()), frame_of(10));
    EXPECT_EQ(title(), "gpsview - KISS kiss:" + link + ",9600 up, last beacon 12:00:10");
    close(master);
    gvtest::remove_tree(dir);
}

namespace {

// Whether a terminal is taken for one program alone (TIOCEXCL), as its other holder sees it.
int exclusive(int fd) {
    int excl = -1;
    return ioctl(fd, TIOCGEXCL, &excl) == 0 ? excl : -1;
}

// A port of another program on the same device (a receiver port of a second gpsview).
void open_other(Console& other, const std::string& dev) {
    other.options.com1 = dev;
    open_serial(other, "COM1:9600,N,8,1,BIN,CD0,CS0,DS0", 2);
}

}  // namespace

// One program per device: a TNC's device that another program holds is refused, naming the
// device; while the link holds it, nobody else gets it, and closing the link gives it up.
TEST_F(KissLinkTest, ATncDeviceIsHeldAlone) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::string dev = name;
    Console other;
    open_other(other, dev);
    link_to("kiss:" + dev);
    EXPECT_EQ(title(), "gpsview - KISS kiss:" + dev + " down (" + dev + " is in use by another program), retrying");
    close_all(other);
    // The next try, a little later.
    keep_kiss_link_at(p, now_s() + 2);
    ASSERT_NE(title().find(" up"), std::string::npos) << title();
    EXPECT_EQ(exclusive(slave), 1);
    try {
        open_other(other, dev);
        ADD_FAILURE() << "a second program opened the TNC's device";
    } catch (const ConsoleError& e) {
        EXPECT_EQ(e.code, err_device_unavailable);
        EXPECT_EQ(std::string(e.what()), "Device Unavailable: " + dev + " is in use by another program");
    }
    close_kiss_link(p.aprs.link);
    EXPECT_EQ(exclusive(slave), 0);
    open_other(other, dev);
    close_all(other);
    close(slave);
    close(master);
}

TEST_F(KissLinkTest, ATncPathThatIsNoTerminalIsRefused) {
    link_to("kiss:/dev/null");
    EXPECT_EQ(title(), "gpsview - KISS kiss:/dev/null down (/dev/null is not a serial port or pseudo-terminal), retrying");
}
