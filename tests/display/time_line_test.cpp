// The date and time line: reference word, weekday and the exact text of row 2.
#include <gtest/gtest.h>

#include "display/display.h"

namespace gv {
namespace {

// Checks the date and time line in row 2, from the raw text of record field 2 to the characters on
// the screen. The tests put a string into p.rec.field[2], call show_time_line and read the decoded
// values in p.fix and the row through row_text. The fixture supplies weekday names at indexes 1 to
// 7 with empty strings around them. The screen keeps its content between calls, which the last
// test relies on and the table of cases avoids with a new Program.
class TimeLine : public ::testing::Test {
protected:
    void SetUp() override {
        p.fix.weekday_names = {"", "SUN", "MON", "TUE", "WED", "THE", "FRI", "SAT", "", "", ""};
    }
    std::string row2() { return row_text(p.con.screen, 2); }
    Program p;
};

// The index is the character code less a base that goes with the word: 47 up to '6' (UTC), 64 from
// '7' to 'G' (GPS), 96 above that (Loc). So "3" gives 51 - 47 = 4, "7" gives 55 - 64 = -9, and
// byte E9 counts as 233 and gives 137. An index outside the eleven names, such as -9 or 11, must
// print an empty weekday.
TEST_F(TimeLine, TheReferenceCharacterPicksWordAndWeekday) {
    struct Case {
        std::string ref;  // character 7 of field 2; "" for a field that ends before it
        const char* word;
        int index;
        const char* line;  // row 2 from column 1, trailing blanks dropped
    } cases[] = {
        {"3", "UTC", 4, "DATE..TIME=95/ 1/ 3 (WED) 09:05:07 UTC"},
        {"D", "GPS", 4, "DATE..TIME=95/ 1/ 3 (WED) 09:05:07 GPS"},
        {"d", "Loc", 4, "DATE..TIME=95/ 1/ 3 (WED) 09:05:07 Loc"},
        {"4", "UTC", 5, "DATE..TIME=95/ 1/ 3 (THE) 09:05:07 UTC"},
        {"E", "GPS", 5, "DATE..TIME=95/ 1/ 3 (THE) 09:05:07 GPS"},
        {"e", "Loc", 5, "DATE..TIME=95/ 1/ 3 (THE) 09:05:07 Loc"},
        {"0", "UTC", 1, "DATE..TIME=95/ 1/ 3 (SUN) 09:05:07 UTC"},
        {"6", "UTC", 7, "DATE..TIME=95/ 1/ 3 (SAT) 09:05:07 UTC"},
        {"G", "GPS", 7, "DATE..TIME=95/ 1/ 3 (SAT) 09:05:07 GPS"},
        {"g", "Loc", 7, "DATE..TIME=95/ 1/ 3 (SAT) 09:05:07 Loc"},
        // Empty weekdays: the rest of the line moves three columns to the left.
        {"/", "UTC", 0, "DATE..TIME=95/ 1/ 3 () 09:05:07 UTC"},
        {"7", "GPS", -9, "DATE..TIME=95/ 1/ 3 () 09:05:07 GPS"},
        {"@", "GPS", 0, "DATE..TIME=95/ 1/ 3 () 09:05:07 GPS"},
        {"H", "Loc", -24, "DATE..TIME=95/ 1/ 3 () 09:05:07 Loc"},
        {"`", "Loc", 0, "DATE..TIME=95/ 1/ 3 () 09:05:07 Loc"},
        {"h", "Loc", 8, "DATE..TIME=95/ 1/ 3 () 09:05:07 Loc"},
        {"k", "Loc", 11, "DATE..TIME=95/ 1/ 3 () 09:05:07 Loc"},
        {" ", "UTC", -15, "DATE..TIME=95/ 1/ 3 () 09:05:07 UTC"},
        {"\xE9", "Loc", 137, "DATE..TIME=95/ 1/ 3 () 09:05:07 Loc"},
    };
    for (const Case& c : cases) {
        // A longer line would show through behind a shorter one, so the cases do not share a
        // screen.
        Program fresh;
        fresh.fix.weekday_names = p.fix.weekday_names;
        fresh.rec.field[2] = "950103" + c.ref + "090507";
        show_time_line(fresh);
        std::string row = row_text(fresh.con.screen, 2);
        EXPECT_EQ(fresh.fix.time_ref_word, c.word) << "ref '" << c.ref << "'";
        EXPECT_EQ(fresh.fix.weekday_index, c.index) << "ref '" << c.ref << "'";
        EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.line) << "ref '" << c.ref << "'";
    }
}

TEST_F(TimeLine, AFieldEndingBeforeTheReferenceIsLocalSunday) {
    p.rec.field[2] = "950103";
    show_time_line(p);
    // The missing character counts as 'a', and 97 - 96 = 1 is the index of SUN.
    EXPECT_EQ(p.fix.time_ref_char, "a");
    EXPECT_EQ(p.fix.time_ref_word, "Loc");
    // No hour, blank-padded minute and second fields.
    EXPECT_EQ(row2().substr(0, 36), "DATE..TIME=95/ 1/ 3 (SUN) :  :   Loc");
}

TEST_F(TimeLine, DatesAreNumbersAndTimesAreCharacters) {
    p.rec.field[2] = "0012316235960";  // year 00, the time characters are never checked
    show_time_line(p);
    EXPECT_EQ(row2().substr(0, 38), "DATE..TIME= 0/12/31 (SAT) 23:59:60 UTC");
    p.rec.field[2] = "xx01033";
    show_time_line(p);
    EXPECT_EQ(row2().substr(0, 26), "DATE..TIME= 0/ 1/ 3 (WED) ");
}

TEST_F(TimeLine, AShorterLineLeavesTheOldTailAndNothingBeyondColumn38) {
    place_cursor(p.con.screen, 2, 39);
    write_text(p.con.screen, "#GL=KEEPS");
    p.rec.field[2] = "9501033090507";
    show_time_line(p);
    // The '/' empties the weekday, so this line has 35 characters where the one before had 38, and
    // columns 36 to 38 keep the old "UTC".
    p.rec.field[2] = "950103/090507";
    show_time_line(p);
    EXPECT_EQ(row2().substr(0, 47), "DATE..TIME=95/ 1/ 3 () 09:05:07 UTCUTC#GL=KEEPS");
}

}  // namespace
}  // namespace gv
