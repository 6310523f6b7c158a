// Port paths: the scheme before "://" (or "kiss:") says what is behind the port.
#include "machine/port_path.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace gv {

// Callers hand the text to std::stol only after this passes. At most nine digits keeps the value
// below 10^9, which fits even a 32-bit long, so stol cannot throw for range, and the empty check
// means it always has a digit to read. A sign or a blank fails too.
static bool all_digits(const std::string& s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The speeds termios can set on Linux; the host maps each to its code.
bool is_serial_speed(long baud) {
    static constexpr long speeds[] = {50,     75,     110,    134,     150,     200,     300,     600,
                                      1200,   1800,   2400,   4800,    9600,    19200,   38400,   57600,
                                      115200, 230400, 460800, 500000,  576000,  921600,  1000000, 1152000,
                                      1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
    return std::find(std::begin(speeds), std::end(speeds), baud) != std::end(speeds);
}

// rest is written only on a match, so a failed try leaves it alone for the next prefix.
static bool starts_with(const std::string& s, const char* prefix, std::string& rest) {
    std::string p(prefix);
    if (s.compare(0, p.size(), p) != 0) return false;
    rest = s.substr(p.size());
    return true;
}

// HOST:PORT, HOST, :PORT or [IPv6]:PORT; missing parts take the defaults (a default port of 0
// makes the port required). False with the reason in why.
static bool parse_host_port(const std::string& text, const char* default_host, int default_port,
                            PortPath& out, std::string& why) {
    std::string host = text, port;
    bool has_port = false;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) {
            why = "missing ]";
            return false;
        }
        // "[::1]:4000" has its bracket at index 4, so host becomes "::1" and after ":4000".
        host = text.substr(1, close - 1);
        std::string after = text.substr(close + 1);
        if (!after.empty() && after[0] != ':') {
            why = "text after ] (write [ADDRESS]:PORT)";
            return false;
        }
        has_port = !after.empty();
        if (has_port) port = after.substr(1);
    } else if (size_t colon = text.find(':'); colon != std::string::npos) {
        // "::1" would read as host ":" and port 1, "host:1:2" as host "host:1".
        if (text.find(':', colon + 1) != std::string::npos) {
            why = "more than one ':' (write an IPv6 address as [ADDRESS]:PORT)";
            return false;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        has_port = true;
    }
    // has_port tells "host" from "host:". The first may take the default port, the second is an
    // error.
    if (has_port && port.empty()) {
        why = "no port after ':'";
        return false;
    }
    if (host.find_first_of("/ \t") != std::string::npos) {
        why = "bad host \"" + host + "\"";
        return false;
    }
    // ":4000" arrives here with an empty host and gets the default one. out.host is set before the
    // port is checked, so it can be filled in even when the result is false.
    out.host = host.empty() ? default_host : host;
    if (!has_port) {
        if (default_port == 0) {
            why = "no port (write HOST:PORT)";
            return false;
        }
        out.port = default_port;
        return true;
    }
    // Text that is no number becomes -1 and fails the same range check as 0 or 70000.
    long v = all_digits(port) ? std::stol(port) : -1;
    if (v < 1 || v > 65535) {
        why = "bad port \"" + port + "\" (1 to 65535)";
        return false;
    }
    out.port = static_cast<int>(v);
    return true;
}

// PATH or PATH,BAUD. False with the reason in why.
static bool parse_device(const std::string& text, PortPath& out, std::string& why) {
    std::string path = text;
    // The last comma splits, so a path may hold commas if a speed follows: "/dev/a,b,9600" gives
    // "/dev/a,b" at 9600. Without the speed, "b" would be taken for one and refused.
    size_t comma = text.rfind(',');
    if (comma != std::string::npos) {
        std::string speed = text.substr(comma + 1);
        if (speed.empty()) {
            why = "no speed after ','";
            return false;
        }
        // -1 is not in the speed table, so text that is no number is refused together with
        // unlisted speeds.
        long v = all_digits(speed) ? std::stol(speed) : -1;
        if (!is_serial_speed(v)) {
            why = "bad speed " + speed + " (a serial speed such as 4800, 9600 or 115200)";
            return false;
        }
        out.baud = static_cast<int>(v);
        path = text.substr(0, comma);
    }
    if (path.empty()) {
        why = "no device path";
        return false;
    }
    out.path = path;
    return true;
}

static bool parse_kind(const std::string& text, PortPath& out, std::string& why) {
    std::string rest;
    if (text == "none") {
        out.kind = PortPath::none;
        return true;
    }
    if (text == "auto") {
        out.kind = PortPath::automatic;
        return true;
    }
    if (starts_with(text, "tcp://", rest)) {
        out.kind = PortPath::tcp;
        return parse_host_port(rest, "localhost", 0, out, why);
    }
    if (starts_with(text, "gpsd://", rest)) {
        out.kind = PortPath::gpsd;
        return parse_host_port(rest, "localhost", gpsd_default_port, out, why);
    }
    if (starts_with(text, "kiss://", rest)) {
        out.kind = PortPath::kiss_tcp;
        return parse_host_port(rest, "localhost", kiss_default_port, out, why);
    }
    if (starts_with(text, "kiss:", rest)) {
        out.kind = PortPath::kiss_serial;
        return parse_device(rest, out, why);
    }
    // This comes after every known scheme, so a mistyped one is reported instead of being opened
    // as a device path. A device path containing "://" is refused as well.
    if (text.find("://") != std::string::npos) {
        why = "unknown kind of port (tcp://, gpsd://, kiss://, kiss:, none or a device)";
        return false;
    }
    out.kind = PortPath::device;
    return parse_device(text, out, why);
}

// out is reset first, so nothing from an earlier parse survives. On failure it may be partly
// filled, and why gets the whole path put in front of the reason.
bool parse_port_path(const std::string& text, PortPath& out, std::string& why) {
    out = PortPath{};
    if (text.empty()) {
        why = "an empty path names no device";
        return false;
    }
    if (parse_kind(text, out, why)) return true;
    why = text + ": " + why;
    return false;
}

// Writes a form that parse_port_path accepts: a host with a colon gets its brackets back, the port
// is written even if it was a default, and a baud of 0 leaves out the speed.
std::string port_path_text(const PortPath& p) {
    auto host_port = [&] {
        std::string h = p.host.find(':') != std::string::npos ? "[" + p.host + "]" : p.host;
        return h + ":" + std::to_string(p.port);
    };
    auto device = [&] { return p.baud ? p.path + "," + std::to_string(p.baud) : p.path; };
    switch (p.kind) {
    case PortPath::none: return "none";
    case PortPath::automatic: return "auto";
    case PortPath::tcp: return "tcp://" + host_port();
    case PortPath::gpsd: return "gpsd://" + host_port();
    case PortPath::kiss_tcp: return "kiss://" + host_port();
    case PortPath::kiss_serial: return "kiss:" + device();
    case PortPath::device: break;
    }
    return device();
}

}  // namespace gv
