// The live start-up prompts answered by options, end to end: the mode, the preset, the
// ellipsoid and the first beacon interval leave the screen, the log, the receiver's command
// and the link's bytes of the same answers typed.
#include <signal.h>

#include <gtest/gtest.h>

#include "serial/rig.h"

using namespace serialtest;

namespace {

struct LiveRun {
    std::string mid_txt, mid_png, end_txt, log, command, link;
};

LiveRun run_live(const std::string& script, const std::vector<std::string>& args) {
    Rig rig;
    IdlePty device;
    device.open(rig.path("com2"));
    const std::vector<std::string> lines = track(12 * 3600, 20);
    rig.start_receiver(lines, {"--flood", "--ctrl-z", "--wait-command", "20000"});
    EXPECT_EQ(rig.run(script + "wait records 10\nsnap mid\nwait records 20\nsnap end\nkey E\n", 90, {}, args), 0)
        << rig.program_err;
    return {slurp(rig.path("mid.txt")), slurp(rig.path("mid.png")), slurp(rig.path("end.txt")), rig.log(),
            settled(rig.path("receiver.rec"), "@SKC\r\n"), device.read_all()};
}

}  // namespace

TEST(LiveGivenAnswers, LookAsIfTypedAtThePrompts) {
    const LiveRun typed = run_live(serial_start("c", "45"), {});
    const LiveRun given = run_live("", {"--mode", "com1", "--preset", "3", "--ellipsoid", "c", "--beacon-interval=45"});
    EXPECT_NE(typed.mid_txt.find("O_FILE="), std::string::npos) << typed.mid_txt;
    EXPECT_EQ(typed.command, "@SKC\r\n");
    EXPECT_NE(typed.link.find("CONV"), std::string::npos) << typed.link;
    EXPECT_EQ(given.mid_txt, typed.mid_txt);
    EXPECT_TRUE(given.mid_png == typed.mid_png) << "the pictures differ";
    EXPECT_EQ(given.end_txt, typed.end_txt);
    EXPECT_EQ(given.log, typed.log);
    EXPECT_EQ(given.command, typed.command);
    EXPECT_EQ(given.link, typed.link);
}

// A receiver plugged in during the prompts and one plugged in at the open: the missing device
// is said at the first prompt, the open waits for it, and then the drive is logged whole.
TEST(LateReceiver, APseudoTerminalMadeLateIsWaitedFor) {
    Rig rig;
    const std::vector<std::string> lines = track(12 * 3600, 10);
    rig.launch("wait prompt\nsnap early\nline 1\nwait prompt\nkey F3\nwait prompt\nline\nwait seconds 2\nsnap waiting\nwait seconds 60\n",
               {}, {"--com2", "none"});
    ASSERT_TRUE(wait_until([&] { return !slurp(rig.path("waiting.txt")).empty() || rig.program.wait(0) >= 0; }, 30))
        << slurp(rig.path("program.err"));
    rig.start_receiver(lines, {"--flood", "--ctrl-z", "--wait-command", "20000"});
    // The input ends (Ctrl-Z) with the end-of-input screen, where the script, still holding,
    // has typed nothing: SIGTERM ends the run in order.
    ASSERT_TRUE(wait_until([&] { return rig.log() == with_crlf(lines); }, 30)) << rig.log();
    rig.program.signal(SIGTERM);
    EXPECT_EQ(rig.finish(30), 0) << rig.program_err;
    EXPECT_EQ(cells(rig.snap("early"), 24, 9, 15 + rig.path("com1").size() + 7),
              "Not there yet: " + rig.path("com1") + " (COM1)")
        << row_text(rig.snap("early"), 24);
    EXPECT_EQ(cells(rig.snap("waiting"), 24, 9, 12), "Waiting for ");
}
