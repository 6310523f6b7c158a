// An NMEA receiver on the receiver port, end to end: on a pseudo-terminal at a given speed
// with the raw sentences kept, on a pseudo-terminal whose speed must be found, and over TCP
// with the connection dropping in the middle.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "receiver/nmea_in.h"
#include "serial/rig.h"
#include "support/run_gpsview.h"

namespace gv {
namespace {

using serialtest::wait_until;

const std::string fixture = std::string(GPSVIEW_SOURCE_DIR) + "/tests/receiver/drive.nmea";

std::vector<std::string> sentences() {
    std::vector<std::string> out;
    for (const std::string& l : serialtest::lines_of(gvtest::read_file(fixture)))
        if (!l.empty() && l[0] == '$') out.push_back(l);
    return out;
}

// The records the converter makes of the sentences, from the first valid fix on: what the log
// of the program must hold.
std::string expected_log(const std::vector<std::string>& lines) {
    NmeaState s;
    std::string log, r;
    bool started = false;
    auto take = [&](const std::string& rec) {
        started = started || rec[19] == 'N';
        if (started) log += rec + "\r\n";
    };
    for (const std::string& l : lines)
        if (nmea_take_line(s, l, r)) take(r);
    if (nmea_flush(s, r)) take(r);
    return log;
}

std::string joined(const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string out;
    for (size_t k = from; k < to && k < lines.size(); ++k) out += lines[k] + "\r\n";
    return out;
}

void write_all(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int speed_of(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return -1;
    switch (cfgetospeed(&t)) {
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

TEST(NmeaPort, AReceiverAtItsSpeedAndItsRawSentencesBesideTheLog) {
    serialtest::Rig rig;
    serialtest::IdlePty com1, com2;
    com1.open(rig.path("com1"));
    com2.open(rig.path("com2"));
    std::vector<std::string> lines = sentences();
    rig.launch(serialtest::serial_start() + "wait records 12\nsnap shown\nkey F10\n", {},
               {"--com1", rig.path("com1") + ",4800", "--nmea-log"});
    ASSERT_TRUE(wait_until([&] { return speed_of(com1.master) == 4800; }, 20)) << "the port at the speed given";
    write_all(com1.master, joined(lines, 0, lines.size()));
    EXPECT_EQ(rig.finish(60), 0) << rig.program_err;
    EXPECT_EQ(rig.log(), expected_log(lines));
    EXPECT_EQ(serialtest::slurp(rig.path(rig.log_name + ".nmea")), joined(lines, 0, lines.size()));
    // The screen of an NMEA receiver is the screen of any receiver: the last fix is shown.
    serialtest::Snap s = rig.snap("shown");
    EXPECT_EQ(serialtest::cells(s, 2, 1, 38), "DATE..TIME=25/ 5/10 (SAT) 07:37:45 UTC");
    EXPECT_EQ(serialtest::cells(s, 3, 1, 34), "Position=N51:23:14.6  E  0:43:54.3");
}

TEST(NmeaPort, WithoutASpeedTheSpeedIsFoundAndSaidOnRow24) {
    serialtest::Rig rig;
    serialtest::IdlePty com1, com2;
    com1.open(rig.path("com1"));
    com2.open(rig.path("com2"));
    std::vector<std::string> lines = sentences();
    // The search's times on the virtual clock: 3 s at the port's 9600 bit/s, then 2.5 s at 4800
    // and at 9600 bring it to 19200; the real waits let the program open the port after the
    // ellipsoid's answer and look at each step. The beacon-interval prompt comes with the first
    // record, once the speed is found.
    const std::string start = "wait prompt\nline 1\nwait prompt\nkey F3\nwait prompt\nline\n";
    const std::string search =
        "wait seconds 0.5\nadvance 3\nwait seconds 0.5\nadvance 2.5\nwait seconds 0.5\nadvance 2.5\n";
    rig.launch(start + search + "wait prompt\nline 30\nwait records 3\nsnap shown\nkey F10\n", {},
               {"--com1", rig.path("com1")});
    // The receiver talks at 19200 bit/s: at every other speed the program hears only noise.
    bool found = wait_until([&] {
        if (speed_of(com1.master) == 19200) return true;
        write_all(com1.master, "\x7f\x12 ~x\xff\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return false;
    }, 30);
    ASSERT_TRUE(found) << "speed now " << speed_of(com1.master);
    write_all(com1.master, joined(lines, 0, 30));
    EXPECT_EQ(rig.finish(60), 0) << rig.program_err;
    EXPECT_EQ(serialtest::cells(rig.snap("shown"), 24, 9, 30), "Receiver found at 19200 bit/s ");
}

// A TCP server of the test's own: one connection at a time.
struct Server {
    int listener = -1, port = 0;
    Server() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 4);
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Server() { close(listener); }
    int accept_within(double seconds) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return -1;
        return accept(listener, nullptr, nullptr);
    }
};

std::string received_within(int fd, int ms) {
    std::string got;
    char buf[512];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

TEST(NmeaPort, OverTcpTheConnectionComesBackAndNothingIsSent) {
    serialtest::Rig rig;
    serialtest::IdlePty com2;
    com2.open(rig.path("com2"));
    Server server;
    std::vector<std::string> lines = sentences();
    // The retry a second after the drop, on the virtual clock: moved on once the program has
    // had a moment to see the drop that follows the sixth record.
    rig.launch(serialtest::serial_start() + "wait records 6\nwait seconds 0.5\nadvance 1\nwait records 12\nkey F10\n", {},
               {"--com1", "tcp://127.0.0.1:" + std::to_string(server.port)});
    int first = server.accept_within(20);
    ASSERT_GE(first, 0);
    write_all(first, joined(lines, 0, 36));  // six cycles
    shutdown(first, SHUT_WR);  // the phone app goes away; what the program sent stays readable
    int second = server.accept_within(20);
    ASSERT_GE(second, 0) << "the program connects again";
    write_all(second, joined(lines, 36, lines.size()));
    EXPECT_EQ(rig.finish(60), 0) << rig.program_err;
    // The program sends nothing, not even the receiver command.
    EXPECT_EQ(received_within(first, 100), "");
    EXPECT_EQ(received_within(second, 100), "");
    close(first);
    close(second);
    EXPECT_EQ(rig.log(), expected_log(lines));
}

}  // namespace
}  // namespace gv
