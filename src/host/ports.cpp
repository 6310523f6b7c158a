// The host's ports: serial devices and pseudo-terminals (held alone), and TCP connections; the
// receiver's channel on the network is net_channel.cpp's, the serial channel's device
// serial_port.cpp's.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/net_channel.h"
#include "host/serial_port.h"
#include "host/serial_speed.h"
#include "machine/console.h"
#include "machine/port.h"
#include "machine/stream.h"
#include "machine/tcp.h"

namespace gv {

namespace {

// A KISS TNC's socket gets a small kernel send buffer: a peer that takes nothing shows soon,
// rather than after megabytes of beacons have piled up unsent.
constexpr int kiss_send_buffer_bytes = 4096;

class DevicePort : public Port {
public:
    DevicePort(PortData d, const std::string& n, int fd) : Port(d, n), fd_(fd) {}
    ~DevicePort() override { close_held_device(fd_); }
    bool read_now(std::string& got, size_t limit, std::string& why) override {
        return stream_read_now(fd_, got, limit, why);
    }
    long write_now(const char* bytes, size_t n, std::string& why) override {
        return stream_write_now(fd_, bytes, n, why);
    }
    size_t queued() const override {
        int q = 0;
        return ioctl(fd_, TIOCOUTQ, &q) == 0 && q > 0 ? static_cast<size_t>(q) : 0;
    }
    int wait_fd() const override { return fd_; }

private:
    int fd_;
};

class TcpPort : public Port {
public:
    TcpPort(PortData d, const std::string& n, int fd) : Port(d, n), fd_(fd) {}
    ~TcpPort() override { stream_close(fd_); }
    int ready(std::string& why) override {
        if (connected_) return 1;
        int state = tcp_connect_state(fd_, why);
        connected_ = state > 0;
        return state;
    }
    bool read_now(std::string& got, size_t limit, std::string& why) override {
        return stream_read_now(fd_, got, limit, why);
    }
    long write_now(const char* bytes, size_t n, std::string& why) override {
        return stream_write_now(fd_, bytes, n, why);
    }
    int wait_fd() const override { return fd_; }

private:
    int fd_;
    bool connected_ = false;
};


class HostDevices : public Devices {
public:
    std::unique_ptr<Port> open(const PortPath& where, PortData data, std::string& why, int& error) override {
        error = 0;
        std::string name = port_path_text(where);
        if (data == PortData::channel && where.kind == PortPath::device) return open_serial_device(where.path, where.path, why, error);
        if (where.kind == PortPath::tcp || where.kind == PortPath::kiss_tcp || where.kind == PortPath::gpsd) {
            int fd = tcp_start_connect(where.host, where.port, why);
            if (fd < 0) return nullptr;
            if (data == PortData::kiss) stream_limit_send_buffer(fd, kiss_send_buffer_bytes);
            return std::make_unique<TcpPort>(data, name, fd);
        }
        if (where.kind == PortPath::none) {
            why = "no device";
            return nullptr;
        }
        if (where.kind == PortPath::automatic) {
            why = "auto finds a receiver only";
            return nullptr;
        }
        // The NMEA port is written only; a TNC is read and written.
        int fd = stream_open_device(where.path, where.baud,
                                    data == PortData::nmea_out ? DeviceAccess::write_only : DeviceAccess::read_write, why);
        if (fd < 0) {
            error = errno;
            return nullptr;
        }
        return std::make_unique<DevicePort>(data, name, fd);
    }
};

}  // namespace

std::unique_ptr<Port> open_host_port(const PortPath& where, PortData data, std::string& why, int& error) {
    // HostDevices holds nothing: every port it opens is its caller's.
    HostDevices devices;
    return devices.open(where, data, why, error);
}

std::unique_ptr<Port> open_port(Console& con, const PortPath& where, PortData data, std::string& why, int& error) {
    error = 0;
    if (con.devices) return con.devices->open(where, data, why, error);
    if (data == PortData::channel && (where.kind == PortPath::tcp || where.kind == PortPath::gpsd))
        return open_net_receiver(con, where);
    return open_host_port(where, data, why, error);
}

bool device_present(Console& con, const std::string& path) {
    if (con.devices) return con.devices->present(path);
    // A link to a device not there yet (/dev/serial/by-id) dangles: stat follows it.
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::unique_ptr<Port> open_port(Console& con, const PortPath& where, PortData data, std::string& why) {
    int error = 0;
    return open_port(con, where, data, why, error);
}

}  // namespace gv
