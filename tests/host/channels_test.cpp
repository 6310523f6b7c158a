// Files on channels: opening, lines, characters, the items of the waypoint file, writing,
// a full disk; the environment and the file list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine/console.h"
#include "support/file_size_limit.h"

namespace {

using gv::Console;
using gv::OpenMode;

// A fresh folder under /tmp for each object, removed with everything in it when the object goes. A
// copy would name the same folder and remove it a second time, so fixtures hold it as a plain
// member and never copy it.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp overwrites the six X's in place and returns a pointer to this same array, so it
        // has to be a writable array and not a string literal.
        char tmpl[] = "/tmp/gv-channels-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

void put_file(const std::string& path, const std::string& bytes) {
    // Binary mode writes the bytes as they are, NUL and line ends included. The temporary stream
    // is closed at the end of the statement, so the file is complete before anything opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file byte for byte. A file that cannot be opened also gives "", so a comparison
// with "" does not show that the file exists.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The code a call raises, or 0.
template <class F>
int code_of(F f) {
    // Only ConsoleError is turned into a code; any other exception goes through and fails the
    // test. What f returns is dropped, so reading calls can be passed as they are.
    try {
        f();
    } catch (const gv::ConsoleError& e) {
        return e.code;
    }
    return 0;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and its
// own Console.
class ChannelsFile : public ::testing::Test {
protected:
    TempDir dir;
    Console con;
    // The body of the destructor runs before the members are destroyed, so the channels are closed
    // while their folder is still there.
    ~ChannelsFile() override { gv::close_all(con); }

    // Opens bytes as a file for input on channel 4.
    void open_input(const std::string& bytes) {
        // Channel 4 must be closed at this point, because a channel in use cannot be opened again.
        // Tests that loop over cases therefore close it at the end of each pass.
        put_file(dir.file("in.dat"), bytes);
        gv::open_file(con, dir.file("in.dat"), OpenMode::input, 4);
    }
    std::vector<std::string> all_lines() {
        // at_end is asked before each read, since a read past the end raises an error instead of
        // giving an empty line.
        std::vector<std::string> lines;
        while (!gv::at_end(con, 4)) lines.push_back(gv::read_channel_line(con, 4));
        return lines;
    }
};

TEST_F(ChannelsFile, OpenErrorsHaveTheirCodes) {
    std::filesystem::create_directory(dir.file("sub"));
    put_file(dir.file("there"), "x");
    // Each case has one thing wrong with it. The file "there" exists, so with channels 0 and 11
    // only the number can be refused. The name with a NUL needs its length of 3 given, or the
    // string would stop at "a".
    struct Case {
        std::string name;
        OpenMode mode;
        int channel;
        int code;
    } cases[] = {
        {dir.file("missing"), OpenMode::input, 1, gv::err_file_not_found},
        {"", OpenMode::input, 1, gv::err_bad_file_name},
        {std::string("a\0b", 3), OpenMode::output, 1, gv::err_bad_file_name},
        {std::string(5000, 'n'), OpenMode::output, 1, gv::err_bad_file_name},
        {dir.file("sub"), OpenMode::input, 1, gv::err_path_access},
        {dir.file("sub"), OpenMode::output, 1, gv::err_path_access},
        {dir.file("nodir/log"), OpenMode::output, 2, gv::err_path_access},
        {dir.file("there"), OpenMode::input, 0, gv::err_bad_file_number},
        {dir.file("there"), OpenMode::input, 11, gv::err_bad_file_number},
    };
    for (const Case& c : cases) {
        // The name is cut to 80 characters in the failure message because one of the cases is 5000
        // long.
        EXPECT_EQ(code_of([&] { gv::open_file(con, c.name, c.mode, c.channel); }), c.code) << c.name.substr(0, 80);
        // This also asks about channels 0 and 11: channel_open answers false for a number out of
        // range and does not raise.
        EXPECT_FALSE(gv::channel_open(con, c.channel));
    }
    gv::open_file(con, dir.file("there"), OpenMode::input, 3);
    EXPECT_TRUE(gv::channel_open(con, 3));
    // The channel is what is in use, not the file: another name in another mode is refused just
    // the same.
    EXPECT_EQ(code_of([&] { gv::open_file(con, dir.file("other"), OpenMode::output, 3); }), gv::err_file_already_open);
}

TEST_F(ChannelsFile, OutputEmptiesAppendAddsAndEveryWriteIsOnDisk) {
    std::string log = dir.file("log");
    put_file(log, "old contents\r\n");
    gv::open_file(con, log, OpenMode::output, 2);
    // Read while the channel is still open and before any write, so it is the opening itself that
    // empties the file.
    EXPECT_EQ(file_bytes(log), "");
    gv::write_to(con, 2, "SONY73");
    // Flushed at once: a crash or a full disk later keeps it.
    EXPECT_EQ(file_bytes(log), "SONY73");
    gv::write_line_to(con, 2, "x");
    EXPECT_EQ(file_bytes(log), "SONY73x\r\n");
    gv::close_channel(con, 2);
    EXPECT_FALSE(gv::channel_open(con, 2));

    gv::open_file(con, log, OpenMode::append, 3);
    gv::write_line_to(con, 3, "more");
    gv::close_all(con);
    EXPECT_EQ(file_bytes(log), "SONY73x\r\nmore\r\n");

    // Append creates a file that is missing. The NUL in the text written next counts as an
    // ordinary byte.
    gv::open_file(con, dir.file("new"), OpenMode::append, 3);
    gv::write_to(con, 3, std::string("a\0b", 3));
    EXPECT_EQ(file_bytes(dir.file("new")), std::string("a\0b", 3));
}

TEST_F(ChannelsFile, WrongModeAndClosedChannels) {
    // Two codes are kept apart here: an open channel used in the wrong direction is a bad file
    // mode, while a closed channel or a number out of range is a bad file number.
    open_input("a\r\n");
    gv::open_file(con, dir.file("out"), OpenMode::output, 2);
    EXPECT_EQ(code_of([&] { gv::write_to(con, 4, "x"); }), gv::err_bad_file_mode);
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 2); }), gv::err_bad_file_mode);
    EXPECT_EQ(code_of([&] { gv::at_end(con, 2); }), gv::err_bad_file_mode);
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 5); }), gv::err_bad_file_number);
    EXPECT_EQ(code_of([&] { gv::write_line_to(con, 5, "x"); }), gv::err_bad_file_number);
    EXPECT_EQ(code_of([&] { gv::read_chars(con, 1, 11); }), gv::err_bad_file_number);
    EXPECT_EQ(code_of([&] { gv::close_channel(con, 5); }), 0);  // closing a closed channel is fine
    EXPECT_EQ(code_of([&] { gv::close_channel(con, 0); }), gv::err_bad_file_number);
    // The three bytes of "a\r\n" are still unread, yet a file channel reports nothing waiting.
    EXPECT_EQ(gv::bytes_waiting(con, 4), 0);
}

TEST_F(ChannelsFile, LineEnds) {
    // CR LF, a lone CR and a lone LF each end one line, so "a\r\r\nb" gives "a", an empty line and
    // "b". 0x1A is data and does not end the file. The literal is split after \x1a because a hex
    // escape takes in every hex digit that follows, and the "b" would become part of it.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF", "SONY73a\r\nb\r\n", {"SONY73a", "b"}},
        {"lone LF", "a\nb\n", {"a", "b"}},
        {"no final line end", "a\r\nb", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"empty lines", "\r\n\r\n\n", {"", "", ""}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"NUL and 0xFF kept", std::string("a\0\xff\x1a" "b\r\n", 7), {std::string("a\0\xff\x1a" "b", 5)}},
        {"empty file", "", {}},
        {"a lone CR at the end", "x\r", {"x"}},
    };
    for (const Case& c : cases) {
        open_input(c.bytes);
        EXPECT_EQ(all_lines(), c.lines) << c.what;
        // A line end that closes the file starts no further empty line: once the listed lines are
        // read, the next read is past the end.
        EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 4); }), gv::err_input_past_end) << c.what;
        gv::close_channel(con, 4);
    }
}

TEST_F(ChannelsFile, LinesAcrossReadChunks) {
    // Line ends that fall on the border of two 64 KB reads.
    const size_t chunk = 64 * 1024;
    // With 65535 a's the CR is byte 65535, counted from 0, and the LF is byte 65536. A reader that
    // forgot the CR between two reads would report an extra empty line.
    std::string a(chunk - 1, 'a');  // its CR is the chunk's last byte, the LF the next one's first
    // The second chunk is filled exactly: the LF left from the first line, 65533 b's, then CR and
    // LF. That leaves "c" alone in the third.
    std::string b(chunk - 3, 'b');
    open_input(a + "\r\n" + b + "\r\n" + "c");
    EXPECT_EQ(all_lines(), (std::vector<std::string>{a, b, "c"}));
}

TEST_F(ChannelsFile, OverlongLineKeepsItsStartAndTheNextLine) {
    // The 70000 characters beyond the limit are more than one 64 KB read, so dropping the rest has
    // to go on across reads. The 'y' is the last character kept and the 'z' the first one dropped.
    std::string longer(gv::line_limit + 70000, 'x');
    longer[gv::line_limit - 1] = 'y';
    longer[gv::line_limit] = 'z';
    open_input(longer + "\r\nnext\r\n");
    std::string first = gv::read_channel_line(con, 4);
    EXPECT_EQ(first.size(), gv::line_limit);
    EXPECT_EQ(first.back(), 'y');
    EXPECT_EQ(gv::read_channel_line(con, 4), "next");
    EXPECT_TRUE(gv::at_end(con, 4));
}

TEST_F(ChannelsFile, ReadCharsExactlyNThenPastEnd) {
    open_input("ab\r\ncd");
    // A count of 0 takes nothing; the next read still starts at "a".
    EXPECT_EQ(gv::read_chars(con, 0, 4), "");
    // Characters are counted raw, so three of them split the CR LF pair and leave the LF behind
    // for the next read.
    EXPECT_EQ(gv::read_chars(con, 3, 4), "ab\r");
    EXPECT_EQ(gv::read_channel_line(con, 4), "");  // the LF alone ends a line
    EXPECT_EQ(gv::read_chars(con, 2, 4), "cd");
    EXPECT_TRUE(gv::at_end(con, 4));
    EXPECT_EQ(code_of([&] { gv::read_chars(con, 1, 4); }), gv::err_input_past_end);
    // The count is checked before the position: even at the end of the file, -1 is an illegal
    // function and not a read past the end.
    EXPECT_EQ(code_of([&] { gv::read_chars(con, -1, 4); }), gv::err_illegal_function);
}

// Items of the waypoint file. A step is "T:text" (a text item), "N:value" (a number item),
// "E:code" (the next text item raises code), "#:code" (the next number item raises code),
// "end" / "more" (what at_end says).
struct FieldCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> steps;
};

// Steps run in order, since each item read moves the position on. An item that overflows is still
// used up: after 32768 raises 6, the next item is "x". Blanks and the comma after them are one
// separator, so "-5 ,x" has no empty item between. In "a\r\n\r\n" the first line end goes with
// "a"; at_end then says there is more, but the read finds only a line end and raises 62.
const FieldCase field_cases[] = {
    {"a waypoint line",
     "\"Tokyo, Tower\",N3539123,E13945123,0,a,b,c,d\r\n",
     {"T:Tokyo, Tower", "T:N3539123", "T:E13945123", "N:0", "T:a", "T:b", "T:c", "T:d", "end"}},
    {"blanks before items are skipped, inner and trailing ones kept",
     "  abc,   d e  ,f\r\n",
     {"T:abc", "T:d e  ", "T:f", "end"}},
    {"text after the closing quote is dropped", "\"ab\"cd,e\r\n", {"T:ab", "T:e", "end"}},
    {"a waypoint split over lines", "a,\r\nb\r\nc", {"T:a", "T:b", "T:c", "end"}},
    {"a comma at the start of a line gives an empty item", "a\r\n,c", {"T:a", "T:", "T:c", "end"}},
    {"lone LF separates items", "a\nb\n", {"T:a", "T:b", "end"}},
    {"empty item between commas", "a,,b", {"T:a", "T:", "T:b", "end"}},
    {"numbers end at a blank", "12 34,-5 ,x\r\n", {"N:12", "N:34", "N:-5", "T:x", "end"}},
    {"numbers round halves to even", "12.5,13.5,-0.4", {"N:12", "N:14", "N:0"}},
    {"16-bit range", "32767,-32768,32768,x", {"N:32767", "N:-32768", "#:6", "T:x"}},
    {"huge numbers overflow", "1E9,", {"#:6"}},
    {"non-numeric text reads as 0", "abc,12abc\r\n", {"N:0", "N:12", "end"}},
    {"end of file inside a waypoint", "a,b\r\n", {"T:a", "T:b", "end", "E:62", "#:62"}},
    {"an empty line after the last item", "a\r\n\r\n", {"T:a", "more", "E:62"}},
    {"a quote that never closes runs to the end", "\"abc,d\r\nef", {"T:abc,d\r\nef", "end", "E:62"}},
    {"quoted item then line end", "\"x\"\r\ny", {"T:x", "T:y", "end"}},
    {"last item without line end", "a,b", {"T:a", "T:b", "end"}},
};

TEST_F(ChannelsFile, FieldRules) {
    for (const FieldCase& c : field_cases) {
        open_input(c.bytes);
        for (const std::string& step : c.steps) {
            // "T:" alone has nothing after the colon and expects an empty item.
            std::string arg = step.size() > 2 ? step.substr(2) : "";
            // The two words are compared whole before the letters are looked at. Otherwise they
            // would reach the last branch, which reads an item.
            if (step == "end" || step == "more") {
                EXPECT_EQ(gv::at_end(con, 4), step == "end") << c.what << ": " << step;
            } else if (step[0] == 'T') {
                EXPECT_EQ(gv::read_field_text(con, 4), arg) << c.what;
            } else if (step[0] == 'N') {
                EXPECT_EQ(gv::read_field_number(con, 4), std::stoi(arg)) << c.what;
            } else if (step[0] == 'E') {
                EXPECT_EQ(code_of([&] { gv::read_field_text(con, 4); }), std::stoi(arg)) << c.what;
            } else {
                EXPECT_EQ(code_of([&] { gv::read_field_number(con, 4); }), std::stoi(arg)) << c.what;
            }
        }
        gv::close_channel(con, 4);
    }
}

TEST_F(ChannelsFile, OverlongItemsKeep255Characters) {
    std::string x300(300, 'x');
    // Each 300-character item is consumed up to its separator although only 255 characters are
    // kept, or the next read would start inside it. The same holds for the number that overflows:
    // "z" still follows.
    open_input(x300 + ",\"" + x300 + "\",y," + std::string(300, '7') + ",z\r\n");
    EXPECT_EQ(gv::read_field_text(con, 4), std::string(255, 'x'));
    EXPECT_EQ(gv::read_field_text(con, 4), std::string(255, 'x'));
    EXPECT_EQ(gv::read_field_text(con, 4), "y");
    EXPECT_EQ(code_of([&] { gv::read_field_number(con, 4); }), gv::err_overflow);
    EXPECT_EQ(gv::read_field_text(con, 4), "z");
    EXPECT_TRUE(gv::at_end(con, 4));
}

// What is no plain file is refused with a message that says what it is, for reading and for
// writing; a file to write is never reached through a symbolic link.
TEST_F(ChannelsFile, WhatIsNoFileIsRefusedAndSaid) {
    std::filesystem::create_directory(dir.file("sub"));
    // Opening a FIFO for reading normally waits until a writer comes, so the refusal has to come
    // without such a wait or the test would hang.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    put_file(dir.file("real"), "earlier\r\n");
    ASSERT_EQ(symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    struct Case {
        std::string name;
        OpenMode mode;
        const char* says;
    } cases[] = {
        {dir.file("fifo"), OpenMode::input, "is a FIFO (named pipe), not a file"},
        {dir.file("fifo"), OpenMode::append, "is a FIFO (named pipe), not a file"},
        {"/dev/zero", OpenMode::input, "is a device, not a file"},
        {"/dev/null", OpenMode::append, "is a device, not a file"},
        {dir.file("sub"), OpenMode::input, "is a directory, not a file"},
        {dir.file("link"), OpenMode::append, "is a symbolic link, which is not followed"},
        {dir.file("link"), OpenMode::output, "is a symbolic link, which is not followed"},
    };
    for (const Case& c : cases) {
        try {
            gv::open_file(con, c.name, c.mode, 2);
            ADD_FAILURE() << c.name << " opened";
            // Frees channel 2, so that one case opening by mistake does not make the later ones
            // fail as well.
            gv::close_all(con);
        } catch (const gv::ConsoleError& e) {
            // The code is the same for all of these; only the message tells them apart.
            EXPECT_EQ(e.code, gv::err_path_access) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Had the output case gone through the link, the real file would now be empty.
    EXPECT_EQ(file_bytes(dir.file("real")), "earlier\r\n");
    // A link is fine for a file that is only read.
    gv::open_file(con, dir.file("link"), OpenMode::input, 1);
    EXPECT_EQ(gv::read_channel_line(con, 1), "earlier");
}

// A write the disk takes only in part (here a file-size limit, as ulimit -f sets) is cut back:
// the file ends with what it held before, never with part of a line, and never shorter.
TEST_F(ChannelsFile, AShortWriteIsCutBackToTheLengthBefore) {
    put_file(dir.file("log"), "an earlier run\r\n");
    gv::open_file(con, dir.file("log"), OpenMode::append, 2);
    gv::write_line_to(con, 2, "SONY73 first");
    // 16 bytes of the earlier run and 14 of the first line make 30. Writes are flushed at once, so
    // the size on disk is already right with the channel open.
    const size_t before = file_bytes(dir.file("log")).size();
    {
        // Ten more bytes fit. "short" with its CR LF is 7 bytes, so it goes in only if both failed
        // writes were cut back to 30.
        gvtest::FileSizeLimit limit(before + 10);
        EXPECT_EQ(code_of([&] { gv::write_line_to(con, 2, "SONY73 second, too long for the limit"); }), gv::err_disk_full);
        EXPECT_EQ(code_of([&] { gv::write_to(con, 2, std::string(100, 'x')); }), gv::err_disk_full);
        gv::write_line_to(con, 2, "short");  // what fits still goes
    }
    gv::close_all(con);
    EXPECT_EQ(file_bytes(dir.file("log")), "an earlier run\r\nSONY73 first\r\nshort\r\n");
}

TEST_F(ChannelsFile, CloseAllClosesEveryChannel) {
    gv::open_file(con, dir.file("a"), OpenMode::output, 2);
    gv::open_file(con, dir.file("b"), OpenMode::output, 3);
    gv::write_to(con, 3, "b");
    put_file(dir.file("c"), "c");
    gv::open_file(con, dir.file("c"), OpenMode::input, 4);
    gv::close_all(con);
    for (int n = 1; n <= gv::max_channel; ++n) EXPECT_FALSE(gv::channel_open(con, n));
    EXPECT_EQ(file_bytes(dir.file("b")), "b");
    gv::open_file(con, dir.file("c"), OpenMode::input, 4);  // the channel can be used again
    EXPECT_EQ(gv::read_channel_line(con, 4), "c");
}

TEST(ChannelsEnvironment, ValueOrEmpty) {
    setenv("GV_CHANNELS_TEST", "C:\\GPS\\", 1);
    // Backslashes come back unchanged. An unset variable and an empty name both give "" and raise
    // nothing.
    EXPECT_EQ(gv::environment("GV_CHANNELS_TEST"), "C:\\GPS\\");
    unsetenv("GV_CHANNELS_TEST");
    EXPECT_EQ(gv::environment("GV_CHANNELS_TEST"), "");
    EXPECT_EQ(gv::environment(""), "");
}

// list_files is given no folder and lists the current one, which belongs to the whole process. The
// fixture moves into its own folder and has to move back, or later tests would run in a folder
// that is gone.
class ChannelsListFiles : public ::testing::Test {
protected:
    TempDir dir;
    Console con;
    // Set before the constructor body changes the folder, so it holds the place to return to. The
    // destructor body goes back there before dir removes its folder.
    std::filesystem::path old = std::filesystem::current_path();
    ChannelsListFiles() { std::filesystem::current_path(dir.path); }
    ~ChannelsListFiles() override { std::filesystem::current_path(old); }
    std::string row(int r) { return gv::row_text(con.screen, r); }
    // row_text gives the full 80 columns, so the expected text is filled up with blanks. The
    // subtraction is unsigned: s must not be longer than 80 characters.
    static std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
};

TEST_F(ChannelsListFiles, NamesInColumnsOfSixteen) {
    // Capitals sort before small letters, so B.LOG comes ahead of a.txt. Five columns of 16 fill a
    // row of 80, which puts the sixth name on row 2. A folder is listed with a slash after its
    // name.
    for (const char* name : {"B.LOG", "a.txt", "c.LOG", "d", "e", "f"}) put_file(name, "");
    std::filesystem::create_directory("sub");
    gv::list_files(con, "");
    EXPECT_EQ(row(1), padded("B.LOG           a.txt           c.LOG           d               e"));
    EXPECT_EQ(row(2), padded("f               sub/"));
    EXPECT_EQ(gv::cursor_row(con.screen), 3);
    EXPECT_EQ(gv::cursor_col(con.screen), 1);
}

TEST_F(ChannelsListFiles, PatternAndLongNames) {
    for (const char* name : {"B.LOG", "a.txt", "c.log"}) put_file(name, "");
    put_file(std::string(20, 'L') + ".log", "");
    put_file(std::string(100, 'M') + ".log", "");
    // The pattern ignores case, since c.log matches "*.LOG". B.LOG and the 24-character name take
    // 16 + 32 columns; the 104-character name does not fit in the 32 left and starts a new row.
    gv::list_files(con, "*.LOG");
    // Sorted: B.LOG, LLL...log (two columns), MMM... (a row of its own, cut to 79), c.log
    EXPECT_EQ(row(1), padded("B.LOG           " + std::string(20, 'L') + ".log"));
    EXPECT_EQ(row(2), padded(std::string(79, 'M')));
    EXPECT_EQ(row(3), padded("c.log"));
    EXPECT_EQ(gv::cursor_row(con.screen), 4);
}

TEST_F(ChannelsListFiles, ManyFilesScrollWithoutHarm) {
    // Counting from 1000 keeps every number at four digits, so the sorted order is also the
    // numeric one.
    for (int i = 0; i < 400; ++i) put_file("f" + std::to_string(1000 + i), "");
    gv::list_files(con, "");
    // 80 rows of names scrolled through 25; the last row written holds the last five.
    EXPECT_EQ(row(24), padded("f1395           f1396           f1397           f1398           f1399"));
    EXPECT_EQ(gv::cursor_row(con.screen), 25);
}

}  // namespace
