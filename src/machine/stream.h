// Byte streams to a peer that must never hold the program: a serial device or pseudo-terminal
// opened raw and without waiting, and writes and reads that take what goes now and return.
// Used by the KISS link to a TNC; its TCP connections start in tcp.h.
#pragma once
#include <cstddef>
#include <string>

namespace gv {

// Opens a serial device (or pseudo-terminal) for raw bytes at baud (0: leave the speed),
// non-blocking. -1 with why set when it cannot be opened.
int stream_open_device(const std::string& path, int baud, std::string& why);
// Writes what the peer takes now: the bytes taken (0 when it takes nothing), -1 with why set
// when the peer is gone.
long stream_write_now(int fd, const char* data, size_t n, std::string& why);
// Appends what has come, at most limit bytes, to got. False with why set when the peer has
// closed the stream or it failed.
bool stream_read_now(int fd, std::string& got, size_t limit, std::string& why);
// A small kernel send buffer for a socket: a peer that takes nothing shows soon, rather than
// after megabytes of beacons have piled up unsent.
void stream_limit_send_buffer(int fd, int bytes);
void stream_close(int fd);

}  // namespace gv
