// A receiver plugged in late: the open waits for its device, saying so on row 24 and in the
// title, until it is there or F10 ends the wait; with nobody to press a key (a script run out)
// the run ends as at any wait for the keyboard. On the virtual clock and fake devices.
#include <gtest/gtest.h>

#include <memory>

#include "frame/frame.h"
#include "logging/logging.h"
#include "receiver/receiver.h"
#include "support/fake_port.h"
#include "support/run_gpsview.h"

namespace {

using namespace gv;

// The window on the virtual clock: each wait is its time passing, and F10 comes at a chosen time.
struct Operator : Backend {
    double f10_at_s = -1;
    std::string note_seen, title_seen;  // row 24 and the title at the first wait
    void step(Console&) override {}
    void wait(Console& con, const std::vector<int>&, int timeout_ms) override {
        if (note_seen.empty()) {
            note_seen = row_text(con.screen, 24);
            title_seen = window_title(con);
        }
        advance_clock(con.clock, timeout_ms / 1000.0);
        if (f10_at_s >= 0 && monotonic_seconds(con.clock) >= f10_at_s) press_key(con, function_key(10));
        // What is typed meanwhile waits for the prompts after it.
        if (con.keys.empty()) type_text(con, "x");
    }
    void keyboard_wait(Console&) override { throw EndProgram{3}; }
    void beep(Console&) override {}
    void flush(Console&) override {}
};

struct LateCase {
    const char* what;
    bool backend;        // false: nobody at the keyboard
    double appears_at_s; // -1: never
    double f10_at_s;     // -1: not pressed
    int status;          // -1: the open goes on
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.what; }

const LateCase late_cases[] = {
    {"plugged in after three seconds", true, 3, -1, -1},
    {"F10 ends the wait", true, -1, 2, 0},
    {"F10 after it came is not the wait's", true, 1, 5, -1},
    {"nobody at the keyboard", false, 3, -1, 3},
};

struct LateDevice : ::testing::TestWithParam<LateCase> {
    std::string dir = gvtest::make_temp_dir("late");
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;
    fake::FakeDevices devices{p.con.clock};
    Operator* op = nullptr;
    void SetUp() override {
        ASSERT_TRUE(set_virtual_clock(p.con.clock, "2024-01-07T00:00:05"));
        p.con.devices = &devices;
        set_graphics_mode(p.con.screen);
        set_starting_values(p);
        p.setup.data_dir = dir + "/";
        p.setup.input_mode = 1;
        p.setup.receiver_port = "COM1";
        p.con.options.com1 = "/dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_7-if00,9600";
        p.con.options.com2 = "/dev/ttyUSB1";  // a link device, there
        make_log_file_name(p);
        draw_fixed_screen(p);
        fake::Line& line = devices.line("/dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_7-if00");
        line.missing = true;
        line.appears_at_s = GetParam().appears_at_s < 0 ? -1 : monotonic_seconds(p.con.clock) + GetParam().appears_at_s;
        if (GetParam().backend) {
            auto backend = std::make_unique<Operator>();
            op = backend.get();
            op->f10_at_s = GetParam().f10_at_s < 0 ? -1 : monotonic_seconds(p.con.clock) + GetParam().f10_at_s;
            p.con.backend = std::move(backend);
        }
    }
    void TearDown() override {
        close_all(p.con);
        gvtest::remove_tree(dir);
    }
};

TEST_P(LateDevice, IsWaitedForAndSaid) {
    const LateCase& c = GetParam();
    const Screen before = p.con.screen;
    const double start_s = monotonic_seconds(p.con.clock);
    int status = -1;
    try {
        open_channels(p);
    } catch (const EndProgram& e) {
        status = e.status;
    }
    const fake::Line& line = devices.line("/dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_7-if00");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(line.opens, c.status < 0 ? 1 : 0);
    if (op) {
        EXPECT_EQ(op->note_seen.substr(8, 49), "Waiting for ...-blox.com_u-blox_7-if00 (F10 ends)");
        EXPECT_EQ(op->title_seen, "gpsview - waiting for /dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_7-if00");
    }
    if (c.status < 0) {
        EXPECT_GE(monotonic_seconds(p.con.clock) - start_s, c.appears_at_s);
        EXPECT_EQ(p.con.channels.ch[1].kind, Channel::serial);
        // The note gives back what it covered; the title is the program's name again.
        EXPECT_EQ(row_text(p.con.screen, 24), row_text(before, 24));
        EXPECT_EQ(window_title(p.con), "gpsview");
        ASSERT_EQ(p.con.keys.size(), 1u);
        EXPECT_EQ(p.con.keys.front(), "x") << "a key typed during the wait is kept for the next prompt";
    }
}

INSTANTIATE_TEST_SUITE_P(Open, LateDevice, ::testing::ValuesIn(late_cases), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

}  // namespace
