// Port paths: each kind, its defaults, and the texts that name nothing usable with the reason
// each is refused for, in the parser, at a port's opening and on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/console.h"
#include "machine/port_path.h"
#include "host/serial_speed.h"
#include "support/run_gpsview.h"

namespace gv {
namespace {

struct Good {
    const char* text;
    PortPath::Kind kind;
    const char* path;
    int baud;
    const char* host;
    int port;
    const char* shown;
};

TEST(PortPath, ReadsEveryKind) {
    const Good cases[] = {
        {"/dev/ttyUSB0", PortPath::device, "/dev/ttyUSB0", 0, "", 0, "/dev/ttyUSB0"},
        {"/dev/ttyUSB0,4800", PortPath::device, "/dev/ttyUSB0", 4800, "", 0, "/dev/ttyUSB0,4800"},
        {"none", PortPath::none, "", 0, "", 0, "none"},
        {"tcp://10.0.0.2:10110", PortPath::tcp, "", 0, "10.0.0.2", 10110, "tcp://10.0.0.2:10110"},
        {"tcp://[::1]:5000", PortPath::tcp, "", 0, "::1", 5000, "tcp://[::1]:5000"},
        {"gpsd://", PortPath::gpsd, "", 0, "localhost", 2947, "gpsd://localhost:2947"},
        {"gpsd://127.0.0.1", PortPath::gpsd, "", 0, "127.0.0.1", 2947, nullptr},
        {"gpsd://:3000", PortPath::gpsd, "", 0, "localhost", 3000, nullptr},
        {"kiss://localhost:8001", PortPath::kiss_tcp, "", 0, "localhost", 8001, nullptr},
        {"kiss://", PortPath::kiss_tcp, "", 0, "localhost", 8001, nullptr},
        {"kiss:/dev/pts/3", PortPath::kiss_serial, "/dev/pts/3", 0, "", 0, "kiss:/dev/pts/3"},
        {"kiss:/tmp/kisstnc,9600", PortPath::kiss_serial, "/tmp/kisstnc", 9600, "", 0, nullptr},
        {"gpsd://[fe80::1]", PortPath::gpsd, "", 0, "fe80::1", 2947, "gpsd://[fe80::1]:2947"},
        {"kiss://[::1]:8002", PortPath::kiss_tcp, "", 0, "::1", 8002, "kiss://[::1]:8002"},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.text);
        PortPath p;
        std::string why;
        ASSERT_TRUE(parse_port_path(c.text, p, why)) << why;
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.path, c.path);
        EXPECT_EQ(p.baud, c.baud);
        EXPECT_EQ(p.host, c.host);
        EXPECT_EQ(p.port, c.port);
        if (c.shown) {
            EXPECT_EQ(port_path_text(p), c.shown);
        }
    }
}

// Each refusal says what it refused and why, so that a user knows what to write instead.
const struct Refused {
    const char* text;
    const char* why;
} refused[] = {
    {"", "an empty path names no device"},
    {"/dev/ttyUSB0,4801", "/dev/ttyUSB0,4801: bad speed 4801 (a serial speed such as 4800, 9600 or 115200)"},
    {"/dev/ttyUSB0,fast", "/dev/ttyUSB0,fast: bad speed fast (a serial speed such as 4800, 9600 or 115200)"},
    {"/dev/null,0", "/dev/null,0: bad speed 0 (a serial speed such as 4800, 9600 or 115200)"},
    {"/dev/ttyUSB0,", "/dev/ttyUSB0,: no speed after ','"},
    {",9600", ",9600: no device path"},
    {"tcp://", "tcp://: no port (write HOST:PORT)"},
    {"tcp://host", "tcp://host: no port (write HOST:PORT)"},
    {"tcp://[::1]", "tcp://[::1]: no port (write HOST:PORT)"},
    {"tcp://host:", "tcp://host:: no port after ':'"},
    {"tcp://[::1]:", "tcp://[::1]:: no port after ':'"},
    {"tcp://:0", "tcp://:0: bad port \"0\" (1 to 65535)"},
    {"tcp://host:65536", "tcp://host:65536: bad port \"65536\" (1 to 65535)"},
    {"tcp://host:x1", "tcp://host:x1: bad port \"x1\" (1 to 65535)"},
    {"tcp://[::1]:99999", "tcp://[::1]:99999: bad port \"99999\" (1 to 65535)"},
    {"kiss://localhost:70000", "kiss://localhost:70000: bad port \"70000\" (1 to 65535)"},
    {"gpsd://[::1", "gpsd://[::1: missing ]"},
    {"gpsd://[::1]2947", "gpsd://[::1]2947: text after ] (write [ADDRESS]:PORT)"},
    // Without brackets an IPv6 address would be cut at its last ':' ("::1" as host ":" and
    // port 1), and so would a host with a second ':'.
    {"tcp://::1", "tcp://::1: more than one ':' (write an IPv6 address as [ADDRESS]:PORT)"},
    {"gpsd://fe80::1", "gpsd://fe80::1: more than one ':' (write an IPv6 address as [ADDRESS]:PORT)"},
    {"tcp://host:1:2", "tcp://host:1:2: more than one ':' (write an IPv6 address as [ADDRESS]:PORT)"},
    {"kiss://a b:8001", "kiss://a b:8001: bad host \"a b\""},
    {"udp://host:1", "udp://host:1: unknown kind of port (tcp://, gpsd://, kiss://, kiss:, none or a device)"},
    {"kiss:", "kiss:: no device path"},
    {"kiss:,9600", "kiss:,9600: no device path"},
    {"kiss:/dev/pts/3,0", "kiss:/dev/pts/3,0: bad speed 0 (a serial speed such as 4800, 9600 or 115200)"},
};

TEST(PortPath, RefusesWhatNamesNothingAndSaysWhy) {
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.text);
        PortPath p;
        std::string why;
        EXPECT_FALSE(parse_port_path(c.text, p, why));
        EXPECT_EQ(why, c.why);
    }
}

// A path only a port's opening looks at (a program that sets its options itself) is refused
// there with the same reason, not opened as a file name that fails with "No such file".
TEST(PortPath, AnOpeningRefusesWithTheParsersReason) {
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.text);
        Console con;
        con.options.com1 = c.text;
        try {
            open_serial(con, "COM1:9600,N,8,1,ASC,CD0,CS0,DS0,OP0", 1);
            ADD_FAILURE() << "opened";
        } catch (const ConsoleError& e) {
            EXPECT_EQ(e.code, err_bad_file_name);
            EXPECT_EQ(std::string(e.what()), std::string("Bad file name: ") + c.why);
        }
        close_all(con);
    }
    // A path of a kind that carries no receiver's records is no device either.
    Console con;
    con.options.com1 = "kiss://localhost:8001";
    try {
        open_serial(con, "COM1:9600,N,8,1,ASC,CD0,CS0,DS0,OP0", 1);
        ADD_FAILURE() << "opened";
    } catch (const ConsoleError& e) {
        EXPECT_EQ(std::string(e.what()), "Device Unavailable: kiss://localhost:8001 is no serial device");
    }
}

// From the command line a path that does not parse is a bad option: said at once, before the
// first prompt, with status 2.
TEST(PortPath, TheProgramRefusesABadPathBeforeItsFirstPrompt) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--com1", "tcp://"}, "gpsview: --com1 tcp://: no port (write HOST:PORT) (try --help)\n"},
        {{"--com2", "/dev/null,0"},
         "gpsview: --com2 /dev/null,0: bad speed 0 (a serial speed such as 4800, 9600 or 115200) (try --help)\n"},
        {{"--com1", "tcp://::1"},
         "gpsview: --com1 tcp://::1: more than one ':' (write an IPv6 address as [ADDRESS]:PORT) (try --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::string dir = gvtest::make_temp_dir("port-path");
        gvtest::write_file(dir + "/script", "wait prompt\nsnap mode\nline 1\nwait prompt\nkey F10\n");
        std::vector<std::string> args = {"--headless", "--script", "script", "--snap-dir", "."};
        args.insert(args.end(), c.args.begin(), c.args.end());
        gvtest::RunResult r = gvtest::run_gpsview(args, dir, 30);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(gvtest::read_file(dir + "/mode.txt").empty()) << "a prompt came first";
        gvtest::remove_tree(dir);
    }
}

// Every speed a path may carry is one a port can be set to: a speed without its code would set
// the line to B0, which hangs it up.
TEST(PortPath, EverySpeedAPathTakesHasItsCode) {
    for (long baud : {50L, 4800L, 115200L, 230400L, 460800L, 921600L, 4000000L}) {
        SCOPED_TRACE(baud);
        EXPECT_TRUE(is_serial_speed(baud));
        EXPECT_NE(serial_speed_code(baud), static_cast<speed_t>(B0));
    }
    for (long baud : {0L, 4801L, 5000000L}) EXPECT_FALSE(is_serial_speed(baud));
}

}  // namespace
}  // namespace gv
