// A TCP client that never holds the program: the connection is started without waiting and
// looked at later, so that a peer that is slow to answer (or never answers) costs nothing.
// Used for NMEA over TCP, gpsd and KISS TNCs; each keeps its own fd and decides what to do.
#pragma once
#include <string>

namespace gv {

// Starts a connection to host:port (a name or an address, IPv4 or IPv6). Returns a
// non-blocking socket whose connect may still be in progress, or -1 with why set (the name
// cannot be resolved, no socket). Resolving a name may take a moment; addresses never wait.
int tcp_start_connect(const std::string& host, int port, std::string& why);

// The state of a connection started by tcp_start_connect, looked at without waiting:
// 1 connected, 0 still in progress, -1 failed (why set; the caller closes the fd).
int tcp_connect_state(int fd, std::string& why);

// Waits at most timeout_ms for a started connection to finish: 1 connected, 0 not yet, -1 failed.
int tcp_wait_connected(int fd, int timeout_ms, std::string& why);

}  // namespace gv
