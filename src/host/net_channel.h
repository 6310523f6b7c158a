// Receiver ports on the network (tcp://HOST:PORT, gpsd://HOST:PORT): the ports of serial
// channels whose bytes come from a TCP connection or from a gpsd (net_channel.cpp).
#pragma once
#include <memory>

#include "machine/port.h"

namespace gv {

struct Console;

// The connection starts without waiting and is tried again every second of the console's
// clock while it fails; the window title says how it stands.
std::unique_ptr<Port> open_net_receiver(Console& con, const PortPath& where);

}  // namespace gv
