// The keyboard buffer, soft keys, line input and number input.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "host/backends.h"
#include "program/program.h"

namespace {

using gv::Console;

// A backend that types one prepared text when the program waits for the keyboard and
// remembers what the console looked like then.
struct TypingBackend : gv::Backend {
    // Each text answers one wait, taken from the front, so a test can split a line over several
    // waits.
    std::vector<std::string> texts;
    std::vector<bool> awaiting_line_seen;
    void step(Console&) override {}
    void wait(Console&, const std::vector<int>&, int) override {}
    void keyboard_wait(Console& con) override {
        // Noted before the check for a text, so the wait that ends the program is recorded too.
        awaiting_line_seen.push_back(con.awaiting_line);
        // With no text left the wait throws instead of returning, so a read that wants more keys
        // than the test prepared ends rather than asking forever.
        if (texts.empty()) throw gv::EndProgram{3};
        gv::type_text(con, texts.front());
        texts.erase(texts.begin());
    }
    void beep(Console&) override {}
    void flush(Console&) override {}
};

class Keyboard : public ::testing::Test {
protected:
    // The program stands before the two references because they bind into it and members are
    // initialised in the order they are declared.
    gv::Program p;
    Console& con = p.con;
    gv::Screen& s = p.con.screen;
    // Null until log_events opens it. The fixture keeps ownership and closes it in TearDown; the
    // console only writes to the same stream.
    std::FILE* events = nullptr;

    void SetUp() override { gv::set_graphics_mode(s); }
    void TearDown() override {
        if (events) std::fclose(events);
    }
    // Counts the beeps through the event log.
    void log_events() { con.events = events = std::tmpfile(); }
    // Reads the log again from its start, so the result is the total since log_events, not the
    // beeps since the last call. Only lines with a record count of 0 match: a test that raises
    // records_displayed would count none here.
    int beeps() {
        std::fflush(events);
        std::rewind(events);
        int n = 0;
        char line[128];
        while (std::fgets(line, sizeof line, events))
            if (std::string(line) == "0 beep\n") ++n;
        return n;
    }
    std::string row(int r) { return gv::row_text(s, r); }
    // Screen columns count from 1 and string positions from 0: cells(3, 10, 11) gives columns 10
    // to 20 of row 3.
    std::string cells(int r, int col, int n) { return row(r).substr(col - 1, n); }
};

// A function key is two bytes, a NUL and then a code running from ';' for key 1 to 'D' for key 10.
// The length is passed with each literal because the NUL would otherwise end the string before its
// first character.
TEST_F(Keyboard, FunctionKeyCodesAreDosScanCodes) {
    EXPECT_EQ(gv::function_key(1), std::string("\0;", 2));
    EXPECT_EQ(gv::function_key(10), std::string("\0D", 2));
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(gv::function_key_number(gv::function_key(n)), n);
    // The codes that must give 0 include the nearest neighbours, ':' just below key 1 and 'E' just
    // above key 10, and a plain ';' without its NUL, which is a typed character.
    for (const std::string& k : {gv::key_up, gv::key_end, gv::key_enter, std::string("a"), std::string(";"),
                                 std::string(), std::string("\0:", 2), std::string("\0E", 2)})
        EXPECT_EQ(gv::function_key_number(k), 0) << k;
}

// With function_key_events set, function keys are noted by number in function_presses and stay out
// of the key buffer, even key 3, which has a soft text. Only the "x" is left to be read as typing.
TEST_F(Keyboard, FunctionKeyGoesToTheEventModelWhenItIsSet) {
    con.function_key_events = true;
    const std::vector<int>& pressed = con.function_presses;
    gv::set_soft_key(con, 3, "3\r");
    gv::press_key(con, gv::function_key(3));
    gv::press_key(con, gv::function_key(10));
    gv::press_key(con, "x");
    EXPECT_EQ(pressed, (std::vector<int>{3, 10}));
    ASSERT_EQ(con.keys.size(), 1u);
    EXPECT_EQ(con.keys.front(), "x");
}

// The return inside the soft text ends the first line as a typed Enter would, so "tail" waits for
// the second read. The blanks before that return belong to the answer and are kept.
TEST_F(Keyboard, SoftKeyTypesItsTextAndItsReturnEndsTheLine) {
    gv::set_soft_key(con, 3, "F3:C  \r");
    gv::press_key(con, gv::function_key(3));
    gv::type_text(con, "tail\r");
    EXPECT_EQ(gv::read_line(con, ""), "F3:C  ");
    EXPECT_EQ(gv::read_line(con, ""), "tail");
}

// The soft text is settled when the key is read, not when it is pressed: the press happens while
// "1\r" is set, yet the line gives the later text.
TEST_F(Keyboard, SoftKeyTypedAheadTakesTheTextSetBeforeItIsRead) {
    gv::set_soft_key(con, 1, "1\r");
    gv::press_key(con, gv::function_key(1));
    gv::set_soft_key(con, 1, "F1:L-U\r");
    EXPECT_EQ(gv::read_line(con, ""), "F1:L-U");
}

TEST_F(Keyboard, KeysWithoutSoftTextComeAsTheirCodes) {
    gv::press_key(con, gv::function_key(5));
    gv::press_key(con, gv::key_up);
    gv::type_text(con, "E");
    EXPECT_EQ(gv::read_key_nowait(con), gv::function_key(5));
    EXPECT_EQ(gv::read_key_nowait(con), gv::key_up);
    EXPECT_EQ(gv::read_key_nowait(con), "E");
    // An empty string is the sign for no key, and the call returns it at once instead of waiting.
    EXPECT_EQ(gv::read_key_nowait(con), "");
}

// One press gives two reads here, so what is left of a soft text has to survive from one call to
// the next.
TEST_F(Keyboard, SoftTextComesKeyByKeyThroughReadKeyNowait) {
    gv::set_soft_key(con, 2, "2\r");
    gv::press_key(con, gv::function_key(2));
    EXPECT_EQ(gv::read_key_nowait(con), "2");
    EXPECT_EQ(gv::read_key_nowait(con), "\r");
    EXPECT_EQ(gv::read_key_nowait(con), "");
}

// The fixture installs no backend, so with an empty buffer no key could ever arrive; the wait ends
// the program with status 3 instead of hanging.
TEST_F(Keyboard, WaitingForAKeyWithoutBackendEndsWithStatus3) {
    try {
        gv::read_key_wait(con);
        FAIL() << "no end";
    } catch (const gv::EndProgram& e) {
        EXPECT_EQ(e.status, 3);
    }
}

TEST_F(Keyboard, ReadLineWaitsThroughTheBackendWithAwaitingLineSet) {
    auto backend = std::make_unique<TypingBackend>();
    // The reference stays good after the move below, since moving a unique_ptr hands over
    // ownership and leaves the object where it is.
    TypingBackend& b = *backend;
    // The first text has no Enter, so the line needs a second wait. That gives the two entries in
    // awaiting_line_seen, and leaves no text for the read after it, which therefore throws.
    b.texts = {"ab", "c\r"};
    con.backend = std::move(backend);
    EXPECT_EQ(gv::read_line(con, "? "), "abc");
    EXPECT_EQ(b.awaiting_line_seen, (std::vector<bool>{true, true}));
    EXPECT_FALSE(con.awaiting_line);
    EXPECT_THROW(gv::read_line(con, ""), gv::EndProgram);
    EXPECT_FALSE(con.awaiting_line);  // also when the program ends inside the wait
}

TEST_F(Keyboard, ReadLineEchoesAtTheCursorAndEndsTheLine) {
    gv::place_cursor(s, 3, 10);
    gv::type_text(con, "abc\r");
    EXPECT_EQ(gv::read_line(con, "Name = "), "abc");
    // The prompt fills columns 10 to 16 and the answer 17 to 19; the blank at column 20 shows that
    // the Enter itself draws nothing.
    EXPECT_EQ(cells(3, 10, 11), "Name = abc ");
    EXPECT_EQ(gv::cursor_row(s), 4);
    EXPECT_EQ(gv::cursor_col(s), 1);
}

TEST_F(Keyboard, BackspaceTakesTheLastCharacterAndBlanksItsCell) {
    gv::place_cursor(s, 2, 1);
    // Traced: the first backspace finds an empty line and must leave the prompt alone, "abx" loses
    // its x, c is added, two backspaces take c and b, and d makes "ad".
    gv::type_text(con, std::string("\b") + "abx\bc\b\bd\r");
    EXPECT_EQ(gv::read_line(con, "P="), "ad");
    EXPECT_EQ(cells(2, 1, 6), "P=ad  ");
}

TEST_F(Keyboard, BackspaceCrossesTheStartOfAWrappedRow) {
    gv::place_cursor(s, 1, 78);
    // From column 78 the letters a, b and c reach column 80 and d lands on row 2. The two
    // backspaces blank d and then c, stepping back up to row 1, so the Enter brings the cursor to
    // row 2 and not row 3.
    gv::type_text(con, "abcd\b\b\r");
    EXPECT_EQ(gv::read_line(con, ""), "ab");
    EXPECT_EQ(cells(1, 78, 3), "ab ");
    EXPECT_EQ(cells(2, 1, 1), " ");
    EXPECT_EQ(gv::cursor_row(s), 2);
    EXPECT_EQ(gv::cursor_col(s), 1);
}

TEST_F(Keyboard, BackspaceAfterColumn80RubsOutColumn80) {
    gv::place_cursor(s, 1, 79);
    // Here b fills column 80, and the backspace must blank that very cell, not one on the next
    // row, so that c can take its place.
    gv::type_text(con, "ab\bc\r");
    EXPECT_EQ(gv::read_line(con, ""), "ac");
    EXPECT_EQ(cells(1, 79, 2), "ac");
    EXPECT_EQ(gv::cursor_row(s), 2);  // the line end after column 80 moves down one row only
}

// While the replay's player looks at the keys, whether a key is text is settled when the line
// input takes it: every key up to the Enter is (a blank and a plus too), and a key after the
// Enter stays unseen for the player, however fast it came.
TEST_F(Keyboard, AKeyAfterTheEnterOfALineIsLeftForThePlayer) {
    con.player_looks = true;
    gv::type_text(con, " +2\r");
    gv::press_key(con, gv::key_end);
    // Four keys for the line, counting its Enter, and one for End. Line input then takes its four
    // off the count, which leaves 1.
    EXPECT_EQ(con.keys_unseen, 5u);
    EXPECT_EQ(gv::read_line(con, "Scale="), " +2");
    ASSERT_EQ(con.keys.size(), 1u);
    EXPECT_EQ(con.keys.front(), gv::key_end);
    EXPECT_EQ(con.keys_unseen, 1u);
}

// Keys that are neither text, backspace nor Enter are dropped without an echo, so z is still drawn
// in the first cell. Function key 7 counts among them because no soft text is set for it.
TEST_F(Keyboard, OtherSpecialKeysAreIgnored) {
    for (const std::string& k : {gv::key_escape, gv::key_tab, gv::key_up, gv::key_left, gv::key_home,
                                 gv::function_key(7), std::string("\x01")})
        gv::press_key(con, k);
    gv::type_text(con, "z\r");
    EXPECT_EQ(gv::read_line(con, ""), "z");
    EXPECT_EQ(cells(1, 1, 2), "z ");
}

// Where char is signed these bytes are negative, so a plain comparison with the blank would take
// them for control characters and drop them.
TEST_F(Keyboard, EightBitCharactersAreTaken) {
    gv::type_text(con, "\xe9\xff\r");
    EXPECT_EQ(gv::read_line(con, ""), "\xe9\xff");
    EXPECT_EQ(cells(1, 1, 2), "\xe9\xff");
}

TEST_F(Keyboard, A300CharacterAnswerKeeps255AndBeepsForTheRest) {
    log_events();
    // The line is full after 255 sevens, and each of the other 45 beeps and is lost. The backspace
    // then frees the last place and 8 fills it without a beep, which gives 254 sevens and an 8.
    gv::type_text(con, std::string(300, '7') + "\b8\r");
    EXPECT_EQ(gv::read_line(con, ""), std::string(254, '7') + "8");
    EXPECT_EQ(beeps(), 45);
    // 255 characters from column 1 fill rows 1 to 3 and 15 cells of row 4.
    EXPECT_EQ(cells(4, 14, 3), "78 ");
    EXPECT_EQ(gv::cursor_row(s), 5);
}

// read_numbers: each answer with what it gives, or that it is refused.
struct NumbersCase {
    const char* answer;
    int n;
    bool integers;
    bool accepted;
    // Left empty when the answer is refused; the test then expects sevens instead.
    std::vector<double> values;
};

// Keyboard already brings the gtest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class ReadNumbers : public Keyboard, public ::testing::WithParamInterface<NumbersCase> {};

TEST_P(ReadNumbers, AcceptsOrRefusesAndAsksAgain) {
    const NumbersCase& c = GetParam();
    gv::place_cursor(s, 5, 10);
    std::string good;
    // Builds an answer that is good for any n, "7" or "7,7", so that a refused first answer is
    // followed by one that ends the asking.
    for (int i = 0; i < c.n; ++i) good += i ? ",7" : "7";
    gv::type_text(con, std::string(c.answer) + "\r" + good + "\r");
    std::vector<double> got = gv::read_numbers(con, "X,Y =", c.n, c.integers);
    if (c.accepted) {
        EXPECT_EQ(got, c.values);
        EXPECT_EQ(gv::cursor_row(s), 6);
        // The sevens and their Enter are still in the buffer, which proves that the first answer
        // was enough.
        EXPECT_EQ(con.keys.size(), good.size() + 1);  // the second answer was never read
    } else {
        EXPECT_EQ(got, std::vector<double>(c.n, 7.0));
        // The refused answer stands on row 5, the message on row 6, and the repeated prompt on row
        // 7 from column 1, although the first prompt began at column 10.
        std::string expect_row7 = "X,Y =" + good;
        EXPECT_EQ(cells(6, 1, 17), "?Redo from start ");
        EXPECT_EQ(cells(7, 1, expect_row7.size() + 1), expect_row7 + " ");
        EXPECT_EQ(gv::cursor_row(s), 8);
    }
}

// Held as a double because read_numbers returns doubles, also for values limited to the range of a
// single.
const double single_max = std::numeric_limits<float>::max();

// An empty field counts as 0, so an empty answer is good for one number but one field short for
// two. Integers are rounded before the range is checked: -32768.5 goes to the even -32768 and
// fits, while 32767.5 goes to 32768 and is refused. An overflow such as 1E999 is refused as an
// integer but saturates otherwise.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReadNumbers,
    ::testing::Values(NumbersCase{"12,34", 2, true, true, {12, 34}},
                      NumbersCase{"  12 ,  34  ", 2, true, true, {12, 34}},
                      NumbersCase{"1 2,3", 2, true, true, {12, 3}},  // blanks inside a number vanish
                      NumbersCase{",5", 2, true, true, {0, 5}},
                      NumbersCase{"5,", 2, true, true, {5, 0}},
                      NumbersCase{"", 1, true, true, {0}},
                      NumbersCase{"2.5,3.5", 2, true, true, {2, 4}},  // halves to even
                      NumbersCase{"-2.5,0.5", 2, true, true, {-2, 0}},
                      NumbersCase{"1.49,-1.51", 2, true, true, {1, -2}},
                      NumbersCase{"32767,-32768", 2, true, true, {32767, -32768}},
                      NumbersCase{"-32768.5", 1, true, true, {-32768}},
                      NumbersCase{"32767.5", 1, true, false, {}},  // rounds to 32768
                      NumbersCase{"32768", 1, true, false, {}},
                      NumbersCase{"-32769", 1, true, false, {}},
                      NumbersCase{"1E5", 1, true, false, {}},
                      NumbersCase{"1E999", 1, true, false, {}},
                      NumbersCase{"99999999999999999999999", 1, true, false, {}},
                      NumbersCase{"1E999", 1, false, true, {single_max}},
                      NumbersCase{"0.5", 1, false, true, {0.5}},
                      NumbersCase{"-.25", 1, false, true, {-0.25}},
                      NumbersCase{"+3.", 1, false, true, {3}},
                      NumbersCase{"1.5D2", 1, false, true, {150}},
                      NumbersCase{"2e-1", 1, false, true, {0.2}},
                      NumbersCase{"abc", 1, false, false, {}},
                      NumbersCase{"12abc", 1, false, false, {}},
                      NumbersCase{"1-2", 1, false, false, {}},
                      NumbersCase{"+", 1, false, false, {}},
                      NumbersCase{".", 1, false, false, {}},
                      NumbersCase{"1E", 1, false, false, {}},
                      NumbersCase{"--1", 1, false, false, {}},
                      NumbersCase{"\"5\"", 1, false, false, {}},
                      NumbersCase{"1,2,3", 2, true, false, {}},
                      NumbersCase{"1", 2, true, false, {}},
                      NumbersCase{"", 2, true, false, {}}));

TEST_F(Keyboard, ReadNumbersKeepsAskingUntilTheAnswerIsGood) {
    // The first answer is no number and the second gives one value where two are wanted; either
    // fault repeats the whole question, and nothing of a refused answer is kept.
    gv::type_text(con, "x\r1\r3,4\r");
    EXPECT_EQ(gv::read_numbers(con, "P=", 2, true), (std::vector<double>{3, 4}));
    EXPECT_EQ(cells(1, 1, 4), "P=x ");
    EXPECT_EQ(cells(2, 1, 17), "?Redo from start ");
    EXPECT_EQ(cells(3, 1, 4), "P=1 ");
    EXPECT_EQ(cells(4, 1, 17), "?Redo from start ");
    EXPECT_EQ(cells(5, 1, 6), "P=3,4 ");
}

TEST_F(Keyboard, ReadNumbersOnLongAnswers) {
    // 300 digits: 255 are taken, a number far beyond 16 bits; as a single it saturates.
    gv::type_text(con, std::string(300, '9') + "\r1\r");
    EXPECT_EQ(gv::read_numbers(con, "", 1, true), std::vector<double>{1});
    // The same digits that were refused as an integer are accepted here, so no second answer is
    // typed.
    gv::type_text(con, std::string(300, '9') + "\r");
    EXPECT_EQ(gv::read_numbers(con, "", 1, false), std::vector<double>{single_max});
    gv::type_text(con, std::string(300, 'a') + "\r2\r");
    EXPECT_EQ(gv::read_numbers(con, "", 1, false), std::vector<double>{2});
}

struct TextItemCase {
    const char* answer;
    const char* item;
};

class ReadTextItem : public Keyboard, public ::testing::WithParamInterface<TextItemCase> {};

TEST_P(ReadTextItem, TakesOneItem) {
    gv::type_text(con, std::string(GetParam().answer) + "\r");
    EXPECT_EQ(gv::read_text_item(con, "Reference ellipsoid (A..Z) ="), GetParam().item);
    // The prompt is 28 characters long, so cell 29 holds the first character of the answer as
    // typed, blanks and quotes included. The added blank covers the empty answer.
    EXPECT_EQ(cells(1, 1, 29), "Reference ellipsoid (A..Z) =" + (std::string(GetParam().answer) + " ").substr(0, 1));
}

// Leading blanks go, inner ones stay, and a comma ends the item. Within quotes a comma is text,
// whatever follows the closing quote is dropped, and a missing closing quote lets the item run to
// the end.
INSTANTIATE_TEST_SUITE_P(Answers, ReadTextItem,
                         ::testing::Values(TextItemCase{"W", "W"}, TextItemCase{"   b", "b"}, TextItemCase{"", ""},
                                           TextItemCase{"   ", ""}, TextItemCase{"ab,cd", "ab"},
                                           TextItemCase{",x", ""}, TextItemCase{"\"a,b\"xyz", "a,b"},
                                           TextItemCase{"  \"open", "open"}, TextItemCase{"a b", "a b"}));

TEST_F(Keyboard, KeyBufferHoldsAGreatDealOfTypingAhead) {
    // The limit of 255 characters belongs to line input; the buffer itself must not drop keys.
    gv::type_text(con, std::string(100000, 'k'));
    EXPECT_EQ(con.keys.size(), 100000u);
}

// The console around the keyboard: the event log, the beep and waiting without a backend.
TEST_F(Keyboard, EventsCarryTheRecordCount) {
    log_events();
    con.records_displayed = 17;
    gv::log_event(con, "open 1 DRIVE.LOG");
    gv::beep(con);
    std::fflush(events);
    std::rewind(events);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, events);
    EXPECT_EQ(std::string(buf, n), "17 open 1 DRIVE.LOG\n17 beep\n");
}

TEST_F(Keyboard, ConsoleWaitWithoutBackend) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // This byte is never read, so the descriptor stays readable for every wait below. The wait
    // with awaiting_key set throws all the same, because a readable port does not bring a key.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    gv::console_wait(con, {fds[0]}, 5000);  // readable: returns at once
    gv::console_wait(con, {}, 1);           // a short sleep
    con.awaiting_key = true;
    EXPECT_THROW(gv::console_wait(con, {fds[0]}, 10), gv::EndProgram);  // no key can come
    con.awaiting_key = false;
    // With no descriptor and no time limit this wait could never end.
    EXPECT_THROW(gv::console_wait(con, {}, -1), gv::EndProgram);  // nothing can come
    close(fds[0]);
    close(fds[1]);
}

}  // namespace

// A line kept within a field: it scrolls to show its end, backspace scrolls it back, and the
// cells after the field are never drawn on; the whole text is returned.
TEST(KeyboardField, ReadLineWithinScrollsInsideItsField) {
    // One of the six cells stays free for the cursor, so at most five characters show: "abcdef"
    // appears as "bcdef " though all of it is returned. The last case sends nine backspaces for
    // eight letters, and the extra one must not touch the prompt.
    struct Case {
        const char* what;
        std::string typed;
        std::string text;    // returned
        std::string field;   // the 6 cells after "P="
    } cases[] = {
        {"short", "abc\r", "abc", "abc   "},
        {"one less than the field", "abcde\r", "abcde", "abcde "},
        {"the field's width", "abcdef\r", "abcdef", "bcdef "},
        {"long", "abcdefghijk\r", "abcdefghijk", "ghijk "},
        {"long, then backspaces", "abcdefghijk\b\b\b\b\b\b\r", "abcde", "abcde "},
        {"back to empty", "abcdefgh\b\b\b\b\b\b\b\b\b\r", "", "      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gv::Program p;
        // The row is filled with marks first, so a cell drawn or blanked outside the prompt and
        // field shows up. The prompt takes columns 11 and 12 and the field 13 to 18, which are
        // string positions 12 to 17.
        for (int col = 1; col <= 80; ++col) gv::draw_glyph(p.con.screen, 4, col, '#');
        gv::place_cursor(p.con.screen, 4, 11);
        gv::type_text(p.con, c.typed);
        EXPECT_EQ(gv::read_line_within(p.con, "P=", 6), c.text);
        const std::string row = gv::row_text(p.con.screen, 4);
        EXPECT_EQ(row.substr(10, 2), "P=");
        EXPECT_EQ(row.substr(12, 6), c.field);
        EXPECT_EQ(row.substr(18), std::string(80 - 18, '#')) << "nothing drawn after the field";
        EXPECT_EQ(row.substr(0, 10), std::string(10, '#'));
    }
}
