// Closing the window during a comment prompt while records arrive, in process: the entry is
// written with what was typed so far, and every record that arrived reaches the log.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/backends.h"
#include "logging/logging.h"
#include "program/keys.h"
#include "program/recovery.h"
#include "receiver/receiver.h"
#include "waypoints/temp_dir.h"

namespace {

// The operator types part of a comment; meanwhile three records come; then the window closes.
struct ClosingWindow : gv::Backend {
    int master = -1;
    int waits = 0;
    void step(gv::Console&) override {}
    void wait(gv::Console&, const std::vector<int>&, int) override {}
    void keyboard_wait(gv::Console& con) override {
        if (waits++ == 0) {
            gv::type_text(con, "so far");
            return;
        }
        std::string records = "SONY73 one\r\nSONY80 two\r\nSONY73 three\r\nSONY73 hal";
        ssize_t put = write(master, records.data(), records.size());
        (void)put;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gv::pump_serial(con);
        gv::quit_program(con);  // as the window does when it is closed
    }
    void beep(gv::Console&) override {}
    void flush(gv::Console&) override {}
};

TEST(LiveWayOut, ClosingTheWindowAtTheCommentPromptKeepsTheEntryAndEveryRecord) {
    gvtest::TempDir dir;
    gvtest::InDir in{dir.path};
    gv::Program p;
    int slave = -1;
    char name[256];
    auto backend = std::make_unique<ClosingWindow>();
    ASSERT_EQ(openpty(&backend->master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    ClosingWindow* window = backend.get();
    p.con.backend = std::move(backend);
    p.con.options.com1 = name;
    p.setup.input_mode = 1;
    p.setup.crlf_text = "\r\n";
    p.setup.data_dir = dir.path + "/";
    p.log.log_file_name = "91122045.296";
    gv::on_error(p, true);
    gv::open_serial(p.con, "COM1:9600,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000", 1);
    gv::open_log(p);
    gv::start_live_waits(p);
    p.log.log_frozen = 0;
    p.plot.awaiting_first_fix = 0;
    p.rec.record_line = "SONY73 current";
    gv::write_log_record(p);
    gv::on_key(p, 10, gv::exit_key);
    gv::key_enable(p, 10);
    p.keys.mode[2] = gv::KeyMode::enabled;
    int status = -1;
    try {
        gv::enter_comment(p);
    } catch (const gv::EndProgram& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    for (int n = 1; n <= gv::max_channel; ++n) EXPECT_FALSE(gv::channel_open(p.con, n)) << n;
    EXPECT_EQ(gvtest::read_file("C1122045.296"), "SONY73 current\r\nso far\r\n");
    EXPECT_EQ(gvtest::read_file(dir.path + "/91122045.296"),
              "SONY73 current\r\nSONY73 one\r\nSONY80 two\r\nSONY73 three\r\n");
    close(window->master);
}

}  // namespace
