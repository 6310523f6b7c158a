// Streams without waiting: O_NONBLOCK everywhere, poll with a time-out of 0.
#include "machine/stream.h"

#include "host/serial_speed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gv {

int stream_open_device(const std::string& path, int baud, std::string& why) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return -1;
    }
    termios t{};
    if (isatty(fd) && tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~CRTSCTS;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (speed_t s = serial_speed_code(baud); s != B0) {
            cfsetispeed(&t, s);
            cfsetospeed(&t, s);
        }
        // A pseudo-terminal refuses some of this; what it takes is enough.
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

long stream_write_now(int fd, const char* data, size_t n, std::string& why) {
    for (;;) {
        // send() on a socket, so that a peer that has gone raises no SIGPIPE; write() on a device.
        ssize_t put = send(fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0 && errno == ENOTSOCK) put = write(fd, data, n);
        if (put >= 0) return static_cast<long>(put);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        why = std::strerror(errno);
        return -1;
    }
}

bool stream_read_now(int fd, std::string& got, size_t limit, std::string& why) {
    char buf[4096];
    size_t total = 0;
    while (total < limit) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return true;
        if (p.revents & POLLNVAL) {
            why = "closed";
            return false;
        }
        if (!(p.revents & POLLIN)) {
            why = p.revents & POLLHUP ? "hung up" : "failed";
            return false;
        }
        size_t want = sizeof buf < limit - total ? sizeof buf : limit - total;
        ssize_t n = read(fd, buf, want);
        if (n > 0) {
            got.append(buf, static_cast<size_t>(n));
            total += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        why = n == 0 ? "closed by the other end" : std::strerror(errno);
        return false;
    }
    return true;
}

void stream_limit_send_buffer(int fd, int bytes) { setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes); }

void stream_close(int fd) {
    if (fd >= 0) close(fd);
}

}  // namespace gv
