// Byte streams to a peer that must never hold the program: a serial device or pseudo-terminal
// opened raw and without waiting, and writes and reads that take what goes now and return.
// Used by the KISS link to a TNC; its TCP connections start in tcp.h.
//
// Every serial device the program opens (the receiver and link ports, a KISS TNC, the NMEA
// port) is opened through open_held_device, so that each is held for this program alone.
#pragma once
#include <cstddef>
#include <string>

namespace gv {

enum class DeviceAccess { read_write, write_only };

// Opens a serial device (or pseudo-terminal) without waiting on its lines and holds it for this
// program alone: TIOCEXCL keeps others from opening it, and an advisory lock (flock) tells the
// programs that lock, a second gpsview among them, that it is taken. -1 with errno set when it
// cannot be opened or held: EBUSY when another program holds it, ENOTTY when it is no terminal.
int open_held_device(const std::string& path, DeviceAccess access);
// Gives the hold up and closes: the device is free again for whoever opens it next (a
// pseudo-terminal whose other end stays open would keep the exclusive flag otherwise).
void close_held_device(int fd);
// Why open_held_device failed with errno e, naming the device.
std::string held_device_error(const std::string& path, int e);

// Opens and holds a serial device (or pseudo-terminal) for raw bytes, 8N1 at baud (0: leave the
// speed), non-blocking. -1 with why set when it cannot be opened or another program holds it.
int stream_open_device(const std::string& path, int baud, DeviceAccess access, std::string& why);
// Writes what the peer takes now: the bytes taken (0 when it takes nothing), -1 with why set
// when the peer is gone.
long stream_write_now(int fd, const char* data, size_t n, std::string& why);
// Appends what has come, at most limit bytes, to got. False with why set when the peer has
// closed the stream or it failed.
bool stream_read_now(int fd, std::string& got, size_t limit, std::string& why);
// A small kernel send buffer for a socket: a peer that takes nothing shows soon, rather than
// after megabytes of beacons have piled up unsent.
void stream_limit_send_buffer(int fd, int bytes);
// Closes a socket or a device; a device's hold is given up.
void stream_close(int fd);

}  // namespace gv
