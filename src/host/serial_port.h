// The serial channel's device (serial_port.cpp): a serial device or pseudo-terminal held
// alone, its line set as a settings text says.
#pragma once
#include <memory>
#include <string>

#include "machine/port.h"

namespace gv {

// Opens the device at path without waiting on its lines; nullptr with why and error (errno)
// set when it cannot be opened or another program holds it (EBUSY).
std::unique_ptr<Port> open_serial_device(const std::string& path, const std::string& name, std::string& why, int& error);

}  // namespace gv
