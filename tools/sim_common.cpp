/*
 * Shared machinery for the simulators: timing for a replayed log, junk lines, terminals and
 * devices, output files, stop signals, and a packet controller as a state machine over bytes. A
 * log passes through split_lines and schedule, and its lines then leave through write_all at their
 * due times. In the other direction, read_some collects bytes, LinkDevice::feed turns them into an
 * answer and finished packets, and take_lines hands the packets over. Reading and writing both
 * rely on non-blocking descriptors, which Pty::open and open_device provide. Long waits end early
 * through one stop flag, which works only after catch_stop_signals.
 */
#include "sim_common.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace simtool {

const char* const prompt_text = "\r\ncmd:";
const char* const converse_text = "\r\n[CONV]\r\n";

namespace {

bool is_record(const std::string& line) {
    return line.compare(0, 6, "SONY73") == 0 || line.compare(0, 6, "SONY80") == 0;
}

// Gives -1 unless both characters are digits. The caller must make sure that at + 1 lies inside
// the string.
int two_digits(const std::string& s, size_t at) {
    if (!std::isdigit(static_cast<unsigned char>(s[at])) || !std::isdigit(static_cast<unsigned char>(s[at + 1])))
        return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// A packet or command longer than this is cut: the device has a bounded buffer too.
constexpr size_t device_line_limit = 64 * 1024;

std::string upper_trimmed(const std::string& s) {
    // Only spaces are trimmed. A command of nothing but spaces becomes empty, so feed answers it
    // like a bare return.
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    if (a == std::string::npos) return {};
    std::string out = s.substr(a, b - a + 1);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

volatile sig_atomic_t stop_flag = 0;

void on_stop_signal(int) { stop_flag = 1; }

}  // namespace

// ---- The records' clock ----

std::optional<int> record_clock_s(const std::string& line) {
    // The clock is six digits at positions 13 to 18, hence at least 19 characters. Digits 123519
    // give 12 * 3600 + 35 * 60 + 19 = 45319.
    if (line.size() < 19 || !is_record(line)) return std::nullopt;
    int h = two_digits(line, 13), m = two_digits(line, 15), s = two_digits(line, 17);
    if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

double clock_gap_s(int from_s, int to_s) {
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again. From 86390 (23:59:50) to 5 (00:00:05) this gives 15, not -86385.
    int gap = ((to_s - from_s) % 86400 + 86400) % 86400;
    // A gap above half a day is taken as a step backwards and costs no time: from 100 to 90 the
    // sum is 86390, so the result is 0. Due times therefore never decrease.
    return gap > 43200 ? 0.0 : gap;
}

std::vector<double> schedule(const std::vector<std::string>& lines, Pace pace, double factor) {
    // Holds one entry per line, in seconds from the start, so callers can index it like the log.
    // The factor must be above 0, as it divides. With flood pacing t stays 0.
    std::vector<double> due;
    due.reserve(lines.size());
    double t = 0;
    std::optional<int> previous;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (pace == Pace::rate) {
            due.push_back(static_cast<double>(i) / factor);
            continue;
        }
        if (pace == Pace::clock) {
            std::optional<int> c = record_clock_s(lines[i]);
            // A line without a readable clock is due together with the line before it. At factor
            // 2, records ten seconds apart are due five seconds apart.
            if (c) {
                if (previous) t += clock_gap_s(*previous, *c) / factor;
                previous = c;
            }
        }
        due.push_back(t);
    }
    return due;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t lf = text.find('\n', at);
        std::string line = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // A line feed at the very end adds no empty line, but empty lines inside the text are
        // kept: "a\r\n\r\nb" gives "a", "" and "b".
        if (lf == std::string::npos) break;
        at = lf + 1;
    }
    return lines;
}

// ---- Noise ----

std::string noise_line(std::mt19937& rng, const std::string& near) {
    std::string record = near.empty() ? std::string("SONY73") : near;
    // No shape may pass is_record, or a reader would count a record that is not in the log. The
    // near misses break the prefix by length, case, a leading space or the last digit.
    switch (rng() % 7) {
    case 0: return "";
    case 1: return "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    case 2: return record.substr(0, 5);
    case 3: {
        std::string lower = record;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }
    case 4: return " " + record;
    case 5: return "SONY74" + (record.size() > 6 ? record.substr(6) : std::string());
    default: {
        std::string junk;
        size_t n = 1 + rng() % 80;
        for (size_t i = 0; i < n; ++i) junk += static_cast<char>(' ' + rng() % 95);
        // Random printable text could happen to begin like a record, so its first character is
        // replaced.
        if (is_record(junk)) junk[0] = '#';
        return junk;
    }
    }
}

// ---- Pseudo-terminals ----

void set_raw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

bool publish_link(const std::string& link, const std::string& target) {
    // symlink fails on an existing name, while rename replaces it in one step. A program opening
    // the path finds the old target or the new one, never a gap.
    std::string temp = link + ".new" + std::to_string(getpid());
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) return false;
    if (rename(temp.c_str(), link.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool Pty::open(const std::string& link_path, std::string* error) {
    auto fail = [&](const char* what) {
        // The error text is built before close_all, since closing may change errno.
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        close_all();
        return false;
    };
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return fail("posix_openpt");
    if (grantpt(master) != 0 || unlockpt(master) != 0) return fail("grantpt");
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) return fail("ptsname");
    slave_name = name;
    // This end keeps its own slave descriptor. Without one, Linux reports a hangup on the master
    // whenever the program closes the device, and unread would have nothing to ask.
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return fail("open slave");
    // Raw before anything is written: the line discipline handles bytes as they arrive, so a
    // cooked slave would echo them back and turn CR into LF before the program sets it raw.
    set_raw(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    link = link_path;
    // Published last, so whoever finds the link opens a terminal that is already raw.
    if (!link.empty() && !publish_link(link, slave_name)) return fail("symlink");
    return true;
}

int Pty::unread() const {
    int n = 0;
    if (slave < 0 || ioctl(slave, FIONREAD, &n) != 0) return 0;
    return n;
}

void Pty::close_all() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    // With -1 in both, a second call does nothing and callers can test master. The link path is
    // kept for unpublish.
    master = slave = -1;
}

void Pty::unpublish() {
    if (!link.empty()) unlink(link.c_str());
}

int open_device(const std::string& path, std::string* error) {
    // Without O_NONBLOCK, opening a serial port may wait for a carrier, and the read loop in
    // read_some would hang once the input is used up.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return -1;
    }
    set_raw(fd);
    return fd;
}

// ---- Files and signals ----

bool LiveFile::open(const std::string& path) {
    // An empty path means the optional file was not asked for, which is no failure.
    if (path.empty()) return true;
    fp_ = std::fopen(path.c_str(), "wb");
    return fp_ != nullptr;
}

void LiveFile::write(const std::string& bytes) {
    if (!fp_ || bytes.empty()) return;
    std::fwrite(bytes.data(), 1, bytes.size(), fp_);
    std::fflush(fp_);
}

LiveFile::~LiveFile() {
    if (fp_) std::fclose(fp_);
}

void catch_stop_signals() {
    struct sigaction sa{};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a wait in poll ends at once
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Writing to a closed pipe then fails with an error that write_all reports, instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);
}

bool stop_requested() { return stop_flag != 0; }

double now_s() {
    using namespace std::chrono;
    // A steady clock, so setting the system time does not disturb waits. Only differences between
    // two calls mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool read_some(int fd, int timeout_ms, std::string* got) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r <= 0) return true;  // nothing yet (or a signal)
    bool any = false;
    for (;;) {
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            got->append(buf, static_cast<size_t>(n));
            // Bytes can arrive in the same pass that ends in false, so callers should use got
            // before acting on the result.
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // End of file or EIO: the other end is gone, unless this pass had data.
        return any && !(p.revents & (POLLHUP | POLLERR));
    }
}

bool write_all(int fd, const std::string& bytes, const std::function<void()>& service) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A stop also returns false, so callers ask stop_requested to tell it from a lost line.
        if (stop_requested()) return false;
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd p{fd, POLLOUT, 0};
        // The wait is short so that the stop flag is checked again and service can take incoming
        // bytes while the line is full.
        poll(&p, 1, 20);
        if (p.revents & (POLLERR | POLLNVAL)) return false;
        if (service) service();
    }
    return true;
}

// ---- The packet controller ----

std::string LinkDevice::feed(const std::string& bytes) {
    std::string out;
    // The mode is checked for each byte and the state outlives the call, so input may be split
    // anywhere. "CONV\rhello\r" in one piece switches mode and yields the packet "hello".
    for (char ch : bytes) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (converse_) {
            if (b == 3) {
                // Ctrl-C drops the unfinished packet. Finished ones stay in lines_ until
                // take_lines.
                line_.clear();
                converse_ = false;
                out += prompt_text;
            } else if (b == '\r') {
                lines_.push_back(line_);
                line_.clear();
            } else if (b != '\n' && line_.size() < device_line_limit) {
                line_ += ch;
            }
            continue;
        }
        if (b == 3) {
            command_.clear();
            out += prompt_text;
        } else if (b == '\r') {
            std::string cmd = upper_trimmed(command_);
            command_.clear();
            if (cmd.empty()) {
                out += prompt_text;
            } else if (cmd == "CONV" || cmd == "CONVERSE" || cmd == "K") {
                converse_ = true;
                out += converse_text;
            } else {
                out += std::string("\r\n?EH") + prompt_text;
            }
        } else if (b == '\n') {
            // A line feed after the return ends nothing more.
        } else if (b == 8 || b == 127) {
            // With nothing typed, a backspace sends nothing, so the prompt is not rubbed out.
            if (!command_.empty()) {
                command_.pop_back();
                if (echo) out += "\b \b";
            }
        } else if (command_.size() < device_line_limit) {
            command_ += ch;
            if (echo) out += ch;
        }
    }
    return out;
}

std::vector<std::string> LinkDevice::take_lines() {
    std::vector<std::string> out;
    // The swap empties lines_, so each packet is handed out once.
    out.swap(lines_);
    return out;
}

}  // namespace simtool
