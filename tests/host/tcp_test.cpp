// TCP connections: one to a listener on the loopback, one to a port where nobody listens,
// and a name that cannot be resolved.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "machine/tcp.h"

namespace gv {
namespace {

// A listening socket on 127.0.0.1 with a port of the system's choosing.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 4);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
};

TEST(Tcp, ConnectsToAListenerAndFailsWhereNobodyListens) {
    std::string why;
    int port;
    {
        Listener l;
        port = l.port;
        int fd = tcp_start_connect("127.0.0.1", l.port, why);
        ASSERT_GE(fd, 0) << why;
        EXPECT_EQ(tcp_wait_connected(fd, 2000, why), 1) << why;
        int peer = accept(l.fd, nullptr, nullptr);
        EXPECT_GE(peer, 0);
        EXPECT_EQ(write(fd, "x", 1), 1);
        char c = 0;
        EXPECT_EQ(read(peer, &c, 1), 1);
        EXPECT_EQ(c, 'x');
        close(peer);
        close(fd);
    }
    // The listener is gone: the same port now refuses.
    int fd = tcp_start_connect("127.0.0.1", port, why);
    if (fd >= 0) {
        EXPECT_EQ(tcp_wait_connected(fd, 2000, why), -1);
        EXPECT_FALSE(why.empty());
        close(fd);
    }
}

TEST(Tcp, AnUnresolvableNameSaysWhy) {
    std::string why;
    EXPECT_EQ(tcp_start_connect("no-such-host.invalid", 1, why), -1);
    EXPECT_NE(why.find("no-such-host.invalid"), std::string::npos);
}

}  // namespace
}  // namespace gv
