// A silent receiver in process, with a backend that stands for the window: the title says how
// long it has been silent, F10 ends the wait at once, and other keys act after a second.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "machine/console.h"
#include "program/keys.h"
#include "program/note.h"
#include "program/recovery.h"
#include "receiver/receiver.h"

namespace {

using namespace std::chrono_literals;

// The window as the program sees it: waits sleep, and a key comes at a chosen moment.
struct WindowLike : gv::Backend {
    std::function<void(gv::Console&)> during_wait;
    void step(gv::Console&) override {}
    void wait(gv::Console& con, const std::vector<int>&, int timeout_ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms < 0 || timeout_ms > 20 ? 20 : timeout_ms));
        if (during_wait) during_wait(con);
    }
    void keyboard_wait(gv::Console&) override { throw gv::EndProgram{3}; }
    void beep(gv::Console&) override {}
    void flush(gv::Console&) override {}
};

struct SilentReceiver : ::testing::Test {
    gv::Program p;
    int master = -1;
    WindowLike* window = nullptr;
    void SetUp() override {
        int slave = -1;
        char name[256];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        close(slave);
        p.con.options.com1 = name;
        auto backend = std::make_unique<WindowLike>();
        window = backend.get();
        p.con.backend = std::move(backend);
        p.setup.input_mode = 1;
        p.setup.receiver_port = "COM1";
        gv::open_serial(p.con, "COM1:9600,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000", 1);
        gv::start_live_waits(p);
        gv::on_key(p, 10, gv::exit_key);
        gv::on_key(p, 1, gv::toggle_display_hold);
        gv::key_enable(p, 10);
        gv::key_enable(p, 1);
        p.con.function_key_events = true;
    }
    void TearDown() override {
        p.live.waits = false;
        gv::close_all(p.con);
        if (master >= 0) close(master);
    }
    void send(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

TEST_F(SilentReceiver, TheTitleSaysHowLongAndClearsAtTheNextRecord) {
    const gv::Screen before = p.con.screen;
    gv::Channel& c = p.con.channels.ch[1];
    c.last_byte_s = gv::monotonic_seconds(p.con.clock) - 4.5;
    gv::receiver_waiting(p, 0);
    EXPECT_EQ(gv::window_title(p.con), "gpsview");
    c.last_byte_s = gv::monotonic_seconds(p.con.clock) - 12.2;
    gv::receiver_waiting(p, 0);
    EXPECT_EQ(gv::window_title(p.con), "gpsview - no data from " + c.name + " for 12 s");
    EXPECT_EQ(p.con.screen.px, before.px) << "the screen is not changed by it";
    send("SONY73 at last\r\n");
    gv::read_record(p);
    EXPECT_EQ(gv::window_title(p.con), "gpsview");
}

// F10 while the receiver sends nothing: the program ends at once, in order.
TEST_F(SilentReceiver, F10EndsTheWaitAtOnce) {
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point pressed;
    window->during_wait = [&](gv::Console& con) {
        if (std::chrono::steady_clock::now() - start > 300ms && pressed == std::chrono::steady_clock::time_point{}) {
            pressed = std::chrono::steady_clock::now();
            gv::press_key(con, gv::function_key(10));
        }
    };
    EXPECT_THROW(gv::read_record(p), gv::EndProgram);
    auto took = std::chrono::steady_clock::now() - pressed;
    EXPECT_LT(took, 1s) << "F10 waited for the receiver";
    EXPECT_FALSE(gv::channel_open(p.con, 1));
}

// Other keys keep the event model, but a silent receiver holds them for about a second only.
TEST_F(SilentReceiver, OtherKeysActAfterASecondOfSilence) {
    auto start = std::chrono::steady_clock::now();
    bool pressed = false;
    std::chrono::steady_clock::time_point acted;
    window->during_wait = [&](gv::Console& con) {
        if (!pressed) {
            pressed = true;
            gv::press_key(con, gv::function_key(1));
        }
        if (p.fix.display_hold == 1 && acted == std::chrono::steady_clock::time_point{}) {
            acted = std::chrono::steady_clock::now();
            send("SONY80 after the key\r\n");
        }
        if (std::chrono::steady_clock::now() - start > 10s) send("SONY80 too late\r\n");
    };
    gv::read_record(p);
    EXPECT_EQ(p.rec.record_line, "SONY80 after the key");
    EXPECT_EQ(p.fix.display_hold, 1);
    EXPECT_GE(acted - start, 900ms);
    EXPECT_LT(acted - start, 3s);
}

// A literal pseudo-terminal that hung up is gone for good: row 24 says so, and F10 still ends
// the program.
TEST_F(SilentReceiver, AGoneReceiverIsSaidAndF10StillEnds) {
    gv::on_error(p, true);
    send("SONY73 last\r\n");
    gv::read_record(p);
    close(master);
    master = -1;
    std::string said;
    window->during_wait = [&](gv::Console& con) {
        if (p.live.note_shown && said.empty()) {
            said = gv::row_text(con.screen, 24).substr(8, 49);
            gv::press_key(con, gv::function_key(10));
        }
    };
    EXPECT_THROW(gv::read_record(p), gv::EndProgram);
    const std::string note = "Receiver " + p.con.options.com1 + " is gone (Q or F10 ends)";
    EXPECT_EQ(said.substr(0, note.size()), note);
}

}  // namespace
