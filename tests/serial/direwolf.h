// Debian's Dire Wolf as the tests' TNC: run without a sound card (ADEVICE stdin null, its
// standard input /dev/zero), it prints every frame it transmits, which the tests read back.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/rig.h"

namespace serialtest {

// A free TCP port for Dire Wolf, which takes only ports up to 49151 (and quietly uses its
// default 8001 for others): one below the system's own range that can be bound now.
inline int free_port() {
    std::random_device random;
    for (int tries = 0; tries < 200; ++tries) {
        int port = 20000 + static_cast<int>(random() % 12000);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (free) return port;
    }
    throw std::runtime_error("no free port for Dire Wolf");
}

inline bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// One frame Dire Wolf transmitted: its clock's time of day in seconds when it went out (with
// `stamped`; -1 without), and the frame as TNC2 text.
struct SentFrame {
    int at_s = -1;
    std::string text;
};

// Dire Wolf as the TNC, in the rig's directory.
struct DireWolf {
    Rig& rig;
    int port = free_port();
    bool pty = false;
    std::string mycall = "N0CALL";  // its own callsign: a real one for its own beacons
    std::string config;             // lines added to the configuration
    std::vector<std::string> env;   // its environment beyond the test's
    bool stamped = false;           // each frame with the time it went out (-T)
    Child proc;
    int runs = 0;
    std::string out;  // the output file of the current run

    DireWolf(Rig& r, bool with_pty) : rig(r), pty(with_pty) {}

    void start() {
        out = rig.path("direwolf" + std::to_string(++runs) + ".out");
        spit(rig.path("direwolf.conf"), "ADEVICE stdin null\nCHANNEL 0\nMYCALL " + mycall + "\nMODEM 1200\n"
                                        "KISSPORT " + std::to_string(port) + "\nAGWPORT 0\n" + config);
        std::string cmd = "exec direwolf -c direwolf.conf -t 0 -q hd" + std::string(pty ? " -p" : "") +
                          (stamped ? " -T %H:%M:%S" : "") + " < /dev/zero";
        proc.start({"/bin/sh", "-c", cmd}, rig.dir, env, out, out + ".err");
        ASSERT_TRUE(wait_until([&] { return slurp(out).find("Ready to accept KISS TCP client") != std::string::npos; }, 20))
            << slurp(out) << slurp(out + ".err");
        if (!pty) return;
        // Its pseudo-terminal, under a name of the test's own (the one it makes in /tmp is shared).
        std::smatch m;
        std::string text = slurp(out);
        ASSERT_TRUE(std::regex_search(text, m, std::regex("Virtual KISS TNC is available on (/dev/pts/[0-9]+)"))) << text;
        pts = m[1].str();
        unlink(rig.path("kisstnc").c_str());
        ASSERT_EQ(symlink(pts.c_str(), rig.path("kisstnc").c_str()), 0);
    }
    // Stopped, it leaves its /tmp/kisstnc behind: taken away when it is still ours.
    void stop() {
        proc.stop();
        char target[256] = {};
        if (pty && readlink("/tmp/kisstnc", target, sizeof target - 1) > 0 && pts == target) unlink("/tmp/kisstnc");
    }
    std::string pts;
    std::string link_path() const {
        return pty ? "kiss:" + rig.path("kisstnc") : "kiss://127.0.0.1:" + std::to_string(port);
    }
    // The frames it transmitted in this run: "[0L] frame", or "[0L HH:MM:SS] frame" stamped.
    std::vector<SentFrame> sent_frames() const {
        std::vector<SentFrame> frames;
        const std::regex line("\\[0L(?: (\\d\\d):(\\d\\d):(\\d\\d))?\\] (.*)");
        std::smatch m;
        for (const std::string& l : lines_of(slurp(out))) {
            if (!std::regex_match(l, m, line)) continue;
            SentFrame f;
            if (m[1].matched) f.at_s = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
            f.text = m[4];
            frames.push_back(f);
        }
        return frames;
    }
    std::vector<std::string> sent() const {
        std::vector<std::string> frames;
        for (const SentFrame& f : sent_frames()) frames.push_back(f.text);
        return frames;
    }
};

}  // namespace serialtest
