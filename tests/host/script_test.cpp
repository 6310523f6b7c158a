// The script: its lines, its waits, and the headless backend that runs it.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/backends.h"
#include "host/script.h"
#include "program/program.h"

namespace {

namespace fs = std::filesystem;
using gv::ScriptAction;
using gv::ScriptHold;

// A file that is missing or cannot be opened gives an empty string here, so the comparison that
// uses it fails; nothing is thrown.
std::string file_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// parse_script: each kind of line and what it becomes.
TEST(ScriptParse, EachAction) {
    std::string text =
        "# a comment\n"
        "\n"
        "   \t\n"
        "line 1\n"
        "line  two blanks \r\n"
        "line\n"
        "type abc \n"
        "key F1 f10 Enter Backspace Esc Tab Space Up Down Left Right Home End a , F11 F12\n"
        "wait records 12\n"
        "wait prompt\n"
        "wait seconds 0.5\n"
        "advance 90\n"
        "snap first-screen\n"
        "  # indented comment\n";
    // The second argument says that a virtual clock is there; without it the advance line would be
    // refused and nothing returned.
    std::vector<ScriptAction> a = gv::parse_script(text, true);
    ASSERT_EQ(a.size(), 10u);
    EXPECT_EQ(a[0].kind, ScriptAction::line);
    EXPECT_EQ(a[0].text, "1");
    EXPECT_EQ(a[0].line_no, 4);
    EXPECT_EQ(a[1].text, " two blanks ");  // CR of a CR LF line end dropped, blanks kept
    EXPECT_EQ(a[2].text, "");
    EXPECT_EQ(a[3].kind, ScriptAction::type);
    EXPECT_EQ(a[3].text, "abc ");
    EXPECT_EQ(a[4].kind, ScriptAction::key);
    // A single character such as a or the comma stands for itself; Space has to be named, as
    // blanks separate the keys.
    EXPECT_EQ(a[4].keys, (std::vector<std::string>{gv::function_key(1), gv::function_key(10), "\r", "\b", "\x1b",
                                                   "\t", " ", gv::key_up, gv::key_down, gv::key_left, gv::key_right,
                                                   gv::key_home, gv::key_end, "a", ",", gv::key_f11, gv::key_f12}));
    EXPECT_EQ(a[5].kind, ScriptAction::wait_records);
    EXPECT_EQ(a[5].amount, 12);
    EXPECT_EQ(a[6].kind, ScriptAction::wait_prompt);
    EXPECT_EQ(a[7].kind, ScriptAction::wait_seconds);
    EXPECT_EQ(a[7].amount, 0.5);
    EXPECT_EQ(a[8].kind, ScriptAction::advance);
    EXPECT_EQ(a[8].amount, 90);
    EXPECT_EQ(a[9].kind, ScriptAction::snap);
    EXPECT_EQ(a[9].text, "first-screen");
    EXPECT_EQ(a[9].line_no, 13);
}

TEST(ScriptParse, TextIsTakenFromUtf8ToEightBitCharacters) {
    // The two bytes C3 A9 become the one character E9. The key line needs this too: two characters
    // in one word, as in "key ab", are refused.
    std::vector<ScriptAction> a = gv::parse_script("type caf\xc3\xa9 \xe2\x82\xac\nkey \xc3\xa9\n", false);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].text, "caf\xe9 ");  // the euro sign has no 8-bit character
    EXPECT_EQ(a[1].keys, std::vector<std::string>{"\xe9"});
}

TEST(ScriptParse, BadLinesNameTheirLineNumber) {
    // Words are matched with their case, function keys run from F1 to F12, record counts are
    // whole, no amount is negative or infinite, and a surplus word is an error. The clock is
    // allowed in the call below, so the advance lines fail for their amounts alone.
    for (const char* bad : {"jump 3", "Line x", "key", "key F13", "key F0", "key Foo", "key ab", "wait", "wait records",
                            "wait records -1", "wait records 1.5", "wait records x", "wait seconds",
                            "wait seconds -2", "wait seconds inf", "wait prompt now", "wait minutes 2", "advance",
                            "advance -5", "advance x", "snap", "snap a b"}) {
        try {
            gv::parse_script(std::string("# header\n\nline ok\n") + bad + "\n", true);
            ADD_FAILURE() << bad << " accepted";
        } catch (const gv::ScriptError& e) {
            EXPECT_EQ(e.line_no, 4) << bad;
        }
    }
}

TEST(ScriptParse, AdvanceNeedsTheVirtualClock) {
    EXPECT_THROW(gv::parse_script("advance 5\n", false), gv::ScriptError);
}

// A program with a headless console, a script and a snap directory.
class Script : public ::testing::Test {
protected:
    // con refers to the console inside p, so p stays declared before it.
    gv::Program p;
    gv::Console& con = p.con;
    fs::path dir;

    void SetUp() override {
        char tmpl[] = "/tmp/gv-script-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        // Each test has its own new directory, so a picture found there was made by that test.
        con.options.snap_dir = dir.string();
        gv::set_graphics_mode(con.screen);
    }
    void TearDown() override {
        // The backend is destroyed while the directory it was given still exists.
        con.backend.reset();
        fs::remove_all(dir);
    }
    // Goes the way of the program's options: the text is written to a file and the backend reads
    // it from there. The temporary stream is closed at the end of its statement, so the file is
    // complete before the backend opens it. A second call replaces the backend and starts the new
    // script from its first line.
    void use_script(const std::string& text) {
        std::ofstream(dir / "script.txt") << text;
        con.options.script = (dir / "script.txt").string();
        con.backend = gv::make_headless_backend(con);
    }
    // Parses the text without a file or a backend; the test calls run itself and sees each hold.
    gv::ScriptRunner runner(const std::string& text, bool clock = false) {
        return gv::ScriptRunner(gv::parse_script(text, clock));
    }
    // The status the program ends with while f runs, or -1 when it does not end.
    template <class F>
    int end_status(F f) {
        // Only EndProgram is turned into a value; any other exception goes on to the test
        // framework. The -1 keeps "did not end" apart from status 0, with which a stop signal
        // ends.
        try {
            f();
        } catch (const gv::EndProgram& e) {
            return e.status;
        }
        return -1;
    }
    std::string keys() {
        std::string s;
        for (const std::string& k : con.keys) s += k;
        return s;
    }
};

TEST_F(Script, TypesAheadUntilAWaitThatIsNotMet) {
    // The first run types "1" with its Enter, "ab" without one, F5 and x, then stops at the wait.
    // One record of two still holds it; the second lets z through, behind the keys already queued.
    gv::ScriptRunner r = runner("line 1\ntype ab\nkey F5 x\nwait records 2\nkey z\n");
    EXPECT_EQ(r.run(con), ScriptHold::records);
    EXPECT_EQ(keys(), "1\rab" + gv::function_key(5) + "x");
    con.records_displayed = 1;
    EXPECT_EQ(r.run(con), ScriptHold::records);
    con.records_displayed = 2;
    EXPECT_EQ(r.run(con), ScriptHold::ended);
    EXPECT_TRUE(r.ended());
    EXPECT_EQ(keys().back(), 'z');
}

TEST_F(Script, FunctionKeysGoThroughTheEventModel) {
    // With this set, function keys are recorded by number in function_presses, repeats included,
    // and do not enter the key queue as F5 does in the test above.
    con.function_key_events = true;
    const std::vector<int>& pressed = con.function_presses;
    gv::ScriptRunner r = runner("key F8 F8 F3\n");
    r.run(con);
    EXPECT_EQ(pressed, (std::vector<int>{8, 8, 3}));
    EXPECT_TRUE(con.keys.empty());
}

// While a replay's player looks at the keys, a seek key it has not looked at yet holds the
// next line, so that a snap after it shows the record sought; other keys hold nothing.
TEST_F(Script, ASeekKeyHoldsTheScriptUntilThePlayerHasLookedAtIt) {
    con.player_looks = true;
    gv::ScriptRunner r = runner("key + a\nsnap letters\nkey End\nsnap sought\n");
    // The + and the a let the first snap pass; End holds the second. The hold is reported as
    // records, the same value as for an unmet "wait records". The three unseen keys are +, a and
    // End.
    EXPECT_EQ(r.run(con), ScriptHold::records);
    EXPECT_TRUE(fs::exists(dir / "letters.png"));
    EXPECT_FALSE(fs::exists(dir / "sought.png"));
    EXPECT_EQ(con.keys_unseen, 3u);
    con.keys_unseen = 0;  // the player has looked
    EXPECT_EQ(r.run(con), ScriptHold::ended);
    EXPECT_TRUE(fs::exists(dir / "sought.png"));
}

TEST_F(Script, WaitPromptNeedsALineInputAndAnEmptyBuffer) {
    // The wait is tried in three states that must not meet it: no input at all, a single-key wait,
    // and a line input with a character still in the buffer. Only then is "2" typed.
    gv::ScriptRunner r = runner("wait prompt\nline 2\n");
    EXPECT_EQ(r.run(con), ScriptHold::prompt);
    con.awaiting_key = true;  // a single key is no typed line
    EXPECT_EQ(r.run(con), ScriptHold::prompt);
    con.awaiting_key = false;
    con.awaiting_line = true;
    gv::type_text(con, "x");
    EXPECT_EQ(r.run(con), ScriptHold::prompt);
    con.keys.clear();
    EXPECT_EQ(r.run(con), ScriptHold::ended);
    EXPECT_EQ(keys(), "2\r");
}

TEST_F(Script, WaitSecondsHoldsForRealTime) {
    gv::ScriptRunner r = runner("wait seconds 0.05\nkey q\n");
    // Taken before the first run, where the wait begins, so the time measured below cannot be
    // shorter than the wait itself.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(r.run(con), ScriptHold::seconds);
    EXPECT_GT(r.hold_ms(), 0);
    // 0.05 s is 50 ms; the limit leaves one millisecond for rounding up.
    EXPECT_LE(r.hold_ms(), 51);
    while (r.run(con) == ScriptHold::seconds) usleep(1000);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(keys(), "q");
}

TEST_F(Script, AdvanceMovesTheVirtualClock) {
    ASSERT_TRUE(gv::set_virtual_clock(con.clock, "2024-03-01T23:59:00"));
    gv::ScriptRunner r = runner("advance 30.5\n", true);
    r.run(con);
    // 23:59:00 is 86340 s after midnight; 30.5 more gives 86370.5, still short of the 86400 at
    // which the day ends.
    EXPECT_FLOAT_EQ(gv::seconds_since_midnight(con.clock), 86370.5f);
}

TEST_F(Script, SnapShowsTheScreenWhenItsLineIsTaken) {
    gv::ScriptRunner r = runner("snap before\nwait records 1\nsnap after\n");
    gv::write_text(con.screen, "HELLO");
    // Takes the first snap and stops at the wait, so " WORLD" is written too late for before.txt.
    r.run(con);
    gv::write_text(con.screen, " WORLD");
    con.records_displayed = 1;
    r.run(con);
    // The rows are padded with blanks: twelve characters are HELLO and seven blanks, then HELLO
    // WORLD and one.
    EXPECT_EQ(file_text(dir / "before.txt").substr(0, 12), "HELLO       ");
    EXPECT_EQ(file_text(dir / "after.txt").substr(0, 12), "HELLO WORLD ");
    EXPECT_TRUE(fs::exists(dir / "before.png"));
    EXPECT_TRUE(fs::exists(dir / "after.png"));
}

TEST_F(Script, HeadlessAnswersPromptsAtTheKeyboard) {
    use_script("wait prompt\nline 42\nwait prompt\nkey F1\n");
    // F1 in the script types the text of its soft key, which answers the second prompt with both
    // numbers and the Enter. The second "wait prompt" keeps F1 back until the first answer has
    // been read.
    gv::set_soft_key(con, 1, "7,8\r");
    gv::console_step(con);  // a boundary before any prompt types nothing
    EXPECT_TRUE(con.keys.empty());
    EXPECT_EQ(gv::read_numbers(con, "N=", 1, true), std::vector<double>{42});
    EXPECT_EQ(gv::read_numbers(con, "X,Y=", 2, true), (std::vector<double>{7, 8}));
}

TEST_F(Script, WaitRecordsIsMetAtTheBoundaryAfterTheRecord) {
    use_script("wait records 3\nsnap three\n");
    // The steps in the loop see 0, 1 and 2 records, so none may take the picture; the step after
    // the loop is the first to see 3.
    for (int r = 0; r < 3; ++r) {
        gv::console_step(con);
        EXPECT_FALSE(fs::exists(dir / "three.png")) << r;
        con.records_displayed = r + 1;
    }
    gv::console_step(con);
    EXPECT_TRUE(fs::exists(dir / "three.png"));
}

TEST_F(Script, WaitSecondsAtTheKeyboardSleepsAndGoesOn) {
    // Time passes without the program's help, so this wait can be slept out at the keyboard, where
    // "wait records" would be the end of the run.
    use_script("wait seconds 0.05\nline late\n");
    EXPECT_EQ(gv::read_line(con, ""), "late");
}

TEST_F(Script, RunningOutAtTheKeyboardWritesTheScreenAndEndsWith3) {
    use_script("line first\n");
    gv::write_text(con.screen, "PROMPT");
    EXPECT_EQ(gv::read_line(con, ""), "first");
    testing::internal::CaptureStderr();
    EXPECT_EQ(end_status([&] { gv::read_line(con, ""); }), 3);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("exhausted.png"), std::string::npos);
    // The answer is echoed behind the prompt: six characters of PROMPT, five of first and one
    // blank make twelve.
    EXPECT_EQ(file_text(dir / "exhausted.txt").substr(0, 12), "PROMPTfirst ");
    EXPECT_TRUE(fs::exists(dir / "exhausted.png"));
}

TEST_F(Script, AWaitThatCannotBeMetAtTheKeyboardIsTheEnd) {
    struct Case {
        const char* script;
        bool line_input;  // read_line, else the single-key wait of the end of input
    };
    // No record can be displayed while the program waits for a key, and a single-key wait is no
    // prompt for a line. An empty script ends both kinds of input in the same way.
    for (Case c : {Case{"wait records 5\nline 1\n", true}, Case{"wait prompt\nkey E\n", false},
                   Case{"", true}, Case{"", false}}) {
        use_script(c.script);
        testing::internal::CaptureStderr();
        int status = end_status([&] {
            if (c.line_input) {
                gv::read_line(con, "");
            } else {
                con.awaiting_key = true;
                gv::console_wait(con, {}, 1000);
            }
        });
        testing::internal::GetCapturedStderr();
        // The exception leaves the flag set, and the next case may be a line input.
        con.awaiting_key = false;
        EXPECT_EQ(status, 3) << c.script;
        EXPECT_TRUE(fs::exists(dir / "exhausted.png")) << c.script;
        // Removed so that the next case has to write its own picture to pass.
        fs::remove(dir / "exhausted.png");
    }
}

TEST_F(Script, KeyWaitTakesTheKeysOfTheScript) {
    use_script("key x E\n");
    con.awaiting_key = true;
    // One wait types both keys, as no wait line stands between them.
    gv::console_wait(con, {}, 1000);
    EXPECT_EQ(keys(), "xE");
}

TEST_F(Script, NoScriptMeansNoKeys) {
    // No script is named in the options; the first wait for a key then ends like a script that has
    // run out.
    con.backend = gv::make_headless_backend(con);
    testing::internal::CaptureStderr();
    EXPECT_EQ(end_status([&] { gv::read_key_wait(con); }), 3);
    testing::internal::GetCapturedStderr();
}

TEST_F(Script, HeadlessWaitSleepsOnTheDescriptors) {
    // The empty script does not end the program here, because neither a key nor a line is awaited.
    use_script("");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto start = std::chrono::steady_clock::now();
    gv::console_wait(con, {fds[0]}, 30);  // nothing to read: the whole time
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // The long limit shows that the byte ends the wait: if it were overlooked, the test would
    // stand still for a minute.
    gv::console_wait(con, {fds[0]}, 60000);  // readable: at once
    close(fds[0]);
    close(fds[1]);
}

TEST_F(Script, ABadLineEndsWithStatus2BeforeTheProgramRuns) {
    std::ofstream(dir / "bad.txt") << "line 1\n\nwiat prompt\n";
    con.options.script = (dir / "bad.txt").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(end_status([&] { gv::make_headless_backend(con); }), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("line 3"), std::string::npos) << err;
    EXPECT_NE(err.find("wiat"), std::string::npos) << err;
}

TEST_F(Script, AScriptThatCannotBeReadIsAnError) {
    con.options.script = (dir / "missing.txt").string();
    // This one reaches the caller as a runtime_error, while a bad line ends the program with
    // status 2.
    EXPECT_THROW(gv::make_headless_backend(con), std::runtime_error);
}

TEST_F(Script, AStopSignalEndsTheProgramInOrderAtTheNextStep) {
    // The backend must be in place before the signal is raised: by default SIGTERM and SIGINT
    // would kill the test process.
    use_script("");
    raise(SIGTERM);
    EXPECT_EQ(end_status([&] { gv::console_step(con); }), 0);
    raise(SIGINT);
    // The signal is already pending when the wait begins, and the wait ends the program instead of
    // returning after its ten seconds, which would give -1.
    EXPECT_EQ(end_status([&] { gv::console_wait(con, {}, 10000); }), 0);
}

}  // namespace
