// The serial channel's logic through the in-memory port and the virtual clock: lines in pieces
// and with every line end, the end of input at a Ctrl-Z, a hang-up and the reopen on the
// retry, the speed search and the silence title, each without a device and without a real
// wait. The same runs through pseudo-terminals are in tests/serial and tests/host/serial_test.
#include <gtest/gtest.h>

#include <cerrno>

#include "machine/console.h"
#include "program/program.h"
#include "receiver/receiver.h"
#include "support/fake_port.h"

namespace {

const std::string receiver_settings = "COM1:9600,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000";
const std::string receiver_path = "/dev/ttyFAKE0";

int code_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const gv::ConsoleError& e) {
        return e.code;
    }
    return 0;
}

struct FakeReceiver : ::testing::Test {
    gv::Program p;
    gv::Console& con = p.con;
    fake::FakeDevices devices{con.clock};
    fake::Line& line = devices.line(receiver_path);
    void SetUp() override {
        ASSERT_TRUE(gv::set_virtual_clock(con.clock, "2024-05-01T12:00:00"));
        con.devices = &devices;
        con.options.com1 = receiver_path;
        p.setup.input_mode = 1;
        p.setup.receiver_port = "COM1";
    }
    void TearDown() override { gv::close_all(con); }
    void open_receiver(const std::string& settings = receiver_settings) { gv::open_serial(con, settings, 1); }
    double now() const { return gv::monotonic_seconds(con.clock); }
};

// Every line end, whole or cut anywhere, also between the CR and the LF of one line end.
TEST_F(FakeReceiver, LinesInPiecesAndWithEveryLineEnd) {
    const std::string bytes = "SONY73 crlf\r\nSONY73 lf\nSONY73 cr\rSONY73 cr then lf\r\n\r\nSONY73 last\r";
    const std::vector<std::string> want = {"SONY73 crlf", "SONY73 lf", "SONY73 cr", "SONY73 cr then lf", "", "SONY73 last"};
    for (size_t piece : {0, 1, 2, 3, 12, 13}) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        open_receiver();
        line.piece = piece;
        line.feed(bytes);
        std::vector<std::string> got;
        for (size_t k = 0; k < want.size(); ++k) got.push_back(gv::read_channel_line(con, 1));
        EXPECT_EQ(got, want);
        EXPECT_EQ(gv::bytes_waiting(con, 1), 0);
        gv::close_channel(con, 1);
    }
}

// A line that comes in pieces a while apart: the read waits on the virtual clock, which moves on
// by each slice of the wait, and the last byte's time is when the last piece came.
TEST_F(FakeReceiver, ALineInPiecesWaitsOnTheVirtualClock) {
    open_receiver();
    const double start = now();
    line.feed("SONY73 fi");
    line.feed_at(start + 2, "rst\r");
    line.feed_at(start + 3.5, "\nSONY73 second\r\n");
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 first");
    EXPECT_NEAR(now() - start, 2, 0.15);
    EXPECT_NEAR(con.channels.ch[1].last_byte_s - start, 2, 0.15);
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 second");  // the LF after the CR is the first line's
    EXPECT_NEAR(now() - start, 3.5, 0.15);
}

// A Ctrl-Z ends the input of a receiver of records; from an NMEA receiver it is a byte of noise.
TEST_F(FakeReceiver, ACtrlZEndsARecordReceiverOnlyWhileFromNmeaItIsNoise) {
    open_receiver();
    line.feed("SONY73 950103312000000 first\r\nSONY73 cut\x1a" "after\r\n");
    gv::read_record(p);
    EXPECT_EQ(p.rec.record_line, "SONY73 950103312000000 first");
    EXPECT_EQ(con.channels.ch[1].data_kind, gv::DataKind::records);
    std::string rest;
    EXPECT_FALSE(gv::read_channel_line_into(con, 1, rest));  // the part of a line is dropped
    EXPECT_TRUE(gv::at_end(con, 1));
    EXPECT_FALSE(gv::read_channel_line_into(con, 1, rest));  // nothing after the end
    gv::close_channel(con, 1);

    open_receiver();
    con.channels.ch[1].data_kind = gv::DataKind::nmea;
    line.feed("$GPxyz\x1a" "cd\r\n\x1a");
    EXPECT_EQ(gv::read_channel_line(con, 1), "$GPxyz\x1a" "cd");
    EXPECT_FALSE(gv::at_end(con, 1));
    EXPECT_FALSE(con.channels.ch[1].eof);
}

// The hang-up is raised once; the error recovery's retry opens the device again by its path,
// and the line it was sending when it went is dropped. A literal pseudo-terminal is not.
TEST_F(FakeReceiver, AHangUpAndTheReopenOnTheRetry) {
    open_receiver();
    ASSERT_EQ(line.opens, 1);
    line.feed("SONY73 whole\r\nSONY73 part");
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 whole");
    line.hang_up();
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 1); }), gv::err_device_io);
    EXPECT_TRUE(con.channels.ch[1].hung_up);
    EXPECT_FALSE(line.open);
    // Still unplugged: the retry fails and says why.
    try {
        gv::read_channel_line(con, 1);
        ADD_FAILURE() << "the retry opened a device that is not there";
    } catch (const gv::ConsoleError& e) {
        EXPECT_EQ(e.code, gv::err_device_io);
        EXPECT_NE(std::string(e.what()).find(receiver_path + ": No such file or directory"), std::string::npos) << e.what();
    }
    line.plug_in();
    line.feed("ry\r\nSONY73 back\r\n");
    EXPECT_EQ(gv::read_channel_line(con, 1), "ry");  // the device's own rest of the line
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 back");
    EXPECT_EQ(line.opens, 2);
    EXPECT_EQ(line.settings.speed, 9600);  // the line set again as the settings say
    gv::write_to(con, 1, "@SKA\r\n");
    EXPECT_EQ(line.written, "@SKA\r\n");
    gv::close_channel(con, 1);

    line.literal_pty = true;
    open_receiver();
    line.hang_up();
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 1); }), gv::err_device_io);
    line.plug_in();
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 1); }), gv::err_device_io);
    EXPECT_TRUE(con.channels.ch[1].gone);
    EXPECT_EQ(line.opens, 3);
}

// The unfinished line is dropped when the device comes back, not the bytes that came first; the
// read that waits on goes through the new device's bytes from their start.
TEST_F(FakeReceiver, TheLineCutByAHangUpIsDropped) {
    open_receiver();
    line.feed("SONY73 whole\r\nSONY73 cut off");
    line.hang_up();
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 whole");
    EXPECT_EQ(code_of([&] { gv::read_channel_line(con, 1); }), gv::err_device_io);
    line.plug_in();
    line.feed("SONY73 new\r\n");
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 new");
}

// A device that cannot be opened is said with its reason and the code the recovery knows.
TEST_F(FakeReceiver, OpenFailuresKeepTheirCodes) {
    struct Case {
        int error;
        int code;
    } cases[] = {
        {EBUSY, gv::err_device_unavailable},
        {EACCES, gv::err_path_access},
        {ENOENT, gv::err_device_unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        line.refuse("refused for the test", c.error);
        EXPECT_EQ(code_of([&] { open_receiver(); }), c.code);
        EXPECT_FALSE(gv::channel_open(con, 1));
    }
    line.refuse("", 0);
    open_receiver();
    EXPECT_TRUE(gv::channel_open(con, 1));
}

// A port that takes nothing: the write gives up after its CS time with a time-out, at once
// here; one that takes a few bytes at a time gets them all.
TEST_F(FakeReceiver, WritesToAPortThatTakesLittleOrNothing) {
    open_receiver(receiver_settings + ",CS500");
    line.takes = 0;
    EXPECT_EQ(code_of([&] { gv::write_to(con, 1, "@SKA\r\n"); }), gv::err_device_timeout);
    EXPECT_EQ(line.written, "");
    line.takes = 2;
    gv::write_line_to(con, 1, "@SKB");
    EXPECT_EQ(line.written, "@SKB\r");
    EXPECT_EQ(gv::write_some_to(con, 1, "abcdef", 6), 2u);
    line.hang_up();
    EXPECT_EQ(code_of([&] { gv::write_some_to(con, 1, "x", 1); }), gv::err_device_io);
}

// The receiver port without a speed listens: three seconds of noise at 9600, then each speed in
// turn, every two and a half seconds of the console's clock, until a line is legible.
TEST_F(FakeReceiver, TheSpeedSearchSetsThePortsSpeedInTurn) {
    open_receiver();
    const double start = now();
    line.feed("\x7f\xff noise\r\n");
    line.feed_at(start + 6, "\x80 more noise\r\n");
    line.feed_at(start + 8.6, "SONY73 legible\r\n");
    EXPECT_EQ(gv::read_channel_line(con, 1), "\x7f\xff noise");
    EXPECT_EQ(gv::read_channel_line(con, 1), "\x80 more noise");
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 legible");
    gv::pump_serial(con);
    EXPECT_EQ(line.speeds, (std::vector<int>{4800, 9600, 19200}));
    EXPECT_FALSE(con.channels.ch[1].autobaud);
    EXPECT_EQ(con.channels.ch[1].settings.speed, 19200);
}

// The title tells a silent receiver after five seconds of the console's clock, not before.
TEST_F(FakeReceiver, TheSilenceTitleAfterFiveSecondsWithoutAByte) {
    gv::start_live_waits(p);
    con.options.com1 = receiver_path + ",9600";  // no speed search, which has its own title
    struct Case {
        double silent_s;
        std::string title;
    } cases[] = {
        {4.8, "gpsview"},
        {5.3, "gpsview - no data from " + receiver_path + " for 5 s"},
        {12.4, "gpsview - no data from " + receiver_path + " for 12 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silent_s);
        open_receiver(receiver_settings);
        set_title_part(con, gv::TitlePart::receiver, "");
        p.live.silent_shown_s = -1;
        line.feed_at(now() + c.silent_s, "SONY73 at last\r\n");
        EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 at last");
        EXPECT_EQ(gv::window_title(con), c.title);
        gv::close_channel(con, 1);
    }
}

// Network paths land on the test's ports too; their Ctrl-Z is never an end.
TEST_F(FakeReceiver, NetworkPathsOpenThroughTheDevices) {
    con.options.com1 = "tcp://127.0.0.1:10110";
    open_receiver();
    fake::Line& net = devices.line("tcp://127.0.0.1:10110");
    EXPECT_TRUE(net.open);
    con.channels.ch[1].data_kind = gv::DataKind::records;
    net.feed("SONY73 over tcp\x1a\r\n");
    EXPECT_EQ(gv::read_channel_line(con, 1), "SONY73 over tcp\x1a");
    EXPECT_FALSE(gv::at_end(con, 1));
}

}  // namespace
