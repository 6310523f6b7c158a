// The bench of the delay tests: a Program on the virtual clock, with real devices around it
// (pseudo-terminals, sockets on 127.0.0.1) whose time is the test's own.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "program/program.h"

namespace delaytest {

using namespace gv;

// A listening socket on 127.0.0.1, on a port of its own or the one given.
struct Listener {
    int fd = -1, port = 0;
    explicit Listener(int at_port = 0, int backlog = 4, int rcvbuf = 0) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (rcvbuf) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(at_port));
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
        listen(fd, backlog);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
    // The next connection, waiting at most timeout_s; -1 when none came.
    int accept_one(double timeout_s = 5) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout_s * 1000)) <= 0) return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // Whether somebody connected: a connection taken and closed at once.
    bool called(double timeout_s = 0.05) {
        int c = accept_one(timeout_s);
        if (c >= 0) close(c);
        return c >= 0;
    }
};

// A port of 127.0.0.1 where nobody listens (for now).
inline int quiet_port() { return Listener().port; }

// Polls cond (without moving the virtual clock) until it holds or timeout_s of real time passed:
// for what the kernel takes a moment to tell, such as a peer that has closed.
inline bool soon(const std::function<bool()>& cond, double timeout_s = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A pseudo-terminal whose other side the program opens; the test holds the master.
struct Pty {
    int master = -1;
    std::string name;
    Pty() {
        int slave = -1;
        char buf[256];
        if (openpty(&master, &slave, buf, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        close(slave);
        name = buf;
    }
    ~Pty() { gone(); }
    void gone() {
        if (master >= 0) close(master);
        master = -1;
    }
};

struct Delays : ::testing::Test {
    Program p;
    void SetUp() override { ASSERT_TRUE(set_virtual_clock(p.con.clock, "2024-01-07T12:00:00")); }
    void pass(double seconds) { advance_clock(p.con.clock, seconds); }
    std::string title() const { return window_title(p.con); }
};

}  // namespace delaytest
