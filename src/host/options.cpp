// The command line, as GNU programs take theirs: -h and -V beside --help and --version,
// --opt=value and --opt value alike, options and words in any order, and -- ending the options.
#include "host/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "export/nmea.h"
#include "machine/port_path.h"
#include "program/program.h"
#include "receiver/aprs.h"

namespace gv {

static const char* usage_text =
    "Usage: gpsview [OPTION]... [FILE]\n"
    "Display and logger for a hand-held GPS receiver: live on a serial port, or replaying a log.\n"
    "With FILE the log FILE is replayed: the operation mode is answered 0 (File) and the file name\n"
    "FILE, on the screen as if typed; the other start-up prompts are asked as usual.\n"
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
    "  --checkpoint-every N  file mode: a seek starts from the state kept every N records (16384)\n"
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
    "  -h, --help        this text\n"
    "  -V, --version     the version and the licence\n"
    "\n"
    "An option's value follows it as the next word or after '=' (--com1=/dev/ttyUSB0); only\n"
    "--smart-beacon takes its value after '=' alone. -- ends the options: every word after it is\n"
    "FILE (or --gpx's OUT), even one that starts with '-'.\n"
    "\n"
    "Examples:\n"
    "  gpsview samples/kent-run.log\n"
    "  gpsview --gpx samples/kent-run.log kent-run.gpx\n"
    "  gpsview --script samples/drive.script --pace-clock 10\n"
    "  gpsview --script samples/drive.script --pace-clock 1 --nmea-out /dev/pts/5,4800\n"
    "\n"
    "Exit status:\n"
    "  0  an orderly end (F10, E after the end of the input, preset 10, the window closed, Ctrl-C)\n"
    "  1  the program's error report (a device or file it cannot use), no display to open, or a\n"
    "     --gpx that cannot read its log or write its track\n"
    "  2  a bad option, or a start-up failure: the script, the events file or the --nmea-out\n"
    "     port cannot be used\n"
    "  3  a headless script has run out while the program waits for the keyboard (the screen is\n"
    "     then in exhausted.png and exhausted.txt in the snap directory)\n"
    "\n"
    "Environment: GPS (directory prefix of the log and waypoint files), ASP (pixel aspect).\n"
    "In the window F1..F10 are the program's keys, F11 toggles full screen, F12 saves a picture.\n";

static const char* version_text =
    "gpsview " GPSVIEW_VERSION "\n"
    "Copyright (c) 2027, the gpsview developers\n"
    "Licence: BSD-2-Clause <https://opensource.org/licenses/BSD-2-Clause>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

namespace {

enum class Takes { nothing, value, value_after_equals };

struct OptionRule {
    const char* name;  // without the leading --
    char letter;       // the short form, or 0
    Takes takes;
    bool live_only;    // for a receiver on a serial port: nothing to do in a replay of FILE
};

const OptionRule option_rules[] = {
    {"help", 'h', Takes::nothing, false},        {"version", 'V', Takes::nothing, false},
    {"verbose", 0, Takes::nothing, false},       {"headless", 0, Takes::nothing, false},
    {"script", 0, Takes::value, false},          {"snap-dir", 0, Takes::value, false},
    {"events", 0, Takes::value, false},          {"com1", 0, Takes::value, true},
    {"com2", 0, Takes::value, true},             {"pace", 0, Takes::value, false},
    {"clock", 0, Takes::value, false},           {"pace-clock", 0, Takes::value, false},
    {"nmea-out", 0, Takes::value, false},        {"week-fix", 0, Takes::nothing, false},
    {"no-week-fix", 0, Takes::nothing, false},   {"nmea-log", 0, Takes::nothing, true},
    {"gpx", 0, Takes::value, false},             {"callsign", 0, Takes::value, true},
    {"aprs-path", 0, Takes::value, true},        {"aprs-symbol", 0, Takes::value, true},
    {"aprs-comment", 0, Takes::value, true},     {"smart-beacon", 0, Takes::value_after_equals, true},
    {"checkpoint-every", 0, Takes::value, false},
};

// The file-name prompt takes at most this many characters (read_line's limit).
constexpr size_t prompt_limit = 255;

const OptionRule* find_long(const std::string& name) {
    for (const OptionRule& s : option_rules)
        if (name == s.name) return &s;
    return nullptr;
}

const OptionRule* find_short(char letter) {
    for (const OptionRule& s : option_rules)
        if (s.letter != 0 && s.letter == letter) return &s;
    return nullptr;
}

bool parse_rate(const std::string& text, double& out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || errno != 0 || !(v >= 0) || v > 1e9) return false;
    out = v;
    return true;
}

struct Parsed {
    Options& o;
    AprsState& aprs;
    int16_t& week_fix;
    const OptionRule* live_option = nullptr;  // the first live-only option given
};

// Takes one option with its value (has_value: one was given). Returns an exit status, or -1.
int apply(Parsed& in, const OptionRule& rule, const std::string& value, bool has_value) {
    Options& o = in.o;
    AprsState& aprs = in.aprs;
    const std::string name = std::string("--") + rule.name;
    if (rule.live_only && !in.live_option) in.live_option = &rule;
    if (name == "--help") {
        std::fputs(usage_text, stdout);
        return 0;
    } else if (name == "--version") {
        std::fputs(version_text, stdout);
        return 0;
    } else if (name == "--verbose") {
        o.verbose = true;
    } else if (name == "--headless") {
        o.headless = true;
    } else if (name == "--script") {
        o.script = value;
    } else if (name == "--snap-dir") {
        o.snap_dir = value;
    } else if (name == "--events") {
        o.events = value;
    } else if (name == "--com1") {
        o.com1 = value;
    } else if (name == "--com2") {
        o.com2 = value;
    } else if (name == "--pace") {
        if (!parse_rate(value, o.pace)) throw BadOption{"--pace needs a rate of 0 or more, not '" + value + "'"};
    } else if (name == "--clock") {
        o.clock = value;
    } else if (name == "--checkpoint-every") {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end || n < 1) throw BadOption{"--checkpoint-every needs a record count of 1 or more, not '" + value + "'"};
        o.checkpoint_every = n;
    } else if (name == "--pace-clock") {
        if (!parse_rate(value, o.pace_clock) || !(o.pace_clock > 0))
            throw BadOption{"--pace-clock needs a rate above 0, such as 0.5, 1 or 60, not '" + value + "'"};
    } else if (name == "--nmea-out") {
        std::string error;
        if (!parse_nmea_out(value, o.nmea_out, o.nmea_baud, error)) throw BadOption{error};
    } else if (name == "--week-fix" || name == "--no-week-fix") {
        // The receiver's dates across its week rollover (receiver/week_fix.h); the last one given counts.
        in.week_fix = name == "--week-fix" ? 2 : 0;
    } else if (name == "--nmea-log") {
        // Receivers that speak NMEA: the raw sentences as received, beside the log.
        o.nmea_log = true;
    } else if (name == "--gpx") {
        o.gpx = true;
        o.gpx_log = value;
    } else {
        // APRS beacons through a KISS link.
        std::string why;
        bool good = true;
        if (name == "--callsign") good = check_callsign(value, aprs.callsign, why);
        if (name == "--aprs-path") good = check_aprs_path(value, aprs.path, why);
        if (name == "--aprs-symbol") good = check_aprs_symbol(aprs.symbol = value, why);
        if (name == "--aprs-comment") good = check_aprs_comment(aprs.comment = value, why);
        if (name == "--smart-beacon") {
            aprs.smart_beacon = true;
            if (has_value) good = parse_smart_beacon(value, aprs.smart, why);
        }
        if (!good) throw BadOption{name + (has_value && rule.takes == Takes::value_after_equals ? "=" + value : "") + ": " + why};
    }
    return -1;
}

// The one word after the options: the replay, answered at the prompts as typed.
void check_replay_file(const Parsed& in, const std::string& file) {
    if (in.live_option)
        throw BadOption{std::string("--") + in.live_option->name + " is for a live receiver; it does nothing in the replay of " + file};
    if (file.empty()) throw BadOption{"the replay file name is empty"};
    for (char c : file)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            throw BadOption{"the replay file name has a control character, which the file-name prompt cannot take"};
    if (file.size() > prompt_limit)
        throw BadOption{"the replay file name is longer than the " + std::to_string(prompt_limit) +
                        " characters the file-name prompt takes"};
}

}  // namespace

int parse_options(int argc, char** argv, Options& o, AprsState& aprs, int16_t& week_fix, CommandLine& line) {
    Parsed in{o, aprs, week_fix};
    std::vector<std::string> words;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options_ended || a == "-" || a.empty() || a[0] != '-') {
            words.push_back(a);
        } else if (a == "--") {
            options_ended = true;
        } else if (a.rfind("--", 0) == 0) {
            const size_t equals = a.find('=');
            const std::string name = a.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionRule* rule = find_long(name);
            if (!rule) throw BadOption{"unknown option '" + a + "'"};
            const bool has_value = equals != std::string::npos;
            std::string value = has_value ? a.substr(equals + 1) : std::string();
            if (rule->takes == Takes::nothing && has_value)
                throw BadOption{"option --" + name + " takes no value, not '" + value + "'"};
            if (rule->takes == Takes::value && !has_value) {
                if (i + 1 >= argc) throw BadOption{"option --" + name + " needs a value"};
                value = argv[++i];
            }
            int status = apply(in, *rule, value, has_value || rule->takes == Takes::value);
            if (status >= 0) return status;
        } else {
            // Short options: only letters that take no value, so they may stand together (-hV).
            for (size_t k = 1; k < a.size(); ++k) {
                const OptionRule* rule = find_short(a[k]);
                if (!rule) throw BadOption{"unknown option '-" + std::string(1, a[k]) + "'"};
                int status = apply(in, *rule, std::string(), false);
                if (status >= 0) return status;
            }
        }
    }
    if (o.gpx) {
        // --gpx LOG [OUT]: the one word is OUT.
        if (words.size() > 1) throw BadOption{"--gpx takes one OUT, not '" + words[0] + "' and '" + words[1] + "'"};
        if (words.size() == 1) o.gpx_out = words[0];
    } else if (words.size() > 1) {
        throw BadOption{"one replay file at a time, not '" + words[0] + "' and '" + words[1] + "'"};
    } else if (words.size() == 1) {
        check_replay_file(in, words[0]);
        line.replay_file = words[0];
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

}  // namespace gv
