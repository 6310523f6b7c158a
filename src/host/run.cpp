// The process around the program: options, the backend, the exit status.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/backends.h"
#include "export/gpx.h"
#include "export/nmea.h"
#include "frame/frame.h"
#include "receiver/aprs.h"
#include "frame/player.h"
#include "receiver/nmea_in.h"
#include "receiver/week_fix.h"

namespace gv {

static const char* usage_text =
    "Usage: gpsview [OPTION]...\n"
    "Display and logger for a hand-held GPS receiver: live on a serial port, or replaying a log.\n"
    "\n"
    "  --headless        no window and no sound; keys come only from --script\n"
    "  --script FILE     keys and actions typed for the operator\n"
    "  --snap-dir DIR    where the script's snap writes its files (default .)\n"
    "  --events FILE     headless: one line per event (beep, open, close, exit)\n"
    "  --com1 PATH       what is behind COM1 (default /dev/ttyS0): a serial device with an\n"
    "                    optional speed (/dev/ttyUSB0,4800; without one the receiver's speed is\n"
    "                    found), tcp://HOST:PORT for NMEA over TCP, gpsd://HOST:PORT for a gpsd,\n"
    "                    kiss://HOST:PORT or kiss:/dev/PATH for a KISS TNC, none for no device\n"
    "  --com2 PATH       what is behind COM2 (default /dev/ttyS1), the same kinds (the link port\n"
    "                    may have none: the receiver alone, beacons off)\n"
    "  --nmea-log        an NMEA receiver's raw sentences also go beside the log (LOG.nmea)\n"
    "  --pace RATE       file mode: at most RATE records per second (default 0, unpaced)\n"
    "  --clock START     virtual clock from START (YYYY-MM-DDTHH:MM:SS[.hh]), moved by advance\n"
    "  --pace-clock X    file mode: replay at X times the records' own clock (0.5, 1, 10, 60);\n"
    "                    a step back in time or a gap over a minute goes on at once\n"
    "  --nmea-out PATH[,BAUD]\n"
    "                    NMEA 0183 (ZDA, RMC, GGA, GSA, GSV) for every record on the serial port\n"
    "                    or pseudo-terminal PATH, at 4800 (default) or 9600 bit/s, for gpsd and\n"
    "                    map programs; a sentence the port cannot take at once is dropped\n"
    "  --gpx LOG [OUT]   write the records of LOG as a GPX 1.1 track to OUT (default standard\n"
    "                    output) and exit; what is left out is counted on standard error\n"
    "  --callsign CALL[-SSID]\n"
    "                    APRS beacons through a KISS TNC on the link port (--com1 or --com2 as\n"
    "                    kiss://HOST:PORT or kiss:/dev/PATH[,BAUD]) go out from CALL; required there\n"
    "  --aprs-path PATH  the digipeaters of the beacons (default WIDE1-1,WIDE2-1; \"\" for none)\n"
    "  --aprs-symbol XY  the APRS symbol table and symbol (default \"/>\", a car)\n"
    "  --aprs-comment TEXT\n"
    "                    text at the end of each beacon (at most 27 characters)\n"
    "  --smart-beacon[=\"FAST_SPEED FAST_RATE SLOW_SPEED SLOW_RATE TURN_TIME TURN_ANGLE TURN_SLOPE\"]\n"
    "                    SmartBeaconing as Dire Wolf's SMARTBEACONING (default \"60 3:00 5 30:00 0:15\n"
    "                    30 255\"); the beacon-interval answer is the slow rate\n"
    "  --no-week-fix     show every date as received; by default a live receiver's date that lands\n"
    "                    within a week of today's (or --clock's) when moved on 1024 or 2048 weeks\n"
    "                    (the GPS week rollover) is moved on; the log keeps it as received\n"
    "  --week-fix        also move a replay's dates (and --gpx's) on by 1024 or 2048 weeks, the\n"
    "                    most that keep them on or before today's date\n"
    "  --verbose         say once what the program chose for itself (sound, scaling)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "Examples:\n"
    "  gpsview --gpx samples/kent-run.log kent-run.gpx\n"
    "  gpsview --script samples/drive.script --pace-clock 10\n"
    "  gpsview --script samples/drive.script --pace-clock 1 --nmea-out /dev/pts/5,4800\n"
    "\n"
    "Environment: GPS (directory prefix of the log and waypoint files), ASP (pixel aspect).\n"
    "In the window F1..F10 are the program's keys, F11 toggles full screen, F12 saves a picture.\n";

namespace {
struct BadOption {
    std::string message;
};
}  // namespace

static bool parse_rate(const char* text, double& out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(v >= 0) || v > 1e9) return false;
    out = v;
    return true;
}

// Parses argv into options; returns -1 to go on, or an exit status (help, version).
static int parse_options(int argc, char** argv, Options& o, AprsState& aprs, int16_t& week_fix) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) throw BadOption{std::string("option ") + name + " needs a value"};
            return argv[++i];
        };
        if (a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("gpsview %s\n", GPSVIEW_VERSION);
            return 0;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--script") {
            o.script = value("--script");
        } else if (a == "--snap-dir") {
            o.snap_dir = value("--snap-dir");
        } else if (a == "--events") {
            o.events = value("--events");
        } else if (a == "--com1") {
            o.com1 = value("--com1");
        } else if (a == "--com2") {
            o.com2 = value("--com2");
        } else if (a == "--pace") {
            std::string v = value("--pace");
            if (!parse_rate(v.c_str(), o.pace)) throw BadOption{"--pace needs a rate of 0 or more, not '" + v + "'"};
        } else if (a == "--clock") {
            o.clock = value("--clock");
        } else if (a == "--pace-clock") {
            std::string v = value("--pace-clock");
            if (!parse_rate(v.c_str(), o.pace_clock) || !(o.pace_clock > 0))
                throw BadOption{"--pace-clock needs a rate above 0, such as 0.5, 1 or 60, not '" + v + "'"};
        } else if (a == "--nmea-out") {
            std::string v = value("--nmea-out"), error;
            if (!parse_nmea_out(v, o.nmea_out, o.nmea_baud, error)) throw BadOption{error};
        } else if (a == "--week-fix" || a == "--no-week-fix") {
            // The receiver's dates across its week rollover (receiver/week_fix.h); the last one given counts.
            week_fix = a == "--week-fix" ? 2 : 0;
        } else if (a == "--nmea-log") {
            // Receivers that speak NMEA: the raw sentences as received, beside the log.
            o.nmea_log = true;
        } else if (a == "--gpx") {
            o.gpx = true;
            o.gpx_log = value("--gpx");
            // OUT is optional: the next word is taken unless it is an option.
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) o.gpx_out = argv[++i];
        } else if (a == "--callsign" || a == "--aprs-path" || a == "--aprs-symbol" || a == "--aprs-comment" ||
                   a == "--smart-beacon" || a.rfind("--smart-beacon=", 0) == 0) {
            // APRS beacons through a KISS link.
            std::string why;
            bool good = true;
            if (a == "--callsign") good = check_callsign(value("--callsign"), aprs.callsign, why);
            if (a == "--aprs-path") good = check_aprs_path(value("--aprs-path"), aprs.path, why);
            if (a == "--aprs-symbol") good = check_aprs_symbol(aprs.symbol = value("--aprs-symbol"), why);
            if (a == "--aprs-comment") good = check_aprs_comment(aprs.comment = value("--aprs-comment"), why);
            if (a.rfind("--smart-beacon", 0) == 0) aprs.smart_beacon = true;
            if (a.rfind("--smart-beacon=", 0) == 0) good = parse_smart_beacon(a.substr(15), aprs.smart, why);
            if (!good) throw BadOption{a + ": " + why};
        } else {
            throw BadOption{"unknown option '" + a + "'"};
        }
    }
    // A port path that names nothing usable is said now, not after the set-up's prompts.
    for (const char* option : {"--com1", "--com2"}) {
        const std::string& port = std::string(option) == "--com1" ? o.com1 : o.com2;
        PortPath where;
        std::string why;
        if (!parse_port_path(port, where, why)) throw BadOption{std::string(option) + " " + why};
        bool kiss = where.kind == PortPath::kiss_tcp || where.kind == PortPath::kiss_serial;
        if (kiss && aprs.callsign.empty())
            throw BadOption{port + " is a KISS TNC: its beacons need --callsign CALL[-SSID]"};
    }
    if (o.pace > 0 && o.pace_clock > 0) throw BadOption{"--pace and --pace-clock do not go together; choose one"};
    return -1;
}

int run_program(int argc, char** argv) {
    // Under a file-size limit a write past it fails with EFBIG, which the program reports,
    // instead of the signal killing it with its files unclosed.
    signal(SIGXFSZ, SIG_IGN);
    auto prog = std::make_unique<Program>();
    Program& p = *prog;
    p.con.program = &p;
    try {
        int status = parse_options(argc, argv, p.con.options, p.aprs, p.setup.week_fix);
        if (status >= 0) return status;
        if (!p.con.options.clock.empty() && !set_virtual_clock(p.con.clock, p.con.options.clock))
            throw BadOption{"--clock needs YYYY-MM-DDTHH:MM:SS[.hh], not '" + p.con.options.clock + "'"};
    } catch (const BadOption& e) {
        std::fprintf(stderr, "gpsview: %s (try --help)\n", e.message.c_str());
        return 2;
    }

    Options& o = p.con.options;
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
        play(p);
    } catch (const EndProgram& e) {
        status = e.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gpsview: %s\n", e.what());
        status = 2;
    }
    close_all(p.con);
    signal(SIGHUP, SIG_DFL);
    if (p.con.backend) {
        try {
            p.con.backend->flush(p.con);
        } catch (...) {
        }
    }
    log_event(p.con, "exit " + std::to_string(status));
    if (p.con.events) std::fclose(p.con.events);
    p.con.events = nullptr;
    return status;
}

}  // namespace gv
