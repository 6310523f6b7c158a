// The log file: its name, the writing state on row 2, the per-record write, appending,
// and a full disk.
#include <gtest/gtest.h>

#include "machine/console.h"
#include "frame/frame.h"
#include "logging/logging.h"
#include "support/file_size_limit.h"
#include "waypoints/temp_dir.h"

namespace {

using gvtest::read_file;
using gvtest::TempDir;

struct NameCase {
    const char* clock;
    const char* name;
};

class LogFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LogFileName, FromDateAndSecondOfTheDay) {
    gv::Program p;
    ASSERT_TRUE(gv::set_virtual_clock(p.con.clock, GetParam().clock));
    gv::make_log_file_name(p);
    EXPECT_EQ(p.log.log_file_name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, LogFileName,
    ::testing::Values(NameCase{"1999-12-31T23:59:59", "99123186.399"},
                      NameCase{"1999-12-31T23:59:59.99", "99123186.399"},  // fraction dropped
                      NameCase{"2024-01-07T00:00:05", "24010700.005"},
                      NameCase{"1991-12-20T12:34:56", "91122045.296"},
                      NameCase{"2001-03-02T08:00:00", "01030228.800"},
                      NameCase{"2000-01-01T00:00:00", "00010100.000"},
                      NameCase{"2009-10-11T02:46:39", "09101109.999"}));

struct LogFile : ::testing::Test {
    TempDir dir;
    gv::Program p;
    void SetUp() override {
        gv::on_error(p, true);
        p.setup.data_dir = dir.path + "/";
        p.setup.input_mode = 1;
        p.log.log_file_name = "91122045.296";
        p.plot.awaiting_first_fix = 1;
    }
    void TearDown() override { gv::close_all(p.con); }
    std::string log_path() const { return dir.file("91122045.296"); }
    std::string indicator() const { return gv::row_text(p.con.screen, 2).substr(61, 9); }
    void record(const std::string& line) {
        p.rec.record_line = line;
        gv::write_log_record(p);
    }
};

TEST_F(LogFile, OpeningWaitsForTheFirstFix) {
    gv::open_log(p);
    EXPECT_TRUE(gv::channel_open(p.con, 2));
    EXPECT_TRUE(gvtest::file_exists(log_path()));
    EXPECT_EQ(p.log.log_frozen, 1);
    EXPECT_EQ(indicator(), "[Waiting]");
    EXPECT_EQ(gv::cursor_row(p.con.screen), 2) << "no line end after the indicator";
    EXPECT_EQ(gv::cursor_col(p.con.screen), 71);
}

TEST_F(LogFile, WritingStatesFollowTheToggle) {
    gv::open_log(p);
    p.plot.awaiting_first_fix = 0;
    const char* expected[] = {"[Writing]", "[FREEZE ]", "[Writing]", "[FREEZE ]"};
    const int16_t frozen[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        gv::toggle_log_writing(p);
        EXPECT_EQ(indicator(), expected[i]);
        EXPECT_EQ(p.log.log_frozen, frozen[i]);
    }
}

// Before the first fix the indicator says what the first fix will bring: F5 an odd number of
// times means the log will not start ("[FREEZE ]", never "[Writing]" for a log that is not
// written), an even number that it will ("[Waiting]").
TEST_F(LogFile, F5BeforeTheFirstFixShowsWhatTheFirstFixWillDo) {
    struct Case {
        int presses;
        const char* before_fix;
        const char* after_fix;
        int16_t frozen_after;
    } cases[] = {
        {0, "[Waiting]", "[Writing]", 0},
        {1, "[FREEZE ]", "[FREEZE ]", 1},
        {2, "[Waiting]", "[Writing]", 0},
        {3, "[FREEZE ]", "[FREEZE ]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses);
        p.plot.awaiting_first_fix = 1;
        gv::open_log(p);
        for (int i = 0; i < c.presses; ++i) gv::toggle_log_writing(p);
        EXPECT_EQ(indicator(), c.before_fix);
        gv::switch_log_writing(p);   // the first fix
        p.plot.awaiting_first_fix = 0;
        EXPECT_EQ(indicator(), c.after_fix);
        EXPECT_EQ(p.log.log_frozen, c.frozen_after);
        gv::close_all(p.con);
    }
}

TEST_F(LogFile, FileModeHasNoLogState) {
    p.setup.input_mode = 0;
    gv::toggle_log_writing(p);
    EXPECT_EQ(p.log.log_frozen, 0);
    EXPECT_EQ(indicator(), std::string(9, ' '));
}

TEST_F(LogFile, WritesOnlyAfterTheFirstFixAndWhileNotFrozen) {
    gv::open_log(p);
    record("SONY80 waiting");            // log open, no fix yet
    gv::switch_log_writing(p);           // the first fix: Writing
    p.plot.awaiting_first_fix = 0;
    record("SONY80 first");
    record("SONY73 second");
    gv::toggle_log_writing(p);           // F5: frozen
    record("SONY80 frozen");
    gv::toggle_log_writing(p);           // F5: writing again
    std::string long_line = "SONY80" + std::string(200, 'x');
    record(long_line);
    gv::close_all(p.con);
    EXPECT_EQ(read_file(log_path()),
              "SONY80 first\r\nSONY73 second\r\n" + long_line + "\r\n");
}

TEST_F(LogFile, AwaitingTheFirstFixWritesNothingEvenWhenWriting) {
    gv::open_log(p);
    p.log.log_frozen = 0;   // F5 pressed while waiting
    record("SONY80 before the fix");
    gv::close_all(p.con);
    EXPECT_EQ(read_file(log_path()), "");
}

TEST_F(LogFile, FileModeWritesNothing) {
    p.setup.input_mode = 0;
    p.log.log_frozen = 0;
    p.plot.awaiting_first_fix = 0;
    record("SONY80 replayed");   // channel 2 is not open: a write would be an error
    EXPECT_FALSE(gv::channel_open(p.con, 2));
}

TEST_F(LogFile, ExistingLogIsAppendedToNotEmptied) {
    gvtest::write_file(log_path(), "SONY80 earlier run\r\n");
    gv::open_log(p);
    p.log.log_frozen = 0;
    p.plot.awaiting_first_fix = 0;
    record("SONY80 this run");
    gv::close_all(p.con);
    EXPECT_EQ(read_file(log_path()), "SONY80 earlier run\r\nSONY80 this run\r\n");
}

TEST_F(LogFile, EveryLineIsOnTheDiskAtOnce) {
    gv::open_log(p);
    p.log.log_frozen = 0;
    p.plot.awaiting_first_fix = 0;
    record("SONY80 one");
    EXPECT_EQ(read_file(log_path()), "SONY80 one\r\n") << "read while the channel is still open";
}

// A log the disk cannot take any more (a file-size limit here): the program ends with the
// report, which names the file, the error and the last record that is whole in it, and the
// log holds whole records only.
TEST_F(LogFile, AFullDiskEndsTheRunWithTheReportAndWholeRecordsOnly) {
    const std::string log = dir.path + "/91122045.296";
    p.setup.data_dir = dir.path + "/";
    gv::open_log(p);
    p.log.log_frozen = 0;
    p.plot.awaiting_first_fix = 0;
    const std::string first = "SONY739501033120041N3539291";
    p.rec.record_line = first;
    gv::write_log_record(p);
    gvtest::FileSizeLimit limit(first.size() + 2 + 10);
    p.rec.record_line = "SONY739501033120042N3539291";
    int status = -1;
    try {
        gv::write_log_record(p);
    } catch (const gv::EndProgram& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(gv::channel_open(p.con, 2));
    EXPECT_EQ(read_file(log), first + "\r\n");
    std::string report = gv::row_text(p.con.screen, 23) + gv::row_text(p.con.screen, 24);
    EXPECT_NE(report.find("Error 61 (disk full) in writing the log, last whole record 12:00:41"), std::string::npos) << report;
    EXPECT_NE(report.find("91122045.296"), std::string::npos) << report;
}

}  // namespace
