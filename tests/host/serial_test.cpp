// Serial channels: the settings texts, and the ports over real pseudo-terminal pairs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "machine/console.h"

namespace {

using gv::Console;
using namespace std::chrono_literals;

const std::string receiver_settings = ":9600,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000";
const std::string link_settings = ":2400,N,8,1,BIN,CD0,DS0,TB2048";

template <class F>
int code_of(F f) {
    try {
        f();
    } catch (const gv::ConsoleError& e) {
        return e.code;
    }
    return 0;
}

TEST(SerialSettings, TheTwoTextsOfTheProgram) {
    gv::SerialSettings r = gv::parse_serial_settings("COM1" + receiver_settings);
    EXPECT_EQ(r.port, "COM1");
    EXPECT_EQ(r.speed, 9600);
    EXPECT_EQ(r.parity, 'N');
    EXPECT_EQ(r.data_bits, 8);
    EXPECT_EQ(r.stop_bits, 1);
    EXPECT_TRUE(r.text_mode);
    EXPECT_EQ(r.cd_ms, 0);
    EXPECT_EQ(r.cs_ms, 0);
    EXPECT_EQ(r.ds_ms, 0);
    EXPECT_TRUE(r.cs_given && r.ds_given && r.cd_given);
    EXPECT_EQ(r.rb, 2048);
    EXPECT_FALSE(r.rts);
    EXPECT_EQ(r.op_ms, 10000);

    gv::SerialSettings l = gv::parse_serial_settings("COM2" + link_settings);
    EXPECT_EQ(l.port, "COM2");
    EXPECT_EQ(l.speed, 2400);
    EXPECT_FALSE(l.text_mode);
    EXPECT_EQ(l.cd_ms, 0);
    EXPECT_EQ(l.ds_ms, 0);
    EXPECT_EQ(l.cs_ms, 1000);  // left out: the clear-to-send line is obeyed for a second
    EXPECT_FALSE(l.cs_given);
    EXPECT_TRUE(l.rts);
    EXPECT_EQ(l.tb, 2048);
    EXPECT_EQ(l.op_ms, -1);  // ten times the larger of CD and DS
}

TEST(SerialSettings, OtherForms) {
    gv::SerialSettings s = gv::parse_serial_settings("com2:4800,e,7,2");
    EXPECT_EQ(s.port, "COM2");
    EXPECT_EQ(s.speed, 4800);
    EXPECT_EQ(s.parity, 'E');
    EXPECT_EQ(s.data_bits, 7);
    EXPECT_EQ(s.stop_bits, 2);

    s = gv::parse_serial_settings("COM1:9600,BIN");  // options may follow any leading value
    EXPECT_EQ(s.speed, 9600);
    EXPECT_FALSE(s.text_mode);

    s = gv::parse_serial_settings("COM1:,,,,RS");
    EXPECT_EQ(s.speed, 300);
    EXPECT_EQ(s.cs_ms, 0);  // RS without CS: no wait on clear-to-send

    s = gv::parse_serial_settings("COM1:1200,N,8,1,RS,CS500,CD,OP");
    EXPECT_EQ(s.cs_ms, 500);
    EXPECT_EQ(s.cd_ms, 0);
    EXPECT_EQ(s.op_ms, -1);
}

TEST(SerialSettings, BadTextsRaiseTheirCodes) {
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"COM3:9600", gv::err_bad_file_name},
        {"COM1", gv::err_bad_file_name},
        {"LPT1:", gv::err_bad_file_name},
        {"COM1:96O0", gv::err_bad_file_name},
        {"COM1:9600,X", gv::err_bad_file_name},
        {"COM1:9600,N,8,1,FOO", gv::err_bad_file_name},
        {"COM1:9600,N,8,1,RB", gv::err_bad_file_name},
        {"COM1:9600,N,8,1,ASC1", gv::err_bad_file_name},
        {"COM1:9600,N,8,1,,ASC", gv::err_bad_file_name},
        {"COM1:9600,N,8,1,CDx", gv::err_bad_file_name},
        {"COM1:9601", gv::err_illegal_function},
        {"COM1:99999999999999", gv::err_illegal_function},
        {"COM1:9600,N,9", gv::err_illegal_function},
        {"COM1:9600,N,4", gv::err_illegal_function},
        {"COM1:9600,N,8,3", gv::err_illegal_function},
        {"COM1:9600,N,8,1,RB0", gv::err_illegal_function},
        {"COM1:9600,N,8,1,CD70000", gv::err_illegal_function},
        {"COM1:9600,N,8,1,OP99999999999", gv::err_illegal_function},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of([&] { gv::parse_serial_settings(c.text); }), c.code) << c.text;
}

// One pseudo-terminal pair: the program opens the slave by its path, the test plays the
// device on the master.
struct Pty {
    int master = -1;
    std::string path;
    Pty() {
        int slave = -1;
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        path = name;
        close(slave);
    }
    ~Pty() { hang_up(); }
    void hang_up() {
        if (master >= 0) close(master);
        master = -1;
    }
    void send(const std::string& bytes) const {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    // What the program sent, waiting up to a second for n bytes.
    std::string received(size_t n) const {
        std::string out;
        auto until = std::chrono::steady_clock::now() + 1s;
        while (out.size() < n && std::chrono::steady_clock::now() < until) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[256];
            ssize_t got = read(master, buf, std::min(sizeof buf, n - out.size()));
            if (got > 0) out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }
};

class SerialPty : public ::testing::Test {
protected:
    Pty pty, pty2;
    Console con;
    void SetUp() override {
        ASSERT_GE(pty.master, 0) << "openpty failed";
        con.options.com1 = pty.path;
        con.options.com2 = pty2.path;
    }
    ~SerialPty() override { gv::close_all(con); }
    void open_receiver() { gv::open_serial(con, "COM1" + receiver_settings, 1); }
    // A receiver known to send records, as its first record tells the program: its Ctrl-Z
    // ends the input.
    void open_receiver_of_records() {
        open_receiver();
        con.channels.ch[1].data_kind = gv::DataKind::records;
    }
    // Bytes reach the slave a moment after the master writes them.
    int waiting_after(int expected, int channel = 1) {
        int n = 0;
        for (int i = 0; i < 200 && (n = gv::bytes_waiting(con, channel)) < expected; ++i) std::this_thread::sleep_for(5ms);
        return n;
    }
    termios settings_of(int channel) {
        termios t{};
        tcgetattr(con.channels.ch[channel].port->wait_fd(), &t);
        return t;
    }
};

TEST_F(SerialPty, OpenAppliesTheSettings) {
    open_receiver();
    ASSERT_TRUE(gv::channel_open(con, 1));
    EXPECT_EQ(con.channels.ch[1].name, pty.path);
    termios t = settings_of(1);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_iflag & (ICRNL | IXON));
    EXPECT_FALSE(t.c_oflag & OPOST);

    ASSERT_GE(pty2.master, 0);
    gv::open_serial(con, "COM2:2400,O,7,2,BIN", 10);  // COM2 is --com2
    EXPECT_EQ(con.channels.ch[10].name, pty2.path);
    t = settings_of(10);
    // A pseudo-terminal always keeps 8 bits without parity; the rest it takes.
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
    EXPECT_TRUE(t.c_cflag & PARODD);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);  // clear-to-send obeyed: no CS option and no RS

    std::vector<int> fds;
    gv::serial_fds(con, fds);
    EXPECT_EQ(fds, (std::vector<int>{con.channels.ch[1].port->wait_fd(), con.channels.ch[10].port->wait_fd()}));
}

TEST_F(SerialPty, OpenErrors) {
    con.options.com2 = "/nonexistent/ttyUSB9";
    EXPECT_EQ(code_of([&] { gv::open_serial(con, "COM2" + link_settings, 10); }), gv::err_device_unavailable);
    con.options.com2 = "/dev/null";  // not a serial device
    EXPECT_EQ(code_of([&] { gv::open_serial(con, "COM2" + link_settings, 10); }), gv::err_device_unavailable);
    EXPECT_EQ(code_of([&] { gv::open_serial(con, "COM3" + link_settings, 10); }), gv::err_bad_file_name);
    EXPECT_EQ(code_of([&] { gv::open_serial(con, "COM1" + receiver_settings, 0); }), gv::err_bad_file_number);
    EXPECT_FALSE(gv::channel_open(con, 10));
    open_receiver();
    EXPECT_EQ(code_of([&] { open_receiver(); }), gv::err_file_already_open);
}

TEST_F(SerialPty, ALineArrivingInPieces) {
    open_receiver();
    std::thread device([&] {
        for (const char* piece : {"SONY", "73 N35", "39291\r", "\n"}) {
            std::this_thread::sleep_for(30ms);
            pty.send(piece);
        }
    });
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 N3539291");
    device.join();
    // The line feed that came after the CR was taken with the line, when it came.
    pty.send("next\r\n");
    EXPECT_EQ(gv::read_channel_line(con, 1), "next");
    EXPECT_EQ(gv::bytes_waiting(con, 1), 0);
}

TEST_F(SerialPty, EveryByteIsKeptAndCounted) {
    open_receiver();
    std::string bytes("a\0\xff\n" "b\r\nrest", 11);
    pty.send(bytes);
    EXPECT_EQ(waiting_after(11), 11);
    EXPECT_EQ(gv::read_channel_line(con, 1), std::string("a\0\xff", 3));
    EXPECT_EQ(gv::read_channel_line(con, 1), "b");
    EXPECT_EQ(gv::bytes_waiting(con, 1), 4);
    EXPECT_EQ(gv::read_chars(con, 4, 1), "rest");
    EXPECT_EQ(gv::bytes_waiting(con, 1), 0);
}

// Receivers end their lines with CR LF, with LF alone or with CR alone; after a CR the next
// character is taken only when it is the LF, also when it comes later.
TEST_F(SerialPty, LineEndsAsReceiversSendThem) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
        std::string left;
    } cases[] = {
        {{"A\r\nB\r\n"}, {"A", "B"}, ""},
        {{"A\nB\n"}, {"A", "B"}, ""},
        {{"A\rB\r"}, {"A", "B"}, ""},
        {{"A\r", "\nB\r", "\n"}, {"A", "B"}, ""},     // the LF in the next piece
        {{"A\r", "B\r"}, {"A", "B"}, ""},               // after a CR a B is no line end
        {{"A\n\nB\r\r\nC\n"}, {"A", "", "B", "", "C"}, ""},  // empty lines stay lines
        {{"A\n\rB\n"}, {"A", "", "B"}, ""},            // LF CR is two line ends
        {{"A\r\nrest"}, {"A"}, "rest"},
    };
    for (const Case& c : cases) {
        open_receiver();
        std::vector<std::string> got;
        std::string line;
        for (const std::string& piece : c.pieces) {
            pty.send(piece);
            std::this_thread::sleep_for(20ms);
            while (gv::take_held_line(con, 1, line)) got.push_back(line);
        }
        EXPECT_EQ(got, c.lines) << c.pieces[0];
        gv::pump_serial(con);
        const gv::Channel& ch = con.channels.ch[1];
        EXPECT_EQ(ch.in.substr(ch.in_pos), c.left) << c.pieces[0];
        gv::close_channel(con, 1);
    }
}

TEST_F(SerialPty, PumpReadsWithoutWaiting) {
    open_receiver();
    gv::pump_serial(con);  // nothing there: returns at once
    pty.send("SONY80\r\n");
    for (int i = 0; i < 200 && con.channels.ch[1].in.size() < 8; ++i) {
        std::this_thread::sleep_for(5ms);
        gv::pump_serial(con);
    }
    EXPECT_EQ(con.channels.ch[1].in.substr(con.channels.ch[1].in_pos), "SONY80\r\n");
}

TEST_F(SerialPty, CtrlZEndsTextModeInput) {
    open_receiver_of_records();
    pty.send("Q");
    EXPECT_FALSE(gv::at_end(con, 1));  // the character stays for the next read
    pty.send("R\r\n");
    EXPECT_EQ(gv::read_channel_line(con, 1), "QR");
    std::thread device([&] {
        std::this_thread::sleep_for(30ms);
        pty.send("\x1a" "after\r\n");
    });
    EXPECT_TRUE(gv::at_end(con, 1));  // waits for the character, which is the Ctrl-Z
    device.join();
    EXPECT_TRUE(gv::at_end(con, 1));  // and stays the end
    std::string line;
    EXPECT_FALSE(gv::read_channel_line_into(con, 1, line));
}

// The Ctrl-Z of a receiver of records ends the input wherever it comes; the part of a line
// before it is no line.
TEST_F(SerialPty, CtrlZInsideALineOrForTheLineFeed) {
    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"SONY73 half\x1a" "cd\r\n", {}},
        {"SONY73 whole\r\nSONY73 half\x1a", {"SONY73 whole"}},
        {"SONY73\r\x1a", {"SONY73"}},  // a CR without its LF: the Ctrl-Z is no line feed
        {"\x1a", {}},
    };
    for (const Case& c : cases) {
        open_receiver_of_records();
        pty.send(c.bytes);
        std::vector<std::string> got;
        std::string line;
        while (!gv::at_end(con, 1)) {
            if (!gv::read_channel_line_into(con, 1, line)) break;
            got.push_back(line);
        }
        EXPECT_EQ(got, c.lines) << c.bytes;
        EXPECT_TRUE(gv::at_end(con, 1)) << c.bytes;
        gv::close_channel(con, 1);
    }
}

TEST_F(SerialPty, BinaryModeHasNoEnd) {
    con.options.com2 = pty.path;
    gv::open_serial(con, "COM2" + link_settings, 10);
    pty.send("x\x1ay\r");
    EXPECT_FALSE(gv::at_end(con, 10));
    EXPECT_EQ(gv::read_channel_line(con, 10), "x\x1ay");
    pty.send("\x1a");
    EXPECT_EQ(gv::read_chars(con, 1, 10), "\x1a");
    EXPECT_FALSE(gv::at_end(con, 10));
}

TEST_F(SerialPty, WritesEndLinesWithCarriageReturnOnly) {
    con.options.com2 = pty.path;
    gv::open_serial(con, "COM2" + link_settings, 10);
    gv::write_to(con, 10, "\x03");
    gv::write_to(con, 10, "\r\r");
    gv::write_line_to(con, 10, "CONV");
    EXPECT_EQ(pty.received(8), "\x03\r\rCONV\r");
}

TEST_F(SerialPty, AWriteNobodyTakesTimesOut) {
    open_receiver();  // CS0: no line wait, but a stuck port still fails after a second
    std::string lots(1 << 20, 'x');
    EXPECT_EQ(code_of([&] { gv::write_to(con, 1, lots); }), gv::err_device_timeout);
}

TEST_F(SerialPty, HangUpRaisesDeviceErrorAndALiteralPseudoTerminalIsNotOpenedAgain) {
    open_receiver();
    pty.send("SONY73 whole\r\nSONY73 part");
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 whole");
    pty.hang_up();
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 1); }), gv::err_device_io);
    EXPECT_TRUE(con.channels.ch[1].hung_up);
    std::vector<int> fds;
    gv::serial_fds(con, fds);
    EXPECT_TRUE(fds.empty());  // nothing to wake a wait any more
    // The retry tries the device again; it is still gone.
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 1); }), gv::err_device_io);
    EXPECT_EQ(code_of([&] { gv::write_to(con, 1, "@SKA\r\n"); }), gv::err_device_io);
    EXPECT_TRUE(gv::channel_open(con, 1));

    // The freed pseudo-terminal number comes back, for whoever asks next: a literal
    // /dev/pts/N is a stranger's now and is never opened again.
    Pty again;
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 1); }), gv::err_device_io);
    EXPECT_TRUE(con.channels.ch[1].gone);
    again.send("SONY80 stranger\r\n");
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 1); }), gv::err_device_io);
}

// A link that points to a pseudo-terminal (as socat's PTY,link= makes) is opened again by its
// path when the device behind it comes back.
TEST_F(SerialPty, ALinkToAPseudoTerminalIsOpenedAgain) {
    char dir_template[] = "/tmp/gv-serial-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    std::string link = std::string(dir_template) + "/gps";
    ASSERT_EQ(symlink(pty.path.c_str(), link.c_str()), 0);
    con.options.com1 = link;
    open_receiver();
    pty.send("SONY73 whole\r\n");
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 whole");
    pty.hang_up();
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 1); }), gv::err_device_io);
    Pty again;
    unlink(link.c_str());
    ASSERT_EQ(symlink(again.path.c_str(), link.c_str()), 0);
    std::thread device([&] {
        std::this_thread::sleep_for(50ms);
        again.send("SONY80 back\r\n");
    });
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY80 back");
    device.join();
    EXPECT_FALSE(con.channels.ch[1].hung_up);
    gv::write_to(con, 1, "@SKA\r\n");
    EXPECT_EQ(again.received(6), "@SKA\r\n");
    gv::close_all(con);
    unlink(link.c_str());
    rmdir(dir_template);
}

// One program per device: a second open of a device that is held is refused at once, naming it.
TEST_F(SerialPty, ADeviceHeldByAnotherIsRefused) {
    open_receiver();
    Console other;
    other.options.com1 = pty.path;
    try {
        gv::open_serial(other, "COM1" + receiver_settings, 1);
        ADD_FAILURE() << "the second open succeeded";
    } catch (const gv::ConsoleError& e) {
        EXPECT_EQ(e.code, gv::err_device_unavailable);
        EXPECT_NE(std::string(e.what()).find(pty.path + " is in use by another program"), std::string::npos) << e.what();
    }
    // Once it is closed, the device is free again.
    gv::close_channel(con, 1);
    gv::open_serial(other, "COM1" + receiver_settings, 1);
    gv::close_all(other);
}

TEST_F(SerialPty, OverflowDropsBytesAndIsRaisedOnce) {
    open_receiver();
    const size_t total = gv::serial_buffer_limit + 100000;
    std::atomic<bool> sent_all{false};
    std::thread device([&] {
        std::string block(64 * 1024, 'x');
        for (size_t sent = 0; sent < total; sent += block.size()) pty.send(block.substr(0, std::min(block.size(), total - sent)));
        sent_all = true;
    });
    // The program keeps reading (as at a long prompt) until the device has sent everything.
    while (!sent_all) {
        gv::pump_serial(con);
        pollfd p{con.channels.ch[1].port->wait_fd(), POLLIN, 0};
        poll(&p, 1, 10);
    }
    device.join();
    gv::pump_serial(con);
    EXPECT_EQ(static_cast<size_t>(gv::bytes_waiting(con, 1)), gv::serial_buffer_limit);
    EXPECT_EQ(code_of([&] { gv::read_chars(con, 1, 1); }), gv::err_comm_overflow);
    EXPECT_EQ(gv::read_chars(con, 1, 1), "x");
}

}  // namespace
