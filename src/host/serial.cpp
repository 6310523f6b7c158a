// Serial channels: the receiver's and the link's lines, through a port (a serial device or
// pseudo-terminal, serial_port.cpp; a TCP stream or a gpsd, net_channel.cpp; a test's own).
//
// Received bytes are read without waiting into the channel's buffer whenever the program
// passes by (pump_serial, also while the operator types at a prompt), so the receiver never
// loses a line to a slow operator. The RB size of a settings text is not that bound: the
// program holds up to serial_buffer_limit bytes, far more than a prompt can take.
//
// A hang-up (the device unplugged, the other end of a pseudo-terminal closed) makes the
// port's read fail; the device is closed then, the read that needs data raises err_device_io, and
// the retry the error recovery makes opens the device again by its path. A literal
// pseudo-terminal node (/dev/pts/N, not a link to one) is never opened again: once its
// program is gone the system gives the number to the next program that asks.
//
// A device is held for this program alone: TIOCEXCL keeps others from opening it, and an
// advisory lock (flock) tells other programs that lock, and a second gpsview, that it is taken.
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "machine/console.h"
#include "host/autobaud.h"
#include "host/live.h"
#include "machine/port.h"
#include "receiver/receiver.h"
#include "machine/port_path.h"
#include "host/serial_speed.h"

namespace gv {

namespace {

constexpr unsigned char ctrl_z = 26;
// A write that makes no progress for this long fails; CS0 asks for no wait on the
// clear-to-send line, and a port that takes nothing for a second is taken as stuck.
constexpr int default_write_wait_ms = 1000;
// One sleep of a waiting read; every wake-up reads what came, lets the program look at its
// keys and its title, and looks again.
constexpr int wait_slice_ms = 100;
// Bytes read in one pass of pump_channel at most, so one busy port cannot hold the program.
constexpr size_t pump_pass_limit = 256 * 1024;
// Closing waits this long for the transmit queue to empty before the rest is dropped.
constexpr int close_drain_ms = 500;

using steady = std::chrono::steady_clock;

long long ms_since(steady::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count();
}

// ---- Settings text ----

[[noreturn]] void bad_name(const std::string& what) { raise_channel_error(err_bad_file_name, what); }
[[noreturn]] void bad_value(const std::string& what) { raise_channel_error(err_illegal_function, what); }

bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A decimal value of an option; more than nine digits is simply too large.
long digits_value(const std::string& s) { return s.size() > 9 ? 1000000000L : std::stol(s); }

long option_number(const std::string& field, const std::string& digits, long lo, long hi) {
    if (!all_digits(digits)) bad_name("option " + field);
    long v = digits_value(digits);
    if (v < lo || v > hi) bad_value("option " + field);
    return v;
}


// A field that names an option rather than a speed, parity, data or stop value.
bool is_option_word(const std::string& f) { return f.size() >= 2 && std::isalpha(static_cast<unsigned char>(f[0])); }

void parse_option(SerialSettings& s, const std::string& f) {
    size_t letters = 0;
    while (letters < f.size() && std::isalpha(static_cast<unsigned char>(f[letters]))) ++letters;
    std::string word = f.substr(0, letters), digits = f.substr(letters);
    constexpr long max_ms = 65535;
    if ((word == "ASC" || word == "BIN" || word == "RS") && !digits.empty()) bad_name("option " + f);
    if (word == "ASC") {
        s.text_mode = true;
    } else if (word == "BIN") {
        s.text_mode = false;
    } else if (word == "RS") {
        s.rts = false;
    } else if (word == "CD") {
        s.cd_ms = digits.empty() ? 0 : static_cast<int>(option_number(f, digits, 0, max_ms));
        s.cd_given = true;
    } else if (word == "CS") {
        s.cs_ms = digits.empty() ? 0 : static_cast<int>(option_number(f, digits, 0, max_ms));
        s.cs_given = true;
    } else if (word == "DS") {
        s.ds_ms = digits.empty() ? 0 : static_cast<int>(option_number(f, digits, 0, max_ms));
        s.ds_given = true;
    } else if (word == "OP") {
        s.op_ms = digits.empty() ? -1 : static_cast<int>(option_number(f, digits, 0, max_ms));
    } else if (word == "RB") {
        s.rb = static_cast<int>(option_number(f, digits, 1, 32767));
    } else if (word == "TB") {
        s.tb = static_cast<int>(option_number(f, digits, 1, 32767));
    } else {
        bad_name("unknown option " + f);
    }
}

// ---- Device ----

int wait_ms_of(const SerialSettings& s) { return s.op_ms >= 0 ? s.op_ms : 10 * std::max(s.cd_ms, s.ds_ms); }

bool transient_open_error(int e) { return e == EAGAIN || e == EINTR || e == EIO; }

// The device is gone: its port is closed so that nothing waits on it any more.
void lose_device(Channel& c) {
    c.port.reset();
    c.hung_up = true;
}

// The line the device was sending when it went away is never finished: its start is dropped,
// so that it does not join the first line of the device that comes back into a false record.
void drop_unfinished_line(Channel& c) {
    size_t last = c.in.find_last_of("\r\n");
    size_t keep = last == std::string::npos || last < c.in_pos ? c.in_pos : last + 1;
    if (keep < c.in.size() && keep > c.in_pos && c.in[keep] == '\n') ++keep;
    c.in.resize(keep);
    ++c.cuts;
}

// Another try at a device that hung up, without waiting: a receiver plugged back in works again.
void recover_hangup(Console& con, Channel& c) {
    if (!c.hangup_reported) {
        c.hangup_reported = true;
        raise_channel_error(err_device_io, c.name + ": hang-up");
    }
    if (!c.reopenable) {
        c.gone = true;
        raise_channel_error(err_device_io, c.name + ": gone; a pseudo-terminal is not opened again");
    }
    std::string why;
    int error = 0;
    std::shared_ptr<Port> port = open_port(con, c.where, PortData::channel, why, error);
    if (!port) raise_channel_error(err_device_io, error ? c.name + ": " + std::strerror(error) : why);
    port->configure(c.settings);
    drop_unfinished_line(c);
    c.port = std::move(port);
    c.hung_up = false;
    c.hangup_reported = false;
}

// ---- Receiving ----

size_t held(const Channel& c) { return c.in.size() - c.in_pos; }

void compact(Channel& c) {
    if (c.in_pos == c.in.size()) {
        c.in.clear();
        c.in_pos = 0;
    } else if (c.in_pos >= 64 * 1024 && c.in_pos * 2 >= c.in.size()) {
        c.in.erase(0, c.in_pos);
        c.in_pos = 0;
    }
}

// The time of the last byte is the console's clock's, as the silence it ends is told by it.
void keep_received(Console& con, Channel& c, const char* bytes, size_t n) {
    compact(c);
    size_t room = serial_buffer_limit - std::min(held(c), serial_buffer_limit);
    if (n > room) c.overflowed = true;
    c.in.append(bytes, std::min(n, room));
    if (n > 0) c.last_byte_s = monotonic_seconds(con.clock);
    if (c.autobaud) autobaud_bytes(c, bytes, std::min(n, room));
}

// A TCP stream that broke was sending a line that is never finished.
void drop_broken_line(Channel& c) {
    size_t last = c.in.rfind('\n');
    c.in.resize(last == std::string::npos || last < c.in_pos ? c.in_pos : last + 1);
    ++c.cuts;
}

// Reads what the port has, without waiting; a hang-up is noted, not raised.
void pump_channel(Console& con, Channel& c) {
    if (c.kind != Channel::serial || !c.port) return;
    std::string got, why;
    bool alive = c.port->read_now(got, pump_pass_limit, why);
    keep_received(con, c, got.data(), got.size());
    if (c.port->heard()) c.last_byte_s = monotonic_seconds(con.clock);
    if (c.port->line_broken()) drop_broken_line(c);
    if (!alive) lose_device(c);
}

void take_overflow(Channel& c) {
    if (!c.overflowed) return;
    c.overflowed = false;
    raise_channel_error(err_comm_overflow, c.name);
}

// Sleeps until something may have arrived: in the console's wait, which keeps the window
// alive, or, without a backend, in poll on the ports.
void wait_for_data(Console& con) {
    std::vector<int> fds;
    serial_fds(con, fds);
    if (con.backend) {
        console_wait(con, fds, wait_slice_ms);
        return;
    }
    // On the virtual clock, with nothing to watch (a test's ports), the slice passes at once.
    if (fds.empty() && con.clock.is_virtual) return advance_clock(con.clock, wait_slice_ms / 1000.0);
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    poll(p.data(), p.size(), wait_slice_ms);
}

// One round of waiting for more bytes: a hang-up is raised (or the device tried again),
// otherwise it sleeps, reads what came and raises an overflow; then the program may look at
// its keys (F10 ends it here) and say in the title how long the receiver has been silent.
// How long the read has waited is the console's clock's, as every delay the program keeps.
void wait_more(Console& con, Channel& c, double since) {
    if (c.hung_up) recover_hangup(con, c);
    wait_for_data(con);
    // Every port is read, not only this one: bytes left waiting on another port would wake
    // the next wait at once, and the wait would spin.
    pump_serial(con);
    take_overflow(c);
    // The program looks at its keys and its title, as between two lines.
    if (Program* p = live_program(con)) receiver_waiting(*p, static_cast<long>((monotonic_seconds(con.clock) - since) * 1000));
}

void start_read(Console& con, Channel& c) {
    pump_channel(con, c);
    take_overflow(c);
    // After a Ctrl-Z a text-mode port has nothing more to give.
    if (c.settings.text_mode && c.eof) raise_channel_error(err_input_past_end, c.name);
}

// The LF of a CR LF line end, once the character after the CR is there: taken when it is the
// LF, left as the start of the next line when it is not.
void settle_line_end(Channel& c) {
    if (!c.lf_may_follow || held(c) == 0) return;
    if (c.in[c.in_pos] == '\n') ++c.in_pos;
    c.lf_may_follow = false;
}

// A Ctrl-Z is the old receiver's end of input, and so the end in text mode once the port has
// given records. From an NMEA receiver, a u-blox board's binary messages between its sentences
// or the noise of a speed being looked for carry any byte: there a 0x1A is only a byte of a
// line that is no sentence. A TCP source or a gpsd never ends its input so.
bool ends_at_ctrl_z(const Channel& c) {
    return c.settings.text_mode && c.where.kind == PortPath::device && c.data_kind == DataKind::records;
}

enum class Scan { more, line, end };

// Looks for the end of the line that starts at in_pos, from `scanned` on. A line is taken
// with its line end; at a Ctrl-Z that ends the input the part of a line before it is dropped.
Scan scan_line(Channel& c, size_t& scanned, std::string& line) {
    settle_line_end(c);
    const char* at = c.in.data() + c.in_pos;
    size_t n = held(c);
    const bool ends = ends_at_ctrl_z(c);
    for (size_t k = scanned; k < n; ++k) {
        unsigned char b = static_cast<unsigned char>(at[k]);
        if (ends && b == ctrl_z) {
            c.in_pos += k + 1;
            c.eof = true;
            compact(c);
            return Scan::end;
        }
        if (b != '\r' && b != '\n') continue;
        line.assign(at, std::min(k, line_limit));
        c.in_pos += k + 1;
        c.lf_may_follow = b == '\r';
        settle_line_end(c);
        compact(c);
        return Scan::line;
    }
    // A line longer than line_limit keeps its start; the rest is dropped as it arrives.
    if (n > line_limit) {
        c.in.erase(c.in_pos + line_limit, n - line_limit);
        n = line_limit;
    }
    scanned = n;
    return Scan::more;
}

}  // namespace

SerialSettings parse_serial_settings(const std::string& text) {
    std::string up;
    for (unsigned char ch : text)
        if (ch != ' ' && ch != '\t') up += static_cast<char>(std::toupper(ch));
    size_t colon = up.find(':');
    SerialSettings s;
    s.port = up.substr(0, colon);
    if (colon == std::string::npos || (s.port != "COM1" && s.port != "COM2")) bad_name("\"" + text + "\"");

    std::vector<std::string> fields;
    for (size_t at = colon + 1;;) {
        size_t comma = up.find(',', at);
        fields.push_back(up.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // Speed, parity, data bits and stop bits stand first, each may be left empty; the options
    // follow in any order.
    s.speed = 300;
    size_t i = 0;
    for (; i < 4 && i < fields.size() && !is_option_word(fields[i]); ++i) {
        const std::string& f = fields[i];
        if (f.empty()) continue;
        if (i == 1) {
            if (f.size() != 1 || std::string("NEOSM").find(f[0]) == std::string::npos) bad_name("parity " + f);
            s.parity = f[0];
            continue;
        }
        if (!all_digits(f)) bad_name("\"" + f + "\"");
        long v = digits_value(f);
        if (i == 0 && serial_speed_code(v) == B0) bad_value("speed " + f);
        if (i == 2 && (v < 5 || v > 8)) bad_value("data bits " + f);
        if (i == 3 && v != 1 && v != 2) bad_value("stop bits " + f);
        (i == 0 ? s.speed : i == 2 ? s.data_bits : s.stop_bits) = static_cast<int>(v);
    }
    for (; i < fields.size(); ++i) {
        if (fields[i].empty()) bad_name("empty option in \"" + text + "\"");
        parse_option(s, fields[i]);
    }
    // As in the old BASIC: RS without a CS option means no wait on the clear-to-send line.
    if (!s.rts && !s.cs_given) s.cs_ms = 0;
    return s;
}

void open_serial(Console& con, const std::string& settings, int channel) {
    if (channel < 1 || channel > max_channel) raise_channel_error(err_bad_file_number, "channel " + std::to_string(channel));
    Channel& c = con.channels.ch[channel];
    if (c.kind != Channel::closed) raise_channel_error(err_file_already_open, "channel " + std::to_string(channel));
    SerialSettings s = parse_serial_settings(settings);
    std::string path = s.port == "COM1" ? con.options.com1 : con.options.com2;
    // A path that names nothing usable is said with the reason, not tried as a file name.
    PortPath where;
    std::string why;
    if (!parse_port_path(path, where, why)) raise_channel_error(err_bad_file_name, why);
    if (where.kind != PortPath::device && where.kind != PortPath::tcp && where.kind != PortPath::gpsd)
        raise_channel_error(err_device_unavailable, path + " is no serial device");
    // A device path may carry its speed ("/dev/ttyUSB0,4800"); the receiver's port without
    // one finds the receiver's speed by listening.
    const bool device = where.kind == PortPath::device;
    if (device) path = where.path;
    if (where.baud) s.speed = where.baud;
    bool find_speed = device && channel == 1 && where.baud == 0;

    // A device that is there but not ready is tried again until the open time-out; one that
    // another program holds is said at once.
    auto start = steady::now();
    std::shared_ptr<Port> port;
    int e = 0;
    while (!(port = open_port(con, where, PortData::channel, why, e))) {
        if (e == EBUSY) raise_channel_error(err_device_unavailable, why);
        if (e == EACCES || e == EPERM || e == EROFS)
            raise_channel_error(err_path_access, why + " (is the user in the dialout group?)");
        if (!transient_open_error(e)) raise_channel_error(err_device_unavailable, why);
        if (ms_since(start) >= wait_ms_of(s)) raise_channel_error(err_device_timeout, why);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (device) {
        port->configure(s);
        if (!port->lines_up(s)) raise_channel_error(err_device_timeout, path + ": carrier or data-set-ready line not up");
    }
    c = Channel{};
    c.kind = Channel::serial;
    c.name = path;
    c.port = std::move(port);
    c.where = where;
    c.settings = s;
    c.reopenable = c.port->reopenable();
    c.last_byte_s = monotonic_seconds(con.clock);
    if (find_speed) start_autobaud(c, c.last_byte_s);
    log_event(con, "open " + std::to_string(channel) + " " + s.port);
}

void pump_serial(Console& con) {
    for (int n = 1; n <= max_channel; ++n) {
        pump_channel(con, con.channels.ch[n]);
        if (con.channels.ch[n].autobaud) autobaud_step(con, con.channels.ch[n]);
    }
}

void serial_fds(const Console& con, std::vector<int>& fds) {
    for (int n = 1; n <= max_channel; ++n) {
        const Channel& c = con.channels.ch[n];
        if (c.kind == Channel::serial && c.port && c.port->wait_fd() >= 0) fds.push_back(c.port->wait_fd());
    }
}

bool serial_read_line(Console& con, Channel& c, std::string& line) {
    if (c.settings.text_mode && c.eof) return false;
    start_read(con, c);
    double since = monotonic_seconds(con.clock);
    size_t scanned = 0;  // bytes after in_pos already looked at
    for (;;) {
        // A device that came back after a hang-up has dropped the bytes looked at so far.
        const unsigned cuts = c.cuts;
        Scan got = scan_line(c, scanned, line);
        if (got != Scan::more) return got == Scan::line;
        wait_more(con, c, since);
        if (c.cuts != cuts) scanned = 0;
    }
}

bool serial_take_held_line(Console& con, Channel& c, std::string& line) {
    if (c.kind != Channel::serial || (c.settings.text_mode && c.eof)) return false;
    pump_channel(con, c);
    size_t scanned = 0;
    return scan_line(c, scanned, line) == Scan::line;
}

std::string serial_read_chars(Console& con, Channel& c, size_t n) {
    if (n > serial_buffer_limit) raise_channel_error(err_illegal_function, "read of " + std::to_string(n) + " characters");
    start_read(con, c);
    double since = monotonic_seconds(con.clock);
    size_t scanned = 0;
    for (;;) {
        size_t look = std::min(held(c), n);
        // A Ctrl-Z that ends the input ends it also here: the characters before it are
        // returned and the next end test reports the end, rather than the Ctrl-Z being taken
        // for a line feed and the end being missed.
        if (ends_at_ctrl_z(c)) {
            const void* z = std::memchr(c.in.data() + c.in_pos + scanned, ctrl_z, look - scanned);
            if (z) {
                size_t k = static_cast<size_t>(static_cast<const char*>(z) - (c.in.data() + c.in_pos));
                std::string out = c.in.substr(c.in_pos, k);
                c.in_pos += k + 1;
                c.eof = true;
                compact(c);
                return out;
            }
            scanned = look;
        }
        const unsigned cuts = c.cuts;
        if (look == n) {
            std::string out = c.in.substr(c.in_pos, n);
            c.in_pos += n;
            compact(c);
            return out;
        }
        wait_more(con, c, since);
        if (c.cuts != cuts) scanned = 0;
    }
}

int serial_peek(Console& con, Channel& c) {
    if (held(c) == 0) {
        pump_channel(con, c);
        take_overflow(c);
    }
    double since = monotonic_seconds(con.clock);
    for (;;) {
        if (c.settings.text_mode && c.eof) return -1;
        settle_line_end(c);
        if (held(c) > 0) {
            unsigned char b = static_cast<unsigned char>(c.in[c.in_pos]);
            if (b != ctrl_z || !ends_at_ctrl_z(c)) return b;
            ++c.in_pos;
            c.eof = true;
            return -1;
        }
        wait_more(con, c, since);
    }
}

bool serial_at_end(Console& con, Channel& c) {
    // In binary mode, from an NMEA receiver and from the network every byte is data: the
    // input never ends.
    if (!ends_at_ctrl_z(c)) return false;
    pump_channel(con, c);
    take_overflow(c);
    return serial_peek(con, c) < 0;
}

size_t serial_bytes_waiting(Console& con, Channel& c) {
    pump_channel(con, c);
    return held(c);
}

void serial_write(Console& con, Channel& c, const std::string& bytes) {
    if (c.hung_up) recover_hangup(con, c);
    int limit = c.settings.cs_ms > 0 ? c.settings.cs_ms : default_write_wait_ms;
    size_t done = 0;
    std::string why;
    while (done < bytes.size()) {
        long put = c.port->write_now(bytes.data() + done, bytes.size() - done, why);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0) {
            lose_device(c);
            c.hangup_reported = true;
            raise_channel_error(err_device_io, c.name + ": " + why);
        }
        // The port takes nothing now (its queue is full, or the clear-to-send line is off).
        int ready = c.port->wait_writable(limit);
        if (ready == 0) raise_channel_error(err_device_timeout, c.name + ": nothing sent for " + std::to_string(limit) + " ms");
        if (ready < 0) {
            lose_device(c);
            c.hangup_reported = true;
            raise_channel_error(err_device_io, c.name + ": hang-up");
        }
    }
}

size_t serial_write_some(Console& con, Channel& c, const char* bytes, size_t n) {
    (void)con;
    if (c.hung_up || !c.port) raise_channel_error(err_device_io, c.name + ": hang-up");
    std::string why;
    long put = c.port->write_now(bytes, n, why);
    if (put >= 0) return static_cast<size_t>(put);
    lose_device(c);
    c.hangup_reported = true;
    raise_channel_error(err_device_io, c.name + ": " + why);
}

void serial_close(Channel& c) {
    if (!c.port) return;
    // What is still queued gets a moment to go out. A device given up for failing gets no
    // moment: its port is gone already.
    c.port->drain(close_drain_ms);
    c.port.reset();
}

speed_t serial_speed_code(long baud) {
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
    default: return B0;
    }
}

}  // namespace gv
