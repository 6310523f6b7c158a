// receiver_sim: a GPS receiver on a serial line, playing back a replay log.
//
//   receiver_sim (--pty LINK | --device PATH) [options] LOG
//
//   --pty LINK            make a pseudo-terminal and publish its slave as the symbolic link LINK
//                         (give LINK to gpsview as --com1); "pty /dev/pts/N" is printed when ready
//   --device PATH         write to an existing device instead (a serial port, a socat pty)
//   --speed X             pace the lines by the records' own clock, X times as fast (default 1)
//   --rate N              N lines a second instead
//   --flood               as fast as the line takes them
//   --noise               put lines that are no records between the records (--seed N)
//   --ctrl-z              send Ctrl-Z after the last line: the receiver's end of input
//   --half-line           before that Ctrl-Z, the first half of the last line without its end
//   --line-end END        crlf (default), lf or cr: what ends each line
//   --hangup-after N      after N lines of the log, once the other end has read them, close the
//                         device: the receiver is unplugged
//   --return-after-ms MS  and plug it back in MS ms later under the same path, then go on
//   --record FILE         everything received (the receiver command) goes to FILE as it comes
//   --wait-command MS     send nothing until a line end has been received, at most MS ms
//   --exit-at-end         leave once the other end has read everything; by default the device
//                         stays open (and recorded) until SIGTERM or SIGINT
//
// Each line goes out as it is in the log, followed by CR LF (or the --line-end asked for). On the standard output it says
// "pty PATH" (or "device PATH") when the line is ready, "heard after N lines" when the first
// byte comes in, "hangup" when it unplugs, "pty PATH" again when it is back, and "sent N" at
// the end of the log.
//
// The pseudo-terminal comes back as a new one behind the same link: the slave of a closed
// pseudo-terminal cannot be opened again, and a program that opens its device by path finds
// the new one there, as it would find a USB receiver plugged in again (socat's PTY,link= does
// the same).
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "sim_common.h"

using namespace simtool;

namespace {

struct Options {
    std::string pty_link, device, log, record;
    Pace pace = Pace::clock;
    double factor = 1;
    bool noise = false, ctrl_z = false, half_line = false, exit_at_end = false;
    std::string line_end = "\r\n";
    unsigned seed = 1;
    long hangup_after = 0;
    long return_after_ms = -1;
    long wait_command_ms = 0;
};

const char* const help_text =
    "usage: receiver_sim (--pty LINK | --device PATH) [OPTION]... LOG\n"
    "A GPS receiver on a serial line, playing back the replay log LOG line by line.\n"
    "\n"
    "  --pty LINK            make a pseudo-terminal and publish its slave as the symbolic link\n"
    "                        LINK (give LINK to gpsview as --com1)\n"
    "  --device PATH         write to an existing device instead (a serial port, a socat pty)\n"
    "  --speed X             pace the lines by the records' own clock, X times as fast (default 1)\n"
    "  --rate N              N lines a second instead\n"
    "  --flood               as fast as the line takes them\n"
    "  --noise               put lines that are no records between the records\n"
    "  --seed N              the seed of --noise (default 1)\n"
    "  --ctrl-z              send Ctrl-Z after the last line: the receiver's end of input\n"
    "  --half-line           before that Ctrl-Z, the first half of the last line without its end\n"
    "  --line-end END        crlf (default), lf or cr: what ends each line\n"
    "  --hangup-after N      after N lines, once the other end has read them, close the device\n"
    "  --return-after-ms MS  and plug it back in MS ms later under the same path, then go on\n"
    "  --record FILE         everything received (the receiver command) goes to FILE\n"
    "  --wait-command MS     send nothing until a line end has been received, at most MS ms\n"
    "  --exit-at-end         leave once the other end has read everything (by default the\n"
    "                        device stays open until SIGTERM or SIGINT)\n"
    "  -h, --help            this text\n"
    "\n"
    "Standard output says \"pty PATH\" (or \"device PATH\") when the line is ready, \"heard after N\n"
    "lines\" at the first byte received, \"hangup\" when it unplugs and \"sent N\" at the end.\n"
    "Exit status: 0 at the end, 1 when the device cannot be opened, 2 for a bad option.\n";

int usage(const char* why) {
    std::cerr << "receiver_sim: " << why << "\n" << help_text;
    return 2;
}

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool parse(int argc, char** argv, Options& o, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](double& out) {
            if (i + 1 >= argc || !number(argv[i + 1], out)) {
                why = a + " needs a number";
                return false;
            }
            ++i;
            return true;
        };
        double v = 0;
        if (a == "--pty" && i + 1 < argc) {
            o.pty_link = argv[++i];
        } else if (a == "--device" && i + 1 < argc) {
            o.device = argv[++i];
        } else if (a == "--record" && i + 1 < argc) {
            o.record = argv[++i];
        } else if (a == "--speed" || a == "--rate") {
            if (!value(v)) return false;
            if (!(v > 0)) return why = a + " needs a number above 0", false;
            o.pace = a == "--speed" ? Pace::clock : Pace::rate;
            o.factor = v;
        } else if (a == "--flood") {
            o.pace = Pace::flood;
        } else if (a == "--noise") {
            o.noise = true;
        } else if (a == "--seed") {
            if (!value(v)) return false;
            o.seed = static_cast<unsigned>(v);
        } else if (a == "--ctrl-z") {
            o.ctrl_z = true;
        } else if (a == "--half-line") {
            o.half_line = true;
        } else if (a == "--line-end" && i + 1 < argc) {
            std::string end = argv[++i];
            if (end == "crlf") o.line_end = "\r\n";
            else if (end == "lf") o.line_end = "\n";
            else if (end == "cr") o.line_end = "\r";
            else return why = "--line-end needs crlf, lf or cr", false;
        } else if (a == "--hangup-after") {
            if (!value(v) || v < 1) return why = "--hangup-after needs a line count", false;
            o.hangup_after = static_cast<long>(v);
        } else if (a == "--return-after-ms") {
            if (!value(v) || v < 0) return why = "--return-after-ms needs milliseconds", false;
            o.return_after_ms = static_cast<long>(v);
        } else if (a == "--wait-command") {
            if (!value(v) || v < 0) return why = "--wait-command needs milliseconds", false;
            o.wait_command_ms = static_cast<long>(v);
        } else if (a == "--exit-at-end") {
            o.exit_at_end = true;
        } else if (!a.empty() && a[0] != '-' && o.log.empty()) {
            o.log = a;
        } else {
            why = "unknown or incomplete option " + a;
            return false;
        }
    }
    if (o.pty_link.empty() == o.device.empty()) return why = "give one of --pty and --device", false;
    if (o.log.empty()) return why = "no log given", false;
    if (o.return_after_ms >= 0 && o.hangup_after == 0) return why = "--return-after-ms needs --hangup-after", false;
    if (o.half_line && !o.ctrl_z) return why = "--half-line needs --ctrl-z", false;
    return true;
}

// The receiver's end of the line: a pseudo-terminal of its own or a device that exists.
class Line {
public:
    explicit Line(const Options& o) : o_(o) {}

    bool open(std::string* error) {
        if (!o_.pty_link.empty()) {
            if (!pty_.open(o_.pty_link, error)) return false;
            fd_ = pty_.master;
            std::printf("pty %s\n", pty_.slave_name.c_str());
        } else {
            fd_ = open_device(o_.device, error);
            if (fd_ < 0) return false;
            std::printf("device %s\n", o_.device.c_str());
        }
        std::fflush(stdout);
        return true;
    }

    int fd() const { return fd_; }

    // Waits until the other end has read what was sent (a pseudo-terminal tells; a device is
    // drained), at most timeout_s. The count must stay at 0 for a moment, since bytes reach
    // the slave's queue a little after the write.
    void wait_read_out(double timeout_s, const std::function<void()>& service) {
        if (pty_.master < 0) {
            tcdrain(fd_);
            return;
        }
        double until = now_s() + timeout_s, quiet_since = -1;
        while (!stop_requested() && now_s() < until) {
            if (pty_.unread() == 0) {
                if (quiet_since < 0) quiet_since = now_s();
                if (now_s() - quiet_since >= 0.1) return;
            } else {
                quiet_since = -1;
            }
            service();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void hang_up() {
        if (pty_.master >= 0) {
            pty_.close_all();
            pty_.unpublish();
        } else if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
        std::printf("hangup\n");
        std::fflush(stdout);
    }

    void close() {
        if (fd_ < 0) return;
        if (pty_.master >= 0) {
            pty_.close_all();
            pty_.unpublish();
        } else {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    const Options& o_;
    Pty pty_;
    int fd_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") return std::fputs(help_text, stdout) < 0 ? 1 : 0;
    }
    Options o;
    std::string why;
    if (!parse(argc, argv, o, why)) return usage(why.c_str());

    std::ifstream in(o.log, std::ios::binary);
    if (!in) return usage(("cannot read " + o.log).c_str());
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines = split_lines(text.str());
    std::vector<double> due = schedule(lines, o.pace, o.factor);

    catch_stop_signals();
    LiveFile record;
    if (!record.open(o.record)) return usage(("cannot write " + o.record).c_str());
    Line line(o);
    if (!line.open(&why)) {
        std::cerr << "receiver_sim: " << why << "\n";
        return 1;
    }

    bool heard_line_end = false, heard = false;
    long sent = 0;
    auto service = [&](int timeout_ms) {
        std::string got;
        if (line.fd() >= 0) read_some(line.fd(), timeout_ms, &got);
        else std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        if (got.find('\n') != std::string::npos) heard_line_end = true;
        // When the first byte came, as lines of the log sent before it: a test can tell that
        // the command went out before the first record was needed.
        if (!got.empty() && !heard) {
            heard = true;
            std::printf("heard after %ld lines\n", sent);
            std::fflush(stdout);
        }
        record.write(got);
    };
    auto service_now = [&] { service(0); };

    if (o.wait_command_ms > 0) {
        double until = now_s() + o.wait_command_ms / 1000.0;
        while (!heard_line_end && !stop_requested() && now_s() < until) service(20);
        if (!heard_line_end) std::printf("no command after %ld ms\n", o.wait_command_ms);
    }

    std::mt19937 rng(o.seed);
    double start = now_s();
    for (size_t i = 0; i < lines.size() && !stop_requested(); ++i) {
        for (double left = start + due[i] - now_s(); left > 0 && !stop_requested(); left = start + due[i] - now_s())
            service(static_cast<int>(left * 1000) + 1);
        std::string out;
        if (o.noise && i > 0 && rng() % 2 == 0) out += noise_line(rng, lines[i]) + o.line_end;
        out += lines[i] + o.line_end;
        if (!write_all(line.fd(), out, service_now)) break;
        ++sent;
        if (o.hangup_after > 0 && sent == o.hangup_after) {
            line.wait_read_out(10, service_now);
            line.hang_up();
            if (o.return_after_ms < 0) return 0;
            double back = now_s() + o.return_after_ms / 1000.0;
            while (!stop_requested() && now_s() < back) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (stop_requested() || !line.open(&why)) {
                if (!stop_requested()) std::cerr << "receiver_sim: " << why << "\n";
                return stop_requested() ? 0 : 1;
            }
            // The lines still to come keep their spacing from now on.
            start = now_s() - due[i];
        }
    }
    if (o.ctrl_z && !stop_requested()) {
        // Half a line first: the receiver stopped in the middle of one.
        std::string last = lines.empty() ? std::string("SONY73") : lines.back();
        std::string tail = o.half_line ? last.substr(0, (last.size() + 1) / 2) : std::string();
        write_all(line.fd(), tail + "\x1a", service_now);
    }
    std::printf("sent %ld\n", sent);
    std::fflush(stdout);
    if (o.exit_at_end) {
        line.wait_read_out(10, service_now);
    } else {
        while (!stop_requested()) service(200);
        service(0);  // what came just before the stop
    }
    line.close();
    return 0;
}
