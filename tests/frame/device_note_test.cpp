// A receiver's device named and not there is said at the first prompt, and the prompts go on.
#include <gtest/gtest.h>

#include "support/run_gpsview.h"

using namespace gvtest;

namespace {

struct NoteCase {
    std::vector<std::string> args;
    std::string note;  // row 24 from column 9, "" for none
};

TEST(DeviceNote, AMissingReceiverDeviceIsSaidWhileThePromptsGoOn) {
    const NoteCase cases[] = {
        {{"--com1", "/dev/gv-missing-7"}, "Not there yet: /dev/gv-missing-7 (COM1)"},
        {{"--com1", "/dev/gv-missing-7,4800", "--com2=/dev/gv-missing-8"},
         "Not there yet: the devices of COM1 and COM2"},
        {{"--com2", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"},
         "Not there yet: ...B_UART_A1B2C3-if00-port0 (COM2)"},
        // The receiver's port is known: the link port keeps its own rule.
        {{"--mode", "2", "--com1", "/dev/gv-missing-7", "--com2", "/dev/gv-missing-8"},
         "Not there yet: /dev/gv-missing-8 (COM2)"},
        {{"--mode", "com2", "--com1", "/dev/gv-missing-7"}, ""},
        {{"--mode", "0", "--com1", "/dev/gv-missing-7"}, ""},
        // The defaults are not named: nothing is said of them.
        {{}, ""},
        {{"--com1", "/dev/null", "--com2", "none"}, ""},
        {{"--com1", "tcp://localhost:1"}, ""},
    };
    const std::string dir = make_temp_dir("note");
    write_file(dir + "/s", "wait prompt\nsnap asked\n");
    for (const NoteCase& c : cases) {
        std::vector<std::string> args = {"--headless", "--script", "s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        RunResult r = run_gpsview(args, dir, 20);
        EXPECT_EQ(r.status, 3) << shown << "\n" << r.err;
        const std::string text = read_file(dir + "/asked.txt");
        size_t row24 = 0;
        for (int row = 1; row < 24; ++row) row24 = text.find('\n', row24) + 1;
        const std::string row = text.substr(row24, text.find('\n', row24) - row24);
        std::string want = std::string(8, ' ') + c.note;
        want.resize(80, ' ');
        EXPECT_EQ(row, want) << shown;
        // The prompts go on all the same.
        EXPECT_NE(text.find("Operation MODE (COM1=1,COM2=2,File=0) ="), std::string::npos) << shown;
    }
    remove_tree(dir);
}

}  // namespace

namespace {

// A script that runs out while the open waits for the device ends the run as at any wait.
TEST(DeviceNote, AScriptThatRunsOutAtTheWaitEndsTheRun) {
    const std::string dir = make_temp_dir("note");
    write_file(dir + "/s", "wait prompt\nline 1\nwait prompt\nkey F3\nwait prompt\nline\n");
    RunResult r = run_gpsview({"--headless", "--script", "s", "--com1", "/dev/gv-missing-7", "--com2", "none"}, dir, 20);
    EXPECT_EQ(r.status, 3) << r.err;
    const std::string text = read_file(dir + "/exhausted.txt");
    EXPECT_NE(text.find("Waiting for /dev/gv-missing-7 (F10 ends)"), std::string::npos) << text;
    remove_tree(dir);
}

}  // namespace
