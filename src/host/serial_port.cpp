// The receiver's and the link's device through POSIX termios. A pseudo-terminal is a serial
// port as well, so every setting a pseudo-terminal cannot take is tried and its failure ignored.
//
// A hang-up (the device unplugged, the other end of a pseudo-terminal closed) shows in poll
// as POLLHUP: with VMIN 1 and O_NONBLOCK no data reads as EAGAIN, so a read of 0 is a hang-up
// too, told apart from an empty line by poll, not by the read.
#include "host/serial_port.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/serial_speed.h"
#include "machine/channels.h"
#include "machine/stream.h"

namespace gv {

namespace {

using steady = std::chrono::steady_clock;

long long ms_since(steady::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count();
}

int wait_ms_of(const SerialSettings& s) { return s.op_ms >= 0 ? s.op_ms : 10 * std::max(s.cd_ms, s.ds_ms); }

// Pseudo-terminal slaves have the majors 136 to 143.
bool literal_pty(const std::string& path, int fd) {
    struct stat ls, st;
    if (lstat(path.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode)) return false;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

class SerialPort : public Port {
public:
    SerialPort(const std::string& name, int fd, bool reopenable)
        : Port(PortData::channel, name), fd_(fd), reopenable_(reopenable) {}
    ~SerialPort() override { close_held_device(fd_); }

    bool read_now(std::string& got, size_t limit, std::string& why) override {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return true;
        if (p.revents & POLLIN) {
            char buf[4096];
            for (size_t total = 0; total < limit;) {
                ssize_t n = read(fd_, buf, sizeof buf);
                if (n > 0) {
                    got.append(buf, static_cast<size_t>(n));
                    total += static_cast<size_t>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (n == 0 && !(p.revents & (POLLHUP | POLLERR))) break;
                why = "hang-up";  // EIO, or the end a hang-up reads as
                return false;
            }
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            why = "hang-up";
            return false;
        }
        return true;
    }

    long write_now(const char* bytes, size_t n, std::string& why) override {
        for (;;) {
            ssize_t put = write(fd_, bytes, n);
            if (put >= 0) return static_cast<long>(put);
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            why = std::strerror(errno);
            return -1;
        }
    }

    size_t queued() const override {
        int q = 0;
        return ioctl(fd_, TIOCOUTQ, &q) == 0 && q > 0 ? static_cast<size_t>(q) : 0;
    }
    int wait_fd() const override { return fd_; }

    // Raw bytes at the asked speed and frame. A pseudo-terminal takes most of this and ignores
    // the speed; what a device refuses is left as it was.
    void configure(const SerialSettings& s) override {
        termios t{};
        if (tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            t.c_cflag |= CREAD;
            // CD0: the carrier-detect line is not watched.
            if (s.cd_ms == 0) t.c_cflag |= CLOCAL; else t.c_cflag &= ~CLOCAL;
            t.c_cflag &= ~CSIZE;
            t.c_cflag |= s.data_bits == 5 ? CS5 : s.data_bits == 6 ? CS6 : s.data_bits == 7 ? CS7 : CS8;
            t.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
            if (s.parity != 'N') t.c_cflag |= PARENB;
            if (s.parity == 'O' || s.parity == 'M') t.c_cflag |= PARODD;
            if (s.parity == 'M' || s.parity == 'S') t.c_cflag |= CMSPAR;
            if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
            // The clear-to-send line is obeyed where a wait for it is asked; the kernel's hardware
            // flow control then also drives the request-to-send line.
            if (s.cs_ms > 0 && s.rts) t.c_cflag |= CRTSCTS;
            // VMIN 1 with O_NONBLOCK: no data reads as EAGAIN, so a read of 0 is a hang-up.
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            speed_t code = serial_speed_code(s.speed);
            cfsetispeed(&t, code);
            cfsetospeed(&t, code);
            tcsetattr(fd_, TCSANOW, &t);
        }
        int dtr = TIOCM_DTR, rts = TIOCM_RTS;
        ioctl(fd_, TIOCMBIS, &dtr);
        // RS: the request-to-send line stays low.
        ioctl(fd_, s.rts ? TIOCMBIS : TIOCMBIC, &rts);
    }

    // A device without modem lines (a pseudo-terminal) has nothing to wait for. The wait is
    // the device's own, in real time.
    bool lines_up(const SerialSettings& s) override {
        int need = (s.cd_ms > 0 ? TIOCM_CAR : 0) | (s.ds_ms > 0 ? TIOCM_DSR : 0);
        if (need == 0) return true;
        int limit = wait_ms_of(s) > 0 ? wait_ms_of(s) : std::max(s.cd_ms, s.ds_ms);
        auto start = steady::now();
        for (;;) {
            int lines = 0;
            if (ioctl(fd_, TIOCMGET, &lines) != 0) return true;
            if ((lines & need) == need) return true;
            if (ms_since(start) >= limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void set_speed(int baud) override {
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return;
        cfsetispeed(&t, serial_speed_code(baud));
        cfsetospeed(&t, serial_speed_code(baud));
        tcsetattr(fd_, TCSANOW, &t);
    }

    int wait_writable(int ms) override {
        for (;;) {
            pollfd p{fd_, POLLOUT, 0};
            int ready = poll(&p, 1, ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return 0;
            if (ready < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return -1;
            return 1;
        }
    }

    // A held-off line must not hold the end of the program (closing a port can otherwise wait
    // for half a minute). Only what is still queued after the wait is dropped: a
    // pseudo-terminal reports an empty queue at once, and a flush there would throw away bytes
    // its reader has not taken yet.
    void drain(int ms) override {
        auto start = steady::now();
        int queued = 0;
        while (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && ms_since(start) < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (queued > 0) tcflush(fd_, TCOFLUSH);
    }

    bool reopenable() const override { return reopenable_; }

private:
    int fd_;
    bool reopenable_;
};

}  // namespace

std::unique_ptr<Port> open_serial_device(const std::string& path, const std::string& name, std::string& why, int& error) {
    int fd = open_held_device(path, DeviceAccess::read_write);
    if (fd < 0) {
        error = errno;
        why = held_device_error(path, error);
        return nullptr;
    }
    return std::make_unique<SerialPort>(name, fd, !literal_pty(path, fd));
}

}  // namespace gv
