/*
 * Keeps devices in memory: opening a path looks up its line, and the port handed out reads from
 * and writes to that line while the test works on the same line from outside. The ports and the
 * map of lines share ownership of each line, so its bytes, counters and settings outlast a port
 * and are there at the next open. Time is read from the clock passed in, so scheduled bytes and
 * late devices turn up when that clock says so.
 */
#include "support/fake_port.h"

#include <cerrno>
#include <cstring>
#include <algorithm>

namespace fake {

namespace {

class FakePort : public gv::Port {
public:
    FakePort(gv::PortData d, const std::string& name, std::shared_ptr<Line> line, const gv::Clock& clock)
        : Port(d, name), line_(std::move(line)), clock_(clock) {
        line_->open = true;
        ++line_->opens;
    }
    ~FakePort() override { line_->open = false; }

    bool read_now(std::string& got, size_t limit, std::string& why) override {
        Line& l = *line_;
        const double now = gv::monotonic_seconds(clock_);
        // Stops at the first entry not yet due, so an entry with an earlier time queued behind a
        // later one waits for it.
        while (!l.later.empty() && l.later.front().first <= now) {
            l.incoming += l.later.front().second;
            l.later.erase(l.later.begin());
        }
        size_t n = std::min(l.incoming.size(), limit);
        // With 10 bytes waiting, a limit of 6 and a piece of 4, three reads give 4, 4 and 2.
        if (l.piece) n = std::min(n, l.piece);
        got.append(l.incoming, 0, n);
        l.incoming.erase(0, n);
        // As a device does: what came before the hang-up is read first.
        if (l.hung_up && l.incoming.empty()) {
            why = "hang-up";
            return false;
        }
        return true;
    }
    long write_now(const char* bytes, size_t n, std::string& why) override {
        Line& l = *line_;
        if (l.hung_up) {
            why = std::strerror(EIO);
            return -1;
        }
        // With takes at 0 this is a write that succeeds with no bytes, unlike the -1 of a line
        // that is hung up.
        size_t put = l.takes < 0 ? n : std::min(n, static_cast<size_t>(l.takes));
        l.written.append(bytes, put);
        return static_cast<long>(put);
    }
    void configure(const gv::SerialSettings& s) override { line_->settings = s; }
    void set_speed(int baud) override { line_->speeds.push_back(baud); }
    void drain(int) override { ++line_->drains; }
    bool reopenable() const override { return !line_->literal_pty; }

private:
    std::shared_ptr<Line> line_;
    const gv::Clock& clock_;
};

}  // namespace

Line& FakeDevices::line(const std::string& path) {
    auto& l = lines_[path];
    if (!l) l = std::make_shared<Line>();
    return *l;
}

std::unique_ptr<gv::Port> FakeDevices::open(const gv::PortPath& where, gv::PortData data, std::string& why, int& error) {
    const bool device = where.kind == gv::PortPath::device || where.kind == gv::PortPath::kiss_serial;
    const std::string path = device ? where.path : gv::port_path_text(where);
    // Makes the line if the path is new, so that the pointer looked up next is not null.
    line(path);
    std::shared_ptr<Line> l = lines_[path];
    error = 0;
    if (!present(path) || !l->refusal.empty() || l->hung_up) {
        // A refusal set by the test wins over absence; a line that is missing or hung up without
        // one reports ENOENT.
        error = l->refusal.empty() ? ENOENT : l->refusal_error;
        why = path + ": " + (l->refusal.empty() ? std::strerror(ENOENT) : l->refusal);
        return nullptr;
    }
    return std::make_unique<FakePort>(data, path, l, clock_);
}

bool FakeDevices::present(const std::string& path) {
    Line& l = line(path);
    if (l.missing && l.appears_at_s >= 0 && gv::monotonic_seconds(clock_) >= l.appears_at_s) l.missing = false;
    return !l.missing;
}

}  // namespace fake
