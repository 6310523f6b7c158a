// Receiver ports on the network (tcp://HOST:PORT, gpsd://HOST:PORT): serial channels whose
// bytes come from a TCP connection or from a gpsd (net_channel.cpp).
#pragma once
#include <string>

#include "machine/channels.h"

namespace gv {

struct Console;

// open_serial's part for a path that names a network receiver: true when it has set up the
// channel (its connection starts without waiting and is tried again while it fails).
bool open_net_channel(Console& con, Channel& c, const std::string& path, const SerialSettings& s);
// Reads what came, without waiting; connects again when the connection is down.
void net_pump(Channel& c);
void net_close(Channel& c);

}  // namespace gv
