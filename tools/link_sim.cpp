// link_sim: the packet-radio controller on the link port.
//
//   link_sim (--pty LINK | --device PATH) --out FILE [--raw FILE] [--chatter] [--chatter-ms MEAN]
//            [--seed N] [--no-echo] [--hangup-after N [--return-after-ms MS]]
//
//   --pty LINK        make a pseudo-terminal and publish its slave as the symbolic link LINK
//                     (give LINK to gpsview as --com2); "pty /dev/pts/N" is printed when ready
//   --device PATH     use an existing device instead
//   --out FILE        one line per packet sent in converse mode, in order (each ends in LF)
//   --raw FILE        every byte received, as it came
//   --chatter         send monitored packets back at random moments, about every MEAN ms
//                     (default 300), as a busy channel does
//   --no-echo         do not echo typed characters in command mode
//   --hangup-after N  after N packets, close the device: the link device is unplugged ("hangup")
//   --return-after-ms MS  and plug it back in MS ms later under the same path ("pty PATH"),
//                     back in command mode, as a controller that was switched off
//
// The controller starts in command mode: Ctrl-C prints the "cmd:" prompt, a return prints it
// again, "CONV" and a return switch to converse mode ("[CONV]"); there every line up to a
// return is a packet (line feeds are dropped) and Ctrl-C returns to command mode. It runs
// until SIGTERM or SIGINT; the files hold everything up to then.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <chrono>
#include <random>
#include <thread>
#include <string>

#include "sim_common.h"

using namespace simtool;

namespace {

const char* const help_text =
    "usage: link_sim (--pty LINK | --device PATH) --out FILE [OPTION]...\n"
    "The packet-radio controller on gpsview's link port: command mode, then converse mode.\n"
    "\n"
    "  --pty LINK            make a pseudo-terminal and publish its slave as the symbolic link\n"
    "                        LINK (give LINK to gpsview as --com2)\n"
    "  --device PATH         use an existing device instead\n"
    "  --out FILE            one line per packet sent in converse mode, in order\n"
    "  --raw FILE            every byte received, as it came\n"
    "  --chatter             send monitored packets back at random moments, as a busy channel does\n"
    "  --chatter-ms MEAN     about every MEAN ms (default 300)\n"
    "  --seed N              the seed of --chatter (default 1)\n"
    "  --no-echo             do not echo typed characters in command mode\n"
    "  --hangup-after N      after N packets, close the device: the link device is unplugged\n"
    "  --return-after-ms MS  and plug it back in MS ms later under the same path, in command mode\n"
    "  -h, --help            this text\n"
    "\n"
    "Ctrl-C prints the \"cmd:\" prompt, \"CONV\" and a return switch to converse mode; there every\n"
    "line up to a return is a packet and Ctrl-C goes back. It runs until SIGTERM or SIGINT.\n"
    "Exit status: 0 after a signal, 1 when the device cannot be opened, 2 for a bad option.\n";

int usage(const std::string& why) {
    std::cerr << "link_sim: " << why << "\n" << help_text;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string link, device, out_path, raw_path;
    bool chatter = false, echo = true;
    double chatter_ms = 300;
    unsigned seed = 1;
    long hangup_after = 0, return_after_ms = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--help" || a == "-h") return std::fputs(help_text, stdout) < 0 ? 1 : 0;
        if (a == "--pty" && has_value) link = argv[++i];
        else if (a == "--device" && has_value) device = argv[++i];
        else if (a == "--out" && has_value) out_path = argv[++i];
        else if (a == "--raw" && has_value) raw_path = argv[++i];
        else if (a == "--chatter") chatter = true;
        else if (a == "--chatter-ms" && has_value) chatter_ms = std::atof(argv[++i]);
        else if (a == "--seed" && has_value) seed = static_cast<unsigned>(std::atol(argv[++i]));
        else if (a == "--no-echo") echo = false;
        else if (a == "--hangup-after" && has_value) hangup_after = std::atol(argv[++i]);
        else if (a == "--return-after-ms" && has_value) return_after_ms = std::atol(argv[++i]);
        else return usage("unknown or incomplete option " + a);
    }
    if (link.empty() == device.empty()) return usage("give one of --pty and --device");
    if (out_path.empty()) return usage("--out FILE is needed");
    if (!(chatter_ms > 0)) return usage("--chatter-ms needs milliseconds above 0");
    if (hangup_after < 0 || (return_after_ms >= 0 && hangup_after == 0))
        return usage("--return-after-ms needs --hangup-after N (N above 0)");

    catch_stop_signals();
    LiveFile out, raw;
    if (!out.open(out_path) || !raw.open(raw_path)) return usage("cannot write the output files");

    Pty pty;
    int fd = -1;
    std::string why;
    if (!link.empty()) {
        if (!pty.open(link, &why)) return std::cerr << "link_sim: " << why << "\n", 1;
        fd = pty.master;
        std::printf("pty %s\n", pty.slave_name.c_str());
    } else {
        fd = open_device(device, &why);
        if (fd < 0) return std::cerr << "link_sim: " << why << "\n", 1;
        std::printf("device %s\n", device.c_str());
    }
    std::fflush(stdout);

    LinkDevice dev;
    dev.echo = echo;
    std::mt19937 rng(seed);
    std::exponential_distribution<double> gap(1.0 / chatter_ms);
    double next_chatter = now_s() + gap(rng) / 1000.0;
    long chatter_count = 0, packets = 0;
    int status = 0;
    while (!stop_requested()) {
        int wait_ms = 200;
        if (chatter) wait_ms = std::max(0, std::min(wait_ms, static_cast<int>((next_chatter - now_s()) * 1000) + 1));
        std::string got;
        bool alive = read_some(fd, wait_ms, &got);
        raw.write(got);
        std::string answer = dev.feed(got);
        for (const std::string& packet : dev.take_lines()) {
            out.write(packet + "\n");
            ++packets;
        }
        if (hangup_after > 0 && packets >= hangup_after && pty.master >= 0) {
            pty.close_all();
            pty.unpublish();
            std::printf("hangup\n");
            std::fflush(stdout);
            if (return_after_ms < 0) return 0;
            double back = now_s() + return_after_ms / 1000.0;
            while (!stop_requested() && now_s() < back) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (stop_requested()) return 0;
            if (!pty.open(link, &why)) return std::cerr << "link_sim: " << why << "\n", 1;
            fd = pty.master;
            dev = LinkDevice{};
            dev.echo = echo;
            hangup_after = 0;
            std::printf("pty %s\n", pty.slave_name.c_str());
            std::fflush(stdout);
            continue;
        }
        // Chatter waits while the program has not read what came before: a busy channel must
        // not fill the line and hold the controller in a write.
        if (chatter && now_s() >= next_chatter && (pty.master < 0 || pty.unread() < 2048)) {
            ++chatter_count;
            answer += "\r\nN0CALL-" + std::to_string(chatter_count % 16) + ">APRS,WIDE1-1:>chatter " +
                      std::to_string(chatter_count) + "\r\n";
            next_chatter = now_s() + gap(rng) / 1000.0;
        }
        if (!answer.empty() && !write_all(fd, answer, nullptr) && !stop_requested()) alive = false;
        if (!alive) {
            std::cerr << "link_sim: the line is gone\n";
            status = 1;
            break;
        }
    }
    // What came just before the stop is still taken.
    std::string last;
    read_some(fd, 0, &last);
    raw.write(last);
    dev.feed(last);
    for (const std::string& packet : dev.take_lines()) out.write(packet + "\n");
    if (pty.master >= 0) {
        pty.close_all();
        pty.unpublish();
    } else {
        close(fd);
    }
    return status;
}
