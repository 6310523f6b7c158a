// Every device a port path names, behind one interface: a serial device or pseudo-terminal, a
// TCP stream, a KISS TNC on either, the NMEA port. Nothing here waits: a port is read for what
// has arrived, written with what it takes now, and a connection still being made says so. The
// host opens the real devices; the tests put ports of their own in their place (Console::devices).
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "machine/port_path.h"

namespace gv {

struct Console;
struct SerialSettings;

// What a port carries, which decides what its bytes mean to the program (a Ctrl-Z ends only
// the old receiver's records). channel: the receiver's or the link's serial channel, whose
// settings text (SerialSettings) says how the line runs; its lines tell what it carries.
enum class PortData { records, nmea, kiss, nmea_out, channel };

class Port {
public:
    Port(PortData d, std::string n) : data(d), name(std::move(n)) {}
    virtual ~Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // 1 ready for bytes, 0 a connection still being made, -1 failed (why set).
    virtual int ready(std::string& why) {
        (void)why;
        return 1;
    }
    // Appends what has arrived to got, at most limit bytes, without waiting. False, with why
    // set, when the device has gone: hung up, closed by its peer, failed.
    virtual bool read_now(std::string& got, size_t limit, std::string& why) = 0;
    // Writes what the device takes now: the bytes taken, 0 when it takes nothing, -1 with why
    // set when it has gone.
    virtual long write_now(const char* bytes, size_t n, std::string& why) = 0;
    // Bytes written and not yet sent on the line; 0 where the device cannot tell.
    virtual size_t queued() const { return 0; }
    // What the host's wait watches for this port's bytes; -1 when there is nothing to watch.
    virtual int wait_fd() const { return -1; }

    // What a serial channel asks of its port beyond bytes. A port without a line to set (a
    // TCP stream, a test's own) takes the defaults.
    // The line as the settings text says (speed, frame, modem lines, flow control).
    virtual void configure(const SerialSettings& s) { (void)s; }
    // Waits, within the open time-out, for the carrier-detect and data-set-ready lines the
    // settings ask for; false when they do not come up.
    virtual bool lines_up(const SerialSettings& s) {
        (void)s;
        return true;
    }
    // Another speed, while the receiver's speed is looked for.
    virtual void set_speed(int baud) { (void)baud; }
    // Waits at most ms for room to write: 1 room, 0 none in time, -1 the device has gone.
    virtual int wait_writable(int ms) {
        (void)ms;
        return 0;
    }
    // Before the close: gives what is queued at most ms to go out, then drops the rest.
    virtual void drain(int ms) { (void)ms; }
    // False for a device whose path may name a stranger's device once this one has gone (a
    // literal pseudo-terminal node): it is never opened again by its path.
    virtual bool reopenable() const { return true; }
    // True once after the stream broke and was made again: the line it was sending then is
    // never finished.
    virtual bool line_broken() { return false; }
    // True once after something came that gave no bytes yet (a gpsd's report that ends no
    // record): the source is not silent.
    virtual bool heard() { return false; }

    const PortData data;
    const std::string name;  // the path as the user wrote it, for messages
};

// Where ports come from: the host's devices, or a test's own.
class Devices {
public:
    virtual ~Devices() = default;
    // Opens what where names (a serial device at where.baud, or 0 for the speed it has; a TCP
    // connection, started without waiting). Held alone where it is a device. nullptr with why
    // set, naming the device, when it cannot be opened, and error set to the system's error
    // number where there is one (EBUSY: another program holds it), else 0.
    virtual std::unique_ptr<Port> open(const PortPath& where, PortData data, std::string& why, int& error) = 0;
    std::unique_ptr<Port> open(const PortPath& where, PortData data, std::string& why) {
        int error = 0;
        return open(where, data, why, error);
    }
    // Whether a device's path names something yet (a USB receiver not plugged in: not).
    virtual bool present(const std::string& path) { return !path.empty(); }
};

// Console::devices's answer when set, otherwise whether the host has something at path.
bool device_present(Console& con, const std::string& path);

// A port of the host's own devices (host/ports.cpp), whatever Console::devices says.
std::unique_ptr<Port> open_host_port(const PortPath& where, PortData data, std::string& why, int& error);
// Console::devices when set, otherwise the host's.
// A receiver's channel on the network (tcp://, gpsd://) keeps the console for its clock and
// the window title.
std::unique_ptr<Port> open_port(Console& con, const PortPath& where, PortData data, std::string& why, int& error);
std::unique_ptr<Port> open_port(Console& con, const PortPath& where, PortData data, std::string& why);

}  // namespace gv
