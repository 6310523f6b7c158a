// Ports in memory, in the manner of ninja's fakes: put a FakeDevices into Console::devices and
// every port the program opens lands on one of its lines, by path. A test feeds a line with
// bytes, hangs it up, refuses its opens, makes it take nothing or a few bytes at a time, and
// reads what was written to it. Nothing here waits or has a descriptor to wait on.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/channels.h"
#include "machine/clock.h"
#include "machine/port.h"

namespace fake {

// One device behind a path, whichever port is open on it now (a hang-up and the reopen make a
// new port on the same line).
struct Line {
    std::string incoming;      // fed and not yet read
    // Bytes that come at a time of the console's clock (monotonic_seconds), in order.
    std::vector<std::pair<double, std::string>> later;
    size_t piece = 0;          // bytes one read gives at most; 0: all that has come
    long takes = -1;           // bytes one write takes at most; -1: all, 0: nothing
    std::string written;       // everything the program wrote
    bool hung_up = false;      // the open port's reads and writes fail; opens fail till plug_in
    std::string refusal;       // opens fail with this reason while it is set...
    int refusal_error = 0;     // ... and this error number (EBUSY: held by another program)
    bool literal_pty = false;  // a /dev/pts/N: never to be opened again by its path
    int opens = 0;
    bool open = false;         // a port is open on it now
    gv::SerialSettings settings;  // as the program last set the line
    std::vector<int> speeds;   // each speed the speed search set, in turn
    int drains = 0;            // closes that gave the queue its moment
    // Not there (a USB receiver not plugged in) until appears_at_s on the console's clock
    // (never while it is below 0).
    bool missing = false;
    double appears_at_s = -1;

    void feed(const std::string& bytes) { incoming += bytes; }
    void feed_at(double at_s, const std::string& bytes) { later.emplace_back(at_s, bytes); }
    void hang_up() { hung_up = true; }
    void plug_in() { hung_up = false; }
    void refuse(const std::string& why, int error) {
        refusal = why;
        refusal_error = error;
    }
};

class FakeDevices : public gv::Devices {
public:
    // clock: the console's, for the bytes fed at a time.
    explicit FakeDevices(const gv::Clock& clock) : clock_(clock) {}
    // The line of a path: a device's path ("/dev/ttyUSB0"), or a network path as written
    // ("tcp://127.0.0.1:10110").
    Line& line(const std::string& path);
    std::unique_ptr<gv::Port> open(const gv::PortPath& where, gv::PortData data, std::string& why, int& error) override;
    bool present(const std::string& path) override;

private:
    const gv::Clock& clock_;
    std::map<std::string, std::shared_ptr<Line>> lines_;
};

}  // namespace fake
