// Streams without waiting: O_NONBLOCK everywhere, poll with a time-out of 0.
#include "machine/stream.h"

#include "host/serial_speed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gv {

int open_held_device(const std::string& path, DeviceAccess access) {
    int mode = access == DeviceAccess::write_only ? O_WRONLY : O_RDWR;
    int fd = open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!isatty(fd)) {
        close(fd);
        errno = ENOTTY;
        return -1;
    }
    // TIOCEXCL alone does not keep root out, and says nothing to a program that looks for a
    // lock: the lock is what tells a device held by another program.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        errno = e;
        return -1;
    }
    ioctl(fd, TIOCEXCL);
    return fd;
}

void close_held_device(int fd) {
    if (fd < 0) return;
    ioctl(fd, TIOCNXCL);
    close(fd);
}

std::string held_device_error(const std::string& path, int e) {
    if (e == EBUSY) return path + " is in use by another program";
    if (e == ENOTTY) return path + " is not a serial port or pseudo-terminal";
    return path + ": " + std::strerror(e);
}

int stream_open_device(const std::string& path, int baud, DeviceAccess access, std::string& why) {
    int fd = open_held_device(path, access);
    if (fd < 0) {
        why = held_device_error(path, errno);
        return -1;
    }
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~(CRTSCTS | CSTOPB);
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
    if (fd < 0) return;
    if (isatty(fd)) return close_held_device(fd);
    close(fd);
}

}  // namespace gv
