// The process around the program: options, the backend, the exit status.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/backends.h"
#include "host/config.h"
#include "host/options.h"
#include "export/gpx.h"
#include "export/nmea.h"
#include "export/rehearse.h"
#include "feed/feed.h"
#include "frame/frame.h"
#include "receiver/aprs.h"
#include "frame/player.h"
#include "receiver/nmea_in.h"
#include "receiver/week_fix.h"

namespace gv {

int run_program(int argc, char** argv) {
    // Under a file-size limit a write past it fails with EFBIG, which the program reports,
    // instead of the signal killing it with its files unclosed.
    signal(SIGXFSZ, SIG_IGN);
    auto prog = std::make_unique<Program>();
    Program& p = *prog;
    p.con.program = &p;
    CommandLine line;
    try {
        int status = parse_options(argc, argv, p.con.options, p.aprs, p.setup.week_fix, line);
        if (status >= 0) return status;
        if (!p.con.options.clock.empty() && !set_virtual_clock(p.con.clock, p.con.options.clock))
            throw BadOption{"--clock needs YYYY-MM-DDTHH:MM:SS[.hh], not '" + p.con.options.clock + "'"};
    } catch (const BadOption& e) {
        std::fprintf(stderr, "gpsview: %s%s\n", e.message.c_str(), e.hint ? " (try --help)" : "");
        return 2;
    }

    Options& o = p.con.options;
    if (!o.rehearse_log.empty()) {
        RehearseCommand c;
        std::string why;
        if (!rehearse_settings(o, p.aprs, c, why)) {
            std::fprintf(stderr, "gpsview: %s (try --help)\n", why.c_str());
            return 2;
        }
        c.week_fix = p.setup.week_fix;
        return rehearse_command(c, p.aprs);
    }
    if (!line.feed.empty()) {
        p.feed.conninfo = line.feed;
        p.feed.station = line.station;
        if (p.feed.station.empty()) p.feed.station = p.aprs.callsign;
        if (p.feed.station.empty()) {
            char host[256] = "";
            if (gethostname(host, sizeof host - 1) != 0 || !*host) std::snprintf(host, sizeof host, "gpsview");
            p.feed.station = host;
        }
        if (!line.replay_feed.empty()) return replay_feed(p, line.replay_feed);
    }
    if (o.gpx) return gpx_command(o.gpx_log, o.gpx_out, p.setup.week_fix == 2, clock_day(p.con.clock));
    // The NMEA port is opened before the window, so that a wrong path is said like a bad option.
    if (!o.nmea_out.empty()) {
        std::string error;
        if (!open_nmea_port(o, error)) {
            std::fprintf(stderr, "gpsview: %s\n", error.c_str());
            return 2;
        }
    }
    if (!o.events.empty()) {
        p.con.events = std::fopen(o.events.c_str(), "w");
        if (!p.con.events) {
            std::fprintf(stderr, "gpsview: cannot write events to %s: %s\n", o.events.c_str(), std::strerror(errno));
            return 2;
        }
    }
    p.con.night = o.night == 1;
    int status = 0;
    try {
        if (!o.headless) {
            p.con.backend = make_window_backend(p.con);
            if (!p.con.backend) {
                std::fprintf(stderr, "gpsview: no display can be opened (is DISPLAY set?); use --headless to run "
                                     "without a window\n");
                throw EndProgram{1};
            }
        }
        if (o.headless) p.con.backend = make_headless_backend(p.con);
        // A hang-up of the terminal ends the run as Ctrl-C and SIGTERM do, in order.
        struct sigaction stop {};
        sigaction(SIGTERM, nullptr, &stop);
        sigaction(SIGHUP, &stop, nullptr);
        // The answers given beforehand (gpsview FILE is the mode 0 and the file name) are typed
        // at their prompts, as an operator would.
        p.answers.given = line.answers;
        play(p);
    } catch (const EndProgram& e) {
        status = e.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gpsview: %s\n", e.what());
        status = 2;
    }
    close_all(p.con);
    // What the log gained last, while the server is there to take it.
    finish_feed(p);
    signal(SIGHUP, SIG_DFL);
    if (line.save_config) {
        // What the prompts took counts, also in a run ended at a prompt.
        std::string why;
        if (line.config_path.empty())
            std::fprintf(stderr, "gpsview: no place for the settings: set HOME, XDG_CONFIG_HOME or --config FILE\n");
        else if (!write_config(line.config_path, settings_to_save(line, p.answers.taken), why))
            std::fprintf(stderr, "gpsview: the settings were not saved: %s\n", why.c_str());
    }
    if (p.con.backend) {
        try {
            p.con.backend->flush(p.con);
        } catch (...) {
        }
    }
    show_title_now(p.con, true);  // a change the rate held back
    log_event(p.con, "exit " + std::to_string(status));
    if (p.con.events) std::fclose(p.con.events);
    p.con.events = nullptr;
    return status;
}

}  // namespace gv
