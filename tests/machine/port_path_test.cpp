// Port paths: each kind, its defaults, and the texts that name nothing usable.
#include <gtest/gtest.h>

#include "machine/port_path.h"
#include "host/serial_speed.h"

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

TEST(PortPath, RefusesWhatNamesNothing) {
    const char* cases[] = {
        "", "/dev/ttyUSB0,4801", "/dev/ttyUSB0,fast", "/dev/ttyUSB0,", ",9600", "tcp://host", "tcp://host:",
        "tcp://host:0", "tcp://host:65536", "tcp://host:x1", "gpsd://[::1", "udp://host:1",
        "kiss:", "kiss:,9600",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        PortPath p;
        std::string why;
        EXPECT_FALSE(parse_port_path(text, p, why));
        EXPECT_FALSE(why.empty());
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
