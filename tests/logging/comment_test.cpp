// Comment entry (F2): the comment file's name and content, appending, the screen, and
// the cases that write nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "machine/console.h"
#include "frame/frame.h"
#include "program/keys.h"
#include "logging/logging.h"
#include "support/file_size_limit.h"
#include "waypoints/temp_dir.h"

namespace {

using gvtest::read_file;
using gvtest::TempDir;

// The operator: types the queued text once the program waits for the keyboard, after the
// entry has emptied the buffer of keys typed ahead.
struct TypingBackend : gv::Backend {
    std::string typed;
    bool press_f2_first = false;
    std::function<void(gv::Console&)> at_prompt;   // looks at the program as the prompt waits
    void step(gv::Console&) override {}
    void wait(gv::Console&, const std::vector<int>&, int) override {}
    void keyboard_wait(gv::Console& con) override {
        if (typed.empty()) throw gv::EndProgram{3};
        if (at_prompt) at_prompt(con);
        if (press_f2_first) gv::press_key(con, gv::function_key(2));
        gv::type_text(con, typed);
        typed.clear();
    }
    void beep(gv::Console&) override {}
    void flush(gv::Console&) override {}
};

struct CommentEntry : ::testing::Test {
    TempDir dir;
    gvtest::InDir in{dir.path};   // the comment file goes to the current directory
    gv::Program p;
    TypingBackend* op = nullptr;
    void SetUp() override {
        auto backend = std::make_unique<TypingBackend>();
        op = backend.get();
        p.con.backend = std::move(backend);
        gv::on_error(p, true);
        p.setup.input_mode = 1;
        p.setup.crlf_text = "\r\n";
        p.setup.data_dir = "elsewhere/";   // never put in front of the comment file
        p.log.log_file_name = "91122045.296";
        p.plot.awaiting_first_fix = 0;
        p.plot.marker_x = 200;
        p.plot.marker_y = 100;
        p.rec.record_line = "SONY80 the current record";
        p.keys.mode[2] = gv::KeyMode::enabled;
        ASSERT_TRUE(gv::set_virtual_clock(p.con.clock, "2001-03-02T08:00:00"));
    }
    void TearDown() override { gv::close_all(p.con); }
    void comment(const std::string& typed) {
        op->typed = typed;
        gv::enter_comment(p);
    }
    bool px(int x, int y) const { return gv::pixel_at(p.con.screen, x, y); }
};

TEST_F(CommentEntry, SerialModeNamesTheFileAfterTheLog) {
    comment("hello\r");
    EXPECT_EQ(p.log.comment_file_name, "C1122045.296");
    EXPECT_EQ(p.log.comment_file_open, 1);
    EXPECT_EQ(p.log.log_file_name, "91122045.296");
    EXPECT_EQ(p.log.comment_text, "hello");
    EXPECT_TRUE(gv::channel_open(p.con, 3));
    EXPECT_EQ(read_file("C1122045.296"), "SONY80 the current record\r\nhello\r\n")
        << "both lines are on the disk while the file is still open";
}

TEST_F(CommentEntry, FileModeNamesTheFileAfterTheMoment) {
    p.setup.input_mode = 0;
    p.log.log_file_name = "";
    comment("note\r");
    EXPECT_EQ(p.log.comment_file_name, "C1030228.800");
    EXPECT_EQ(p.log.log_file_name, "");
    gv::close_all(p.con);
    EXPECT_EQ(read_file("C1030228.800"), "SONY80 the current record\r\nnote\r\n");
}

TEST_F(CommentEntry, CommentsFollowEachOtherInOneFile) {
    comment("first\r");
    p.rec.record_line = "SONY73 a later record";
    comment("\r");   // Enter alone: an empty line after the record
    gv::close_all(p.con);
    EXPECT_EQ(read_file("C1122045.296"),
              "SONY80 the current record\r\nfirst\r\nSONY73 a later record\r\n\r\n");
}

TEST_F(CommentEntry, ExistingCommentFileIsAppendedToNotEmptied) {
    gvtest::write_file("C1122045.296", "SONY80 earlier\r\nearlier note\r\n");
    comment("new note\r");
    gv::close_all(p.con);
    EXPECT_EQ(read_file("C1122045.296"),
              "SONY80 earlier\r\nearlier note\r\nSONY80 the current record\r\nnew note\r\n");
}

// The prompt has the first 58 columns of rows 2 and 3 while it waits; after it, however it
// ends, they show what they showed (the status texts), and the cursor is where it was.
TEST_F(CommentEntry, PromptStripWhileItWaitsAndTheRowsAsTheyWereAfter) {
    auto& s = p.con.screen;
    for (int row : {2, 3}) {
        gv::place_cursor(s, row, 1);
        gv::write_text(s, std::string(70, row == 2 ? 'r' : 's'));
    }
    const gv::Block before = gv::save_block(s, 0, 0, 639, 199);
    for (const char* typed : {"hi\r", "a comment far longer than the field it is typed in\r", "hi\x1b"}) {
        SCOPED_TRACE(typed);
        std::string row2_at_prompt, row3_at_prompt;
        op->at_prompt = [&](gv::Console& con) {
            row2_at_prompt = gv::row_text(con.screen, 2).substr(0, 70);
            row3_at_prompt = gv::row_text(con.screen, 3).substr(0, 70);
        };
        p.sat.sky_view_on = 1;   // no mark on the track: the whole screen is compared
        gv::place_cursor(s, 17, 5);
        comment(typed);
        EXPECT_EQ(row2_at_prompt, "Comment=" + std::string(50, ' ') + "rrrrrrrrrrrr");
        EXPECT_EQ(row3_at_prompt, std::string(58, ' ') + "ssssssssssss");
        EXPECT_EQ(gv::save_block(s, 0, 0, 639, 199).px, before.px) << gv::row_text(s, 2);
        EXPECT_EQ(gv::cursor_row(s), 17);
        EXPECT_EQ(gv::cursor_col(s), 5);
    }
}

// Escape leaves the prompt with nothing written: no file is made for it, an open one gets no
// entry, and there is no mark on the track. The file is made with the first entry, not before.
TEST_F(CommentEntry, EscapeWritesNothingAndTheFileIsMadeWithTheFirstEntry) {
    bool file_at_prompt = true;
    op->at_prompt = [&](gv::Console&) { file_at_prompt = gvtest::file_exists("C1122045.296"); };
    comment("not this\x1b");
    EXPECT_FALSE(file_at_prompt) << "no file before anything is typed";
    EXPECT_FALSE(gvtest::file_exists("C1122045.296"));
    EXPECT_EQ(p.log.comment_file_open, 0);
    EXPECT_FALSE(gv::channel_open(p.con, 3));
    EXPECT_FALSE(px(203, 100)) << "no mark";
    EXPECT_EQ(p.keys.mode[2], gv::KeyMode::enabled);

    comment("kept\r");
    EXPECT_FALSE(file_at_prompt);
    EXPECT_TRUE(px(203, 100));
    comment("nor this\x1b");
    gv::close_all(p.con);
    EXPECT_EQ(read_file("C1122045.296"), "SONY80 the current record\r\nkept\r\n");
}

struct CircleCase {
    int16_t sky_view_on, waypoint_view_on;
    bool drawn;
};

class CommentMark : public CommentEntry, public ::testing::WithParamInterface<CircleCase> {};

TEST_P(CommentMark, OnTheTrackOnlyWhenNoViewIsShown) {
    p.sat.sky_view_on = GetParam().sky_view_on;
    p.wp.waypoint_view_on = GetParam().waypoint_view_on;
    comment("x\r");
    EXPECT_EQ(px(203, 100), GetParam().drawn);
    EXPECT_EQ(px(197, 100), GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Views, CommentMark,
                         ::testing::Values(CircleCase{0, 0, true}, CircleCase{1, 0, false},
                                           CircleCase{0, 1, false}));

TEST_F(CommentEntry, KeysTypedAheadAreNotPartOfTheComment) {
    gv::type_text(p.con, "B");   // a waypoint letter pressed just before F2
    comment("note\r");
    EXPECT_EQ(p.log.comment_text, "note");
}

TEST_F(CommentEntry, BeforeTheFirstFixOnlyEmptiesTheKeyboard) {
    p.plot.awaiting_first_fix = 1;
    gv::type_text(p.con, "typed ahead\r");
    gv::enter_comment(p);
    EXPECT_TRUE(p.con.keys.empty());
    EXPECT_EQ(p.log.comment_file_open, 0);
    EXPECT_FALSE(gv::channel_open(p.con, 3));
    EXPECT_FALSE(gvtest::file_exists("C1122045.296"));
    EXPECT_EQ(gv::row_text(p.con.screen, 2).substr(0, 8), std::string(8, ' '));
    EXPECT_EQ(p.keys.mode[2], gv::KeyMode::enabled) << "F2 works again afterwards";
}

TEST_F(CommentEntry, EnablesF2AgainAfterAComment) {
    comment("x\r");
    EXPECT_EQ(p.keys.mode[2], gv::KeyMode::enabled);
}

TEST_F(CommentEntry, F2PressedDuringTheEntryIsForgotten) {
    gv::on_key(p, 2, gv::enter_comment);
    p.con.function_key_events = true;
    op->press_f2_first = true;
    comment("x\r");
    EXPECT_FALSE(p.keys.pending[2]);
    gv::boundary(p);   // a second prompt would wait for keys that never come
    EXPECT_EQ(p.keys.mode[2], gv::KeyMode::enabled);
}

// Comments never end a recording: a comment file that cannot be written (a file-size limit
// here) or made is said on row 24, the entry is not half written, and the next F2 tries again.
TEST_F(CommentEntry, AFileThatCannotBeWrittenOrMadeIsSaidAndTheNextF2TriesAgain) {
    comment("first\r");
    const std::string name = "C1122045.296";
    const std::string before = read_file(name);
    {
        gvtest::FileSizeLimit limit(before.size() + 10);
        comment("lost\r");
    }
    EXPECT_EQ(read_file(name), before);
    EXPECT_NE(gv::row_text(p.con.screen, 24).find("No comment written: C1122045.296: File too large"), std::string::npos)
        << gv::row_text(p.con.screen, 24);
    EXPECT_TRUE(gv::channel_open(p.con, 3));
    comment("again\r");
    EXPECT_EQ(read_file(name), before + "SONY80 the current record\r\nagain\r\n");
}

TEST_F(CommentEntry, ACommentFileThatCannotBeMadeIsSaidAfterThePromptAndTheNextF2TriesAgain) {
    ASSERT_EQ(mkdir("C1122045.296", 0755), 0);  // the name is taken by a directory
    comment("lost\r");
    EXPECT_EQ(p.log.comment_file_open, 0);
    EXPECT_FALSE(gv::channel_open(p.con, 3));
    EXPECT_NE(gv::row_text(p.con.screen, 24).find("No comment written: C1122045.296: Is a directory"), std::string::npos)
        << gv::row_text(p.con.screen, 24);
    ASSERT_EQ(rmdir("C1122045.296"), 0);
    comment("again\r");
    EXPECT_EQ(read_file("C1122045.296"), "SONY80 the current record\r\nagain\r\n");
}

}  // namespace
