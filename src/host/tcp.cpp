// TCP connections started without waiting: a non-blocking connect, then poll for its end.
#include "machine/tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gv {

// Resolves the host, which can block, then begins a non-blocking connect. The descriptor returned
// may still be connecting: tcp_connect_state or tcp_wait_connected tells how it ended, and the
// caller closes it.
int tcp_start_connect(const std::string& host, int port, std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        why = host + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    // Stands only if no address is tried; each failure below overwrites it, so the last one is
    // reported. Set on success too: why counts only with -1.
    why = host + ":" + service + ": no address to connect to";
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::string("socket: ") + std::strerror(errno);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // EINPROGRESS also ends the search, so an address that refuses later is not followed by
        // the next.
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) break;
        why = host + ":" + service + ": " + std::strerror(errno);
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

int tcp_connect_state(int fd, std::string& why) { return tcp_wait_connected(fd, 0, why); }

int tcp_wait_connected(int fd, int timeout_ms, std::string& why) {
    pollfd pfd{fd, POLLOUT, 0};
    int n;
    // A signal restarts the wait with the full timeout_ms.
    do {
        n = poll(&pfd, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        why = std::string("poll: ") + std::strerror(errno);
        return -1;
    }
    // Still connecting when the time ran out; why is left alone.
    if (n == 0) return 0;
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connect also makes the socket writable; SO_ERROR tells it from success.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
    if (err != 0) {
        why = std::strerror(err);
        return -1;
    }
    return 1;
}

}  // namespace gv
