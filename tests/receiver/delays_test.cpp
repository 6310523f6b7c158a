// Every delay the program keeps, exactly, on the virtual clock: the note of a missing link
// device, the silence in the title, the keys a silent receiver holds, the link device's stall
// and its retries, and the receiver's speed search (the TNC's and the network receivers' in
// network_delays_test.cpp).
#include <gtest/gtest.h>

#include <memory>

#include "frame/frame.h"
#include "program/keys.h"
#include "receiver/delay_fixture.h"
#include "receiver/receiver.h"
#include "support/run_gpsview.h"

using namespace gv;
using namespace delaytest;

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
        start_live_waits(p);
    }
    void TearDown() override {
        p.live.waits = false;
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
    p.con.function_key_events = true;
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
