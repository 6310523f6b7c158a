// Every delay the program keeps, exactly, on the virtual clock: the note of a missing link
// device, the silence in the title, the keys a silent receiver holds, the link device's stall
// and its retries, the KISS TNC's connect time-out, stall and retries (and their reset once it
// is back), the network receivers' retry and the receiver's speed search. The devices are real
// (pseudo-terminals, sockets on 127.0.0.1); only the time is the test's own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "frame/frame.h"
#include "program/keys.h"
#include "receiver/aprs.h"
#include "receiver/receiver.h"
#include "support/run_gpsview.h"

using namespace gv;

namespace {

// A listening socket on 127.0.0.1, on a port of its own or the one given.
struct Listener {
    int fd = -1, port = 0;
    explicit Listener(int at_port = 0, int backlog = 4, int rcvbuf = 0) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (rcvbuf) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(at_port));
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
        listen(fd, backlog);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
    // The next connection, waiting at most timeout_s; -1 when none came.
    int accept_one(double timeout_s) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout_s * 1000)) <= 0) return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // Whether somebody connected: a connection taken and closed at once.
    bool called(double timeout_s = 0.05) {
        int c = accept_one(timeout_s);
        if (c >= 0) close(c);
        return c >= 0;
    }
};

// A port of 127.0.0.1 where nobody listens (for now).
int quiet_port() { return Listener().port; }

// Polls cond (without moving the virtual clock) until it holds or timeout_s of real time passed:
// for what the kernel takes a moment to tell, such as a peer that has closed.
bool soon(const std::function<bool()>& cond, double timeout_s = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A pseudo-terminal whose other side the program opens; the test holds the master.
struct Pty {
    int master = -1;
    std::string name;
    Pty() {
        int slave = -1;
        char buf[256];
        if (openpty(&master, &slave, buf, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        close(slave);
        name = buf;
    }
    ~Pty() { gone(); }
    void gone() {
        if (master >= 0) close(master);
        master = -1;
    }
};

struct Delays : ::testing::Test {
    Program p;
    void SetUp() override { ASSERT_TRUE(set_virtual_clock(p.con.clock, "2024-01-07T12:00:00")); }
    void pass(double seconds) { advance_clock(p.con.clock, seconds); }
    std::string title() const { return window_title(p.con); }
};

}  // namespace

// ---- The note ----

TEST_F(Delays, TheNoteOfAMissingLinkDeviceStaysFiveSeconds) {
    set_starting_values(p);
    p.con.options.com2 = "none";
    p.link.link_port = "COM2";
    const auto before = p.con.screen.px;
    open_link(p);
    ASSERT_TRUE(p.live.note_shown);
    pass(4.99);
    record_accepted(p);
    EXPECT_TRUE(p.live.note_shown);
    pass(0.01);
    record_accepted(p);
    EXPECT_FALSE(p.live.note_shown);
    EXPECT_EQ(p.con.screen.px, before) << "the note leaves the screen as it was";
}

// ---- A silent receiver ----

namespace {

// The window as the program sees it, on the virtual clock: every wait lets `step` seconds pass
// without sleeping, and during_wait looks on.
struct ClockWindow : Backend {
    double step_s = 0.25;
    std::function<void(Console&)> during_wait;
    void step(Console&) override {}
    void wait(Console& con, const std::vector<int>&, int) override {
        advance_clock(con.clock, step_s);
        if (during_wait) during_wait(con);
    }
    void keyboard_wait(Console&) override { throw EndProgram{3}; }
    void beep(Console&) override {}
    void flush(Console&) override {}
};

struct SilentReceiverDelays : Delays {
    Pty receiver;
    void SetUp() override {
        Delays::SetUp();
        // A speed given: no search for one.
        p.con.options.com1 = receiver.name + ",9600";
        p.setup.input_mode = 1;
        p.setup.receiver_port = "COM1";
        open_serial(p.con, "COM1:9600,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000", 1);
        install_live_hooks(p);
    }
    void TearDown() override {
        p.con.channels.before_close = nullptr;
        close_all(p.con);
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(write(receiver.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

}  // namespace

TEST_F(SilentReceiverDelays, TheTitleTellsFiveSecondsWithoutAByte) {
    const std::string said = "gpsview - no data from " + p.con.channels.ch[1].name + " for ";
    pass(4.99);
    receiver_waiting(p, 0);
    EXPECT_EQ(title(), "gpsview");
    pass(0.01);
    receiver_waiting(p, 0);
    EXPECT_EQ(title(), said + "5 s");
    pass(7);
    receiver_waiting(p, 0);
    EXPECT_EQ(title(), said + "12 s");
    // A record: the title is cleared and the silence counts from its bytes.
    send("SONY73 at last\r\n");
    read_record(p);
    EXPECT_EQ(title(), "gpsview");
    pass(4.99);
    receiver_waiting(p, 0);
    EXPECT_EQ(title(), "gpsview");
    pass(0.01);
    receiver_waiting(p, 0);
    EXPECT_EQ(title(), said + "5 s");
}

// A key other than F10 acts once the read has waited a second, here with the window's waits
// a quarter of a second each.
TEST_F(SilentReceiverDelays, OtherKeysActAfterASecondOfTheWait) {
    auto window = std::make_unique<ClockWindow>();
    ClockWindow& w = *window;
    p.con.backend = std::move(window);
    on_key(p, 1, toggle_display_hold);
    key_enable(p, 1);
    p.con.on_function_key = [this](int n) { key_pressed(p, n); };
    const double start = monotonic_seconds(p.con.clock);
    double acted = -1;
    w.during_wait = [&](Console& con) {
        if (monotonic_seconds(con.clock) - start == w.step_s) press_key(con, function_key(1));
        if (p.fix.display_hold == 1 && acted < 0) {
            acted = monotonic_seconds(con.clock) - start;
            send("SONY80 after the key\r\n");
        }
        if (monotonic_seconds(con.clock) - start > 10) send("SONY80 never\r\n");
    };
    read_record(p);
    EXPECT_EQ(p.rec.record_line, "SONY80 after the key");
    // The handler runs in the wait that has lasted 1 s, seen at the next one.
    EXPECT_DOUBLE_EQ(acted, 1.0 + w.step_s);
}

// ---- The link device ----

namespace {

struct LinkDelays : Delays {
    std::unique_ptr<Pty> device;
    std::string dir, path;
    void SetUp() override {
        Delays::SetUp();
        set_starting_values(p);
        dir = gvtest::make_temp_dir("delays");
        path = dir + "/link";
        p.con.options.com2 = path;
        p.link.link_port = "COM2";
        plug_in();
        open_link(p);
        ASSERT_TRUE(link_ready(p));
    }
    void TearDown() override {
        close_all(p.con);
        device.reset();
        gvtest::remove_tree(dir);
    }
    // A new device behind the link's path.
    void plug_in() {
        device = std::make_unique<Pty>();
        unlink(path.c_str());
        ASSERT_EQ(symlink(device->name.c_str(), path.c_str()), 0);
    }
    void unplug() {
        device.reset();
        unlink(path.c_str());
    }
    // The device hangs up; the program sees it at the next flush.
    void hang_up() {
        device->gone();
        link_flush(p);
        pump_serial(p.con);
        link_flush(p);
        ASSERT_FALSE(link_ready(p));
    }
};

}  // namespace

TEST_F(LinkDelays, AFailedDeviceIsOpenedAgainEveryTenSeconds) {
    hang_up();
    plug_in();
    pass(9.99);
    link_tick(p);
    EXPECT_FALSE(link_ready(p)) << "opened before 10 s";
    pass(0.01);
    link_tick(p);
    EXPECT_TRUE(link_ready(p)) << "not opened at 10 s";
    // Gone again, and still missing at the next try: the one after is 10 s after that.
    hang_up();
    unplug();
    pass(10);
    link_tick(p);
    EXPECT_FALSE(link_ready(p));
    plug_in();
    pass(9.99);
    link_tick(p);
    EXPECT_FALSE(link_ready(p)) << "tried again before 10 s";
    pass(0.01);
    link_tick(p);
    EXPECT_TRUE(link_ready(p));
}

TEST_F(LinkDelays, ADeviceThatTakesNothingForASecondIsDown) {
    // The device never reads: its buffer and then the link's own fill up.
    for (int i = 0; i < 10000 && p.live.link_dropped == 0; ++i) link_send(p, std::string(100, '.') + "\r\n");
    ASSERT_GT(p.live.link_dropped, 0);
    pass(0.99);
    link_flush(p);
    EXPECT_TRUE(link_ready(p));
    pass(0.01);
    link_flush(p);
    EXPECT_FALSE(link_ready(p));
    EXPECT_EQ(title(), "gpsview - link " + path + " down (nothing taken for 1 s (clear-to-send off?)), beacons off");
}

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

// ---- The receiver's speed ----

namespace {

int speed_of(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return -1;
    switch (cfgetospeed(&t)) {
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

}  // namespace

// Nothing legible for 3 s at the port's speed, then 2.5 s at each of the receivers' speeds.
TEST_F(Delays, AReceiverSpeedNotGivenIsSoughtAfterThreeSecondsAndTwoAndAHalfAtEach) {
    Pty receiver;
    p.con.options.com1 = receiver.name;
    open_serial(p.con, "COM1:9600,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000", 1);
    const struct {
        double after;
        int speed;
    } steps[] = {{2.99, 9600}, {0.01, 4800}, {2.49, 4800}, {0.01, 9600}, {2.5, 19200}, {2.5, 38400}};
    double at = 0;
    for (const auto& s : steps) {
        at += s.after;
        pass(s.after);
        pump_serial(p.con);
        EXPECT_EQ(speed_of(receiver.master), s.speed) << "at " << at << " s";
    }
    EXPECT_EQ(title(), "gpsview - " + receiver.name + ": nothing legible, trying 38400 bit/s");
    close_all(p.con);
}
