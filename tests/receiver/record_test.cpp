// Which lines are records, how the 23 fields are cut, and reading records from a replay file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "display/sample_record.h"
#include "receiver/receiver.h"

namespace gv {
namespace {

TEST(RecordLine, OnlyTheExactIdentifiersMakeARecord) {
    struct Case {
        const char* line;
        bool record;
    } cases[] = {
        {"SONY73", true},
        {"SONY80", true},
        {"SONY7", false},       // five characters of an identifier
        {"SONY74xxxxxx", false},
        {"sony73xxxxxx", false},  // case-sensitive
        {" SONY73xxxxx", false},  // a leading blank
        {"", false},
        {"SONY80\r", true},     // whatever follows the identifier does not matter
    };
    for (const Case& c : cases) EXPECT_EQ(is_record_line(c.line), c.record) << '"' << c.line << '"';
}

// Whatever the fields held before: nothing, a short record's, or a field set by hand to another
// length (the satellite table puts "AAAAA" into an empty group).
TEST(CutFields, AFullRecordGivesEveryFieldAtItsColumns) {
    const std::string full = test::sample_line();
    ASSERT_EQ(full.size(), 108u);
    for (const char* before : {"", "short", "by hand"}) {
        RecordState rec;
        if (before == std::string("short")) {
            rec.record_line = full.substr(0, 40);
            cut_fields(rec);
        } else if (before == std::string("by hand")) {
            cut_fields(rec);
            rec.field[12] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
            rec.field[23].clear();
        }
        rec.record_line = full;
        cut_fields(rec);
        for (int n = 1; n <= 23; ++n) EXPECT_EQ(rec.field[n], test::sample_fields[n]) << before << ", field " << n;
    }
}

TEST(CutFields, ShortAndLongLines) {
    const std::string full = test::sample_line();
    struct Case {
        size_t length;       // of the line, cut from the sample or padded beyond it
        int last_full;       // fields 1..last_full are whole
        int short_field;     // this one is cut short (0: none) ...
        size_t short_length; // ... to this length; every later field is empty
    } cases[] = {
        {6, 1, 0, 0},       // "SONY73" alone: fields 2 to 23 empty
        {5, 0, 1, 5},       // not a record, but cutting still stays inside the line
        {40, 4, 5, 4},      // the height cut after four characters
        {60, 8, 0, 0},      // the line ends with field 8
        {61, 9, 0, 0},
        {66, 11, 12, 3},    // the first satellite group cut short
        {107, 22, 0, 0},
        {108, 23, 0, 0},
    };
    for (const Case& c : cases) {
        RecordState rec;
        rec.field[23] = "stale";  // a shorter line never keeps an old value
        rec.record_line = full.substr(0, c.length);
        cut_fields(rec);
        for (int n = 1; n <= 23; ++n) {
            std::string want = n <= c.last_full ? test::sample_fields[n]
                               : n == c.short_field ? test::sample_fields[n].substr(0, c.short_length)
                                                    : "";
            EXPECT_EQ(rec.field[n], want) << "length " << c.length << ", field " << n;
        }
    }
}

TEST(CutFields, ExtraCharactersStayOnlyInTheLine) {
    RecordState rec;
    rec.record_line = test::sample_line() + "EXTRA 123";
    cut_fields(rec);
    EXPECT_EQ(rec.record_line, test::sample_line() + "EXTRA 123");
    EXPECT_EQ(rec.field[23], "5");
    EXPECT_EQ(rec.field[22], "4");
}

class ReplayFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gv-record-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/replay.log";
    }
    void TearDown() override {
        close_all(p.con);
        std::filesystem::remove_all(dir);
    }
    void open(const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
        open_file(p.con, path, OpenMode::input, 1);
    }
    Program p;
    std::string dir, path;
};

TEST_F(ReplayFile, SkipsOtherLinesAndKeepsTheLastLineWithoutLineEnd) {
    const std::string rec1 = test::sample_line();
    const std::string rec2 = "SONY80" + test::sample_line().substr(6, 50);
    open("# a comment line\r\n"
         "\r\n"
         "SONY7 almost\r\n" +
         rec1 + "\r\n" + " SONY73 preceded by a blank\r\n" + rec2 + "\r\n" + "SONY73");
    read_record(p);
    EXPECT_EQ(p.rec.record_line, rec1);
    EXPECT_EQ(p.rec.field[3], "N3539291");
    read_record(p);
    EXPECT_EQ(p.rec.record_line, rec2);
    EXPECT_EQ(p.rec.field[23], "");  // the shorter record replaces every field
    read_record(p);
    EXPECT_EQ(p.rec.record_line, "SONY73");
    EXPECT_EQ(p.rec.field[2], "");
    // The end of the file goes to the end-of-input screen, which ends on "E".
    type_text(p.con, "xE");
    try {
        read_record(p);
        ADD_FAILURE() << "read_record returned at the end of the input";
    } catch (const EndProgram& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(p.rec.record_line, "SONY73");  // lines that are not records leave it alone
}

// --pace is a lower bound on the spacing of accepted records; it is checked as such, never
// as an upper bound.
TEST_F(ReplayFile, PaceSpacesTheAcceptedRecords) {
    open(test::sample_line() + "\r\nnot a record\r\n" + test::sample_line() + "\r\n" + test::sample_line() + "\r\n");
    p.con.options.pace = 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) read_record(p);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took.count(), 2 / 20.0 - 0.005);
}

}  // namespace
}  // namespace gv
