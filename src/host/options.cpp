// The command line, as GNU programs take theirs: -h and -V beside --help and --version,
// --opt=value and --opt value alike, options and words in any order, and -- ending the options.
#include "host/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "export/nmea.h"
#include "host/config.h"
#include "feed/feed.h"
#include "machine/port_path.h"
#include "program/program.h"
#include "receiver/aprs.h"

namespace gv {

// The text is kept by hand and nothing ties it to option_rules: an option added or changed there
// needs its paragraph here as well. It goes out through fputs, not printf, so a percent sign in it
// would need no doubling.
static const char* usage_text =
    "Usage: gpsview [OPTION]... [FILE]\n"
    "Display and logger for a hand-held GPS receiver: live on a serial port, or replaying a log.\n"
    "With FILE the log FILE is replayed: the operation mode is answered 0 (File) and the file name\n"
    "FILE, on the screen as if typed; the other start-up prompts are asked as usual.\n"
    "\n"
    "  --headless        no window and no sound; keys come only from --script\n"
    "  --script FILE     keys and actions typed for the operator\n"
    "  --snap-dir DIR    where the script's snap writes its files (default .)\n"
    "  --events FILE     headless: one line per event (beep, open, close, title, exit)\n"
    "  --com1 PATH       what is behind COM1 (default /dev/ttyS0): a serial device with an\n"
    "                    optional speed (/dev/ttyUSB0,4800; without one the receiver's speed is\n"
    "                    found), tcp://HOST:PORT for NMEA over TCP, gpsd://HOST:PORT for a gpsd,\n"
    "                    kiss://HOST:PORT or kiss:/dev/PATH for a KISS TNC, none for no device\n"
    "  --com2 PATH       what is behind COM2 (default /dev/ttyS1), the same kinds (the link port\n"
    "                    may have none: the receiver alone, beacons off); auto for the receiver's\n"
    "                    port: a gpsd on this machine, else the first serial device that speaks.\n"
    "                    A receiver's device named and not there yet is waited for at the open\n"
    "                    (a USB receiver plugged in late; F10 ends the wait)\n"
    "  --auto-gpsd HOST:PORT\n"
    "                    where auto looks for a gpsd first (default localhost:2947; none: nowhere)\n"
    "  --auto-devices PATTERNS\n"
    "                    the devices auto listens to, ':' between patterns (default\n"
    "                    /dev/serial/by-id/*:/dev/ttyUSB*:/dev/ttyACM*)\n"
    "  --nmea-log        an NMEA receiver's raw sentences also go beside the log (LOG.nmea)\n"
    "  --gpx-live        the track also as GPX 1.1 beside the log (LOG.gpx), a whole document at\n"
    "                    any moment; F2's comments as waypoints\n"
    "  --night on|off|auto\n"
    "                    the window in dark red on black (Ctrl-N toggles it); auto: from the end\n"
    "                    of civil twilight at the fix to its start in the morning\n"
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
    "  --rehearse LOG    the beacons a live run over the drive LOG would send, one a line (APRS as\n"
    "                    TNC2 text with --callsign, else the raw records), a tab, why, a tab, the\n"
    "                    record; a summary on standard error; the track and beacons as GPX; exit\n"
    "  --compare SETTING the rehearsal again with SETTING: SECONDS (the interval alone), smart, or\n"
    "                    SmartBeaconing's seven values as --smart-beacon takes them\n"
    "  --rehearse-gpx FILE\n"
    "                    where the rehearsal's GPX goes (default LOG's name and .beacons.gpx, here)\n"
    "  --gap-minutes N   the rehearsal's summary counts gaps over N minutes (default 10)\n"
    "  --no-week-fix     show every date as received; by default a live receiver's date that lands\n"
    "                    within a week of today's (or --clock's) when moved on 1024 or 2048 weeks\n"
    "                    (the GPS week rollover) is moved on; the log keeps it as received\n"
    "  --week-fix        also move a replay's dates (and --gpx's) on by 1024 or 2048 weeks, the\n"
    "                    most that keep them on or before today's date\n"
    "  --feed CONNINFO   every logged record also into the PostgreSQL/PostGIS table gpsview_track,\n"
    "                    with the log as the queue (CONNINFO: any libpq connection string; the\n"
    "                    password from ~/.pgpass, PGPASSWORD or a service file, never in CONNINFO)\n"
    "  --station NAME    the feed's name for this vehicle (default the callsign, else the host name)\n"
    "  --replay-feed LOG with --feed: LOG into the table the same way, then exit\n"
    "  --verbose         say once what the program chose for itself (sound, scaling)\n"
    "The start-up prompts answered beforehand, on the screen as if typed (a prompt not reached\n"
    "leaves its answer unused):\n"
    "  --mode MODE       the operation mode: 0 or file, 1 or com1, 2 or com2\n"
    "  --replay FILE     the replay file (mode 0), as gpsview FILE\n"
    "  --preset N        the preset: 1..5 (F1..F5), or 6 (F6, SET: the start position is asked)\n"
    "  --start X,Y       the start position (55,24..463,199)\n"
    "  --plot-mode M     the plot mode (0 or 1)\n"
    "  --scale KM        the plot scale, km a grid square\n"
    "  --ellipsoid L     the reference ellipsoid (A..Z)\n"
    "  --beacon-interval S\n"
    "                    the first beacon interval asked, in seconds (F4 asks again); also the\n"
    "                    interval the rehearsal takes (default 30)\n"
    "Settings: name = value lines of the long options (# starts a comment line), read before the\n"
    "command line, which overrides them:\n"
    "  --config FILE     the settings file (default $XDG_CONFIG_HOME/gpsview/gpsview.conf, or\n"
    "                    ~/.config/gpsview/gpsview.conf)\n"
    "  --no-config       read no settings file\n"
    "  --save-config     at the end write this run's options and prompt answers into the settings\n"
    "                    file (not --script, --events, --snap-dir or --clock)\n"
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
    "  2  a bad option or settings file line, or a start-up failure: the script, the events file or the --nmea-out\n"
    "     port cannot be used\n"
    "  3  a headless script has run out while the program waits for the keyboard (the screen is\n"
    "     then in exhausted.png and exhausted.txt in the snap directory)\n"
    "\n"
    "Environment: GPS (directory prefix of the log and waypoint files), ASP (pixel aspect).\n"
    "In the window F1..F10 are the program's keys, F11 toggles full screen, F12 saves a picture,\n"
    "Ctrl-N toggles the night picture.\n";

// GPSVIEW_VERSION is joined to its neighbours as the text is compiled, so it has to be defined as
// a quoted string literal.
static const char* version_text =
    "gpsview " GPSVIEW_VERSION "\n"
    "Copyright (c) 2027, the gpsview developers\n"
    "Licence: BSD-2-Clause <https://opensource.org/licenses/BSD-2-Clause>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

namespace {

// How an option comes by its value. With nothing, --name=x is refused. With value, the text after
// '=' is used or else the next word, whatever it looks like. With value_after_equals the next word
// is left alone, so in "--smart-beacon drive.log" the file name stays a word of its own.
enum class Takes { nothing, value, value_after_equals };

// One row of the option table. Both the command line and the settings file look their names up in
// it, so the two accept the same long names, less those in not_in_settings.
struct OptionRule {
    const char* name;  // without the leading --
    // Most rows hold 0 here, which is why find_short tests for it before comparing.
    char letter;       // the short form, or 0
    Takes takes;
    // Consulted for command-line options alone: beside a replay named there, parse_options refuses
    // the run. The same option in the settings file is let through, so one file can serve live
    // runs and replays.
    bool live_only;    // for a receiver on a serial port: nothing to do in a replay of FILE
};

// The order of the rows matters only to option_names, which returns it. A new row also needs a
// branch in apply, because a name that no branch there knows ends in the APRS group, which accepts
// it without effect.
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
    {"rehearse", 0, Takes::value, false},        {"rehearse-gpx", 0, Takes::value, false},
    {"compare", 0, Takes::value, false},
    {"gap-minutes", 0, Takes::value, false},     {"gpx-live", 0, Takes::nothing, true},
    {"night", 0, Takes::value, false},
    {"config", 0, Takes::value, false},          {"no-config", 0, Takes::nothing, false},
    {"save-config", 0, Takes::nothing, false},   {"mode", 0, Takes::value, false},
    {"replay", 0, Takes::value, false},          {"preset", 0, Takes::value, true},
    {"start", 0, Takes::value, false},           {"plot-mode", 0, Takes::value, false},
    {"scale", 0, Takes::value, false},           {"ellipsoid", 0, Takes::value, true},
    {"beacon-interval", 0, Takes::value, true},   {"auto-gpsd", 0, Takes::value, true},
    {"auto-devices", 0, Takes::value, true},
    {"feed", 0, Takes::value, true},             {"station", 0, Takes::value, true},
    {"replay-feed", 0, Takes::value, false},
    {"checkpoint-every", 0, Takes::value, false},
};

// What only the command line may ask: the settings file never ends a run before it starts.
const char* const not_in_settings[] = {"help", "version", "gpx", "config", "no-config", "save-config"};
// What belongs to one run (a test's or a demonstration's): the file may hold it, --save-config
// does not write it.
const char* const not_saved[] = {"headless", "script", "events", "snap-dir", "clock"};

// Refuses an empty name and the ASCII control characters, DEL (127) included. Bytes of 128 and
// above pass, so a name in UTF-8 is accepted.
bool good_station(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    // The cast in the test above matters where char is signed: the UTF-8 byte 0xC3 would otherwise
    // read as -61 and count as a control character.
    return true;
}

// The file-name prompt takes at most this many characters (read_line's limit).
constexpr size_t prompt_limit = 255;

// The whole name has to match: "head" does not find headless. The pointer leads into the constant
// table, so it stays valid for the whole run and can be kept in Given and Parsed. A name not in
// the table gives nullptr.
const OptionRule* find_long(const std::string& name) {
    for (const OptionRule& s : option_rules)
        if (name == s.name) return &s;
    return nullptr;
}

// Upper and lower case differ: 'V' finds version and 'v' finds nothing.
const OptionRule* find_short(char letter) {
    for (const OptionRule& s : option_rules)
        if (s.letter != 0 && s.letter == letter) return &s;
    return nullptr;
}

// Reads a number from 0 to 1e9 that must fill the whole text: "2.5" passes, while "2.5x", "-1" and
// an empty text do not. On failure out keeps its old value.
bool parse_rate(const std::string& text, double& out) {
    char* end = nullptr;
    // strtod reports a number out of range only through errno and does not clear it on success, so
    // an older error would otherwise be taken for this call's.
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // Written as !(v >= 0) and not v < 0, because every comparison with a NaN is false and strtod
    // reads "nan" as a number. The upper limit also shuts out "inf", and it keeps the result small
    // enough for the casts to int in apply.
    if (end == text.c_str() || *end != '\0' || errno != 0 || !(v >= 0) || v > 1e9) return false;
    out = v;
    return true;
}

// What the options are gathered into as they are taken. The references are to the caller's
// objects, so an option's effect is there at once, even if a later option throws. The other fields
// keep apart what the command line itself said, for the checks at the end of parse_options.
struct Parsed {
    Options& o;
    AprsState& aprs;
    int16_t& week_fix;
    CommandLine& line;
    bool from_command_line = false;
    // Set once and then left, so the error message names the first such option in the order given.
    const OptionRule* live_option = nullptr;  // the first live-only option the command line gave
    // Kept beside answers.mode because only a contradiction on the command line is an error; a
    // mode from the settings file gives way to a replay named there.
    std::string command_line_mode = {};       // --mode on the command line, as a digit
    std::string command_line_replay = {};     // FILE or --replay on the command line
};

// One option as given: the rule, its value, and where (for the settings file's lines).
struct Given {
    // Points into option_rules and is not nullptr: both places that build a Given have already
    // refused an unknown name.
    const OptionRule* rule;
    std::string value;
    bool has_value;
    std::string where;  // "PATH:LINE" in the settings file, "" on the command line
};

// The file-name prompt's rules for a replay file given beforehand.
void check_file_answer(const std::string& file) {
    // The answer is typed at the prompt later, so what the prompt could not take is refused here,
    // before the program starts. Whether the file exists is not looked at.
    if (file.empty()) throw BadOption{"the replay file name is empty"};
    for (char c : file)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            throw BadOption{"the replay file name has a control character, which the file-name prompt cannot take"};
    // The size counts bytes, not letters: 255 bytes pass and 256 do not, and a letter that takes
    // two bytes in UTF-8 counts twice.
    if (file.size() > prompt_limit)
        throw BadOption{"the replay file name is longer than the " + std::to_string(prompt_limit) +
                        " characters the file-name prompt takes"};
}

// A start-up answer given beforehand must be one its prompt takes at once: it is typed there.
std::string start_answer(const std::string& name, const std::string& value) {
    // Filled by the numbers lambda. The tests below read v[0] and v[1] only to the right of &&,
    // after numbers has returned true; swapping the two sides would index an empty vector.
    std::vector<double> v;
    auto numbers = [&](int n, bool integers) {
        // The prompt drops a control character as it is typed: it would not be on the screen.
        for (char c : value)
            if (static_cast<unsigned char>(c) < 32) return false;
        // The length is held to the prompt's limit as well, since the text itself, not the number
        // read from it, is what gets typed.
        return value.size() <= prompt_limit && parse_numbers(value, n, integers, v);
    };
    // The one answer that is rewritten: both "com2" and "2" come back as "2". parse_options relies
    // on this when it compares the command line's mode with "0".
    if (name == "mode") {
        const char* names[] = {"file", "com1", "com2"};
        for (int m = 0; m <= 2; ++m)
            if (value == std::to_string(m) || value == names[m]) return std::to_string(m);
        throw BadOption{"--mode needs 0 or file, 1 or com1, 2 or com2, not '" + value + "'"};
    }
    if (name == "preset") {
        // Exactly one character is taken, so "10" and " 3" are both refused although a number
        // could be read from them.
        if (value.size() == 1 && value[0] >= '1' && value[0] <= '6') return value;
        throw BadOption{"--preset needs 1 to 5 (F1 to F5) or 6 (F6, SET), not '" + value + "'"};
    }
    if (name == "start") {
        // Both ends of each range are allowed: 55,24 and 463,199 pass, while 54,24 and 463,200 are
        // refused.
        if (numbers(2, true) && v[0] >= 55 && v[0] <= 463 && v[1] >= 24 && v[1] <= 199) return value;
        throw BadOption{"--start needs X,Y within 55,24..463,199, not '" + value + "'"};
    }
    if (name == "plot-mode") {
        if (numbers(1, true) && (v[0] == 0 || v[0] == 1)) return value;
        throw BadOption{"--plot-mode needs 0 or 1, not '" + value + "'"};
    }
    if (name == "scale") {
        // The range is tested after narrowing to float, so a value above 0 as a double but too
        // small for a float becomes 0 and is refused. A text that is no number takes the same way
        // out, as 0.
        const float km = numbers(1, false) ? static_cast<float>(v[0]) : 0.0f;
        if (km > 0.0f && std::isfinite(km)) return value;
        throw BadOption{"--scale needs the km of a grid square above 0, not '" + value + "'"};
    }
    if (name == "ellipsoid") {
        // Either case of the letter passes and is handed on as given. The cast is needed because
        // isalpha is undefined for a negative char.
        if (value.size() == 1 && std::isalpha(static_cast<unsigned char>(value[0]))) return value;
        throw BadOption{"--ellipsoid needs one letter A..Z, not '" + value + "'"};
    }
    // The beacon interval: whole seconds (ten at the least, as the prompt takes them).
    if (numbers(1, true) && v[0] >= 0) return value;
    // Reached by every name not handled above, so a new start-up answer needs its branch before
    // this point, or it will be judged and reported as a beacon interval.
    throw BadOption{"--beacon-interval needs whole seconds, not '" + value + "'"};
}

// Takes one option with its value (has_value: one was given). Returns an exit status, or -1.
int apply(Parsed& in, const OptionRule& rule, const std::string& value, bool has_value) {
    // The chain below compares the name with its dashes, and the same string opens many of the
    // messages. A bad value throws BadOption, which take passes on; values are taken one by one,
    // so what needs two options together is checked at the end of parse_options.
    Options& o = in.o;
    AprsState& aprs = in.aprs;
    StartAnswers& answers = in.line.answers;
    const std::string name = std::string("--") + rule.name;
    // Noted before the value is looked at. The replay may be named further on in the command line,
    // so nothing can be refused yet.
    if (rule.live_only && !in.live_option && in.from_command_line) in.live_option = &rule;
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
    } else if (name == "--com1" || name == "--com2") {
        // A port path that names nothing usable is said now, not after the set-up's prompts.
        PortPath where;
        // The parsed path is dropped here and only the verdict counts: the option keeps the text
        // as given, and parse_options parses it again for the KISS check.
        std::string why;
        if (!parse_port_path(value, where, why)) throw BadOption{name + " " + why};
        (name == "--com1" ? o.com1 : o.com2) = value;
        (name == "--com1" ? o.com1_named : o.com2_named) = true;
    } else if (name == "--pace") {
        // 0 is a valid rate here and means unpaced, so --pace 0 on the command line undoes a rate
        // from the settings file.
        if (!parse_rate(value, o.pace)) throw BadOption{"--pace needs a rate of 0 or more, not '" + value + "'"};
    } else if (name == "--clock") {
        o.clock = value;
    } else if (name == "--checkpoint-every") {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        // The number has to fill the whole word: "500k" stops at the k and is refused. An empty
        // value leaves nothing for strtol to read, and is refused with the same message.
        if (value.empty() || *end || n < 1) throw BadOption{"--checkpoint-every needs a record count of 1 or more, not '" + value + "'"};
        o.checkpoint_every = n;
    } else if (name == "--pace-clock") {
        // parse_rate lets 0 through, as --pace needs it; a replay clock running at 0 times the
        // records' own would stand still, so the second test refuses it.
        if (!parse_rate(value, o.pace_clock) || !(o.pace_clock > 0))
            throw BadOption{"--pace-clock needs a rate above 0, such as 0.5, 1 or 60, not '" + value + "'"};
    } else if (name == "--nmea-out") {
        std::string error;
        if (!parse_nmea_out(value, o.nmea_out, o.nmea_baud, error)) throw BadOption{error};
    } else if (name == "--week-fix" || name == "--no-week-fix") {
        // The receiver's dates across its week rollover (receiver/week_fix.h); the last one given counts.
        in.week_fix = name == "--week-fix" ? 2 : 0;
    } else if (name == "--night") {
        if (value != "on" && value != "off" && value != "auto")
            throw BadOption{"--night takes on, off or auto, not '" + value + "'"};
        // The value has passed the test above, so the 0 at the end can only stand for off.
        o.night = value == "on" ? 1 : value == "auto" ? 2 : 0;
    } else if (name == "--gpx-live") {
        o.gpx_live = true;
    } else if (name == "--nmea-log") {
        // Receivers that speak NMEA: the raw sentences as received, beside the log.
        o.nmea_log = true;
    } else if (name == "--rehearse" || name == "--rehearse-gpx" || name == "--compare") {
        (name == "--rehearse" ? o.rehearse_log : name == "--compare" ? o.compare : o.rehearse_gpx) = value;
        // An empty value cannot be let through: parse_options tells whether these options were
        // given by whether their texts are empty, so --rehearse= would otherwise count as not
        // given at all.
        if (value.empty()) throw BadOption{name + " needs a value"};
    } else if (name == "--gap-minutes") {
        double v = 0;
        // Comparing with the cast value keeps out fractions: 10.5 becomes 10 and differs. The cast
        // may come before the range test because parse_rate has already limited v to 1e9, which an
        // int of 32 bits holds.
        if (!parse_rate(value, v) || v != static_cast<int>(v) || v < 1 || v > 32767)
            throw BadOption{name + " needs a whole number from 1 to 32767, not '" + value + "'"};
        o.gap_minutes = static_cast<int>(v);
    } else if (name == "--gpx") {
        // Besides asking for the export, the flag changes what a plain word means: parse_options
        // then takes it as OUT and not as a replay file.
        o.gpx = true;
        o.gpx_log = value;
    } else if (name == "--config" || name == "--no-config") {
        // Taken before the settings file is read (parse_options).
    } else if (name == "--save-config") {
        in.line.save_config = true;
    } else if (name == "--auto-gpsd") {
        PortPath where;
        std::string why;
        if (value != "none" && !parse_port_path("gpsd://" + value, where, why))
            throw BadOption{"--auto-gpsd needs HOST:PORT or none, not '" + value + "'"};
        o.auto_gpsd = value;
    } else if (name == "--auto-devices") {
        o.auto_devices = value;
    } else if (name == "--mode") {
        answers.mode = start_answer(rule.name, value);
        // Holds the digit and not the word as typed, so --mode file counts as "0" in the check
        // against a replay file.
        if (in.from_command_line) in.command_line_mode = answers.mode;
    } else if (name == "--replay") {
        check_file_answer(value);
        answers.file = value;
        // answers.file may also come from the settings file; this copy is what lets parse_options
        // tell two replays on one command line from one that overrides the file's.
        if (in.from_command_line) in.command_line_replay = value;
    } else if (name == "--preset") {
        answers.preset = start_answer(rule.name, value);
    } else if (name == "--start") {
        answers.start = start_answer(rule.name, value);
    } else if (name == "--plot-mode") {
        answers.plot_mode = start_answer(rule.name, value);
    } else if (name == "--scale") {
        answers.scale = start_answer(rule.name, value);
    } else if (name == "--ellipsoid") {
        answers.ellipsoid = start_answer(rule.name, value);
    } else if (name == "--beacon-interval") {
        // The prompt's first answer, and the interval a rehearsal takes.
        answers.beacon_interval = start_answer(rule.name, value);
        double v = 0;
        // start_answer lets 0 through and sets no upper limit, so the range is narrowed here: 0
        // and 32768 are refused, 1 and 32767 pass. The answer keeps the text for the prompt, and
        // o.beacon_interval the number.
        if (!parse_rate(value, v) || v < 1 || v > 32767)
            throw BadOption{name + " needs a whole number from 1 to 32767, not '" + value + "'"};
        o.beacon_interval = static_cast<int>(v);
    } else if (name == "--feed" || name == "--station" || name == "--replay-feed") {
        // The feed into PostgreSQL (feed/feed.h).
        std::string why;
        // Stands before the value is stored, and before take remembers it, so a CONNINFO refused
        // for its password reaches neither the feed nor the settings that --save-config writes.
        if (name == "--feed" && conninfo_has_password(value, why)) throw BadOption{"--feed: " + why};
        if (name == "--station" && !good_station(value)) throw BadOption{"--station needs a name of printable characters, not '" + value + "'"};
        (name == "--feed" ? in.line.feed : name == "--station" ? in.line.station : in.line.replay_feed) = value;
    } else {
        // APRS beacons through a KISS link.
        std::string why;
        // At most one of the tests below matches, since each asks for a different name, so good
        // and why speak of a single check.
        bool good = true;
        if (name == "--callsign") good = check_callsign(value, aprs.callsign, why);
        if (name == "--aprs-path") good = check_aprs_path(value, aprs.path, why);
        // Symbol and comment are stored first and then checked as stored, while the callsign and
        // path checks are handed the field as an argument. A refused value may thus remain in
        // aprs, but the throw below ends the parsing.
        if (name == "--aprs-symbol") good = check_aprs_symbol(aprs.symbol = value, why);
        if (name == "--aprs-comment") good = check_aprs_comment(aprs.comment = value, why);
        // Without a value the seven parameters in aprs.smart stay as they are and only the switch
        // is turned on.
        if (name == "--smart-beacon") {
            aprs.smart_beacon = true;
            if (has_value) good = parse_smart_beacon(value, aprs.smart, why);
        }
        // The value is repeated only where it was written after '=' by rule, giving
        // "--smart-beacon=VALUE: why" but "--callsign: why".
        if (!good) throw BadOption{name + (has_value && rule.takes == Takes::value_after_equals ? "=" + value : "") + ": " + why};
    }
    return -1;
}

// Remembered for --save-config as the settings file reads it back, the last one given last.
void remember(CommandLine& line, const OptionRule& rule, const std::string& value, bool has_value) {
    // Compared as std::string because both names are char pointers: == on those would compare
    // addresses, not letters.
    for (const char* name : not_in_settings)
        if (std::string(name) == rule.name) return;
    for (const char* name : not_saved)
        if (std::string(name) == rule.name) return;
    auto& settings = line.settings;
    // The old entry is removed and the new one put at the end. After com1=A, pace=2, com1=B the
    // list holds pace=2, com1=B. One name has at most one entry, and erase invalidates the
    // iterator, so the loop stops at the first match.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        if (it->first == rule.name) {
            settings.erase(it);
            break;
        }
    // A flag, or --smart-beacon without a value, has no text to save, so "yes" stands in for it;
    // settings_file turns that back into the option without a value.
    settings.emplace_back(rule.name, rule.takes == Takes::nothing || (rule.takes == Takes::value_after_equals && !has_value)
                                         ? std::string("yes")
                                         : value);
}

void take(Parsed& in, const Given& g) {
    // The empty where is what marks the command line; apply uses the flag to decide what to note
    // for the later checks.
    in.from_command_line = g.where.empty();
    try {
        apply(in, *g.rule, g.value, g.has_value);
    } catch (const BadOption& e) {
        // A command-line error already names its option and goes on unchanged. One from the
        // settings file gets its PATH:LINE in front, so that the user can find the line.
        if (g.where.empty()) throw;
        throw BadOption{g.where + ": " + e.message, false};
    }
    // Comes after apply, so a value that was refused is not remembered. The text is kept as given:
    // --mode com2 is remembered as "com2", not as the digit.
    remember(in.line, *g.rule, g.value, g.has_value);
}

// The settings file's lines as options: flags say yes or no; a bare --smart-beacon is "yes".
std::vector<Given> settings_file(const std::string& path, bool must_be_there) {
    // Nothing is applied here: the lines become Given entries in the file's order, and
    // parse_options takes them before those of the command line. A line that is wrong throws and
    // ends the parsing, even if the command line would override it.
    std::vector<ConfigLine> lines;
    bool missing = false;
    std::string why;
    if (!read_config(path, lines, missing, why)) {
        // Only a file named with --config must be there, unless this run is to write it.
        if (missing && !must_be_there) return {};
        throw BadOption{why, false};
    }
    std::vector<Given> given;
    for (const ConfigLine& l : lines) {
        const std::string where = path + ":" + std::to_string(l.number);
        const OptionRule* rule = find_long(l.name);
        if (!rule) throw BadOption{where + ": unknown setting '" + l.name + "'", false};
        for (const char* name : not_in_settings)
            if (l.name == name) throw BadOption{where + ": --" + l.name + " belongs on the command line only", false};
        // A name with an empty value counts as yes, so a flag can stand without a word after it.
        const bool yes = l.value.empty() || l.value == "yes" || l.value == "true";
        const bool no = l.value == "no" || l.value == "false";
        // An option of the value_after_equals kind comes here only for a yes or no word. With
        // other text, such as SmartBeaconing's seven numbers, it goes to the branch below and
        // keeps its value.
        if (rule->takes == Takes::nothing || (rule->takes == Takes::value_after_equals && (yes || no))) {
            if (!yes && !no) throw BadOption{where + ": " + l.name + " is yes or no, not '" + l.value + "'", false};
            // A "no" puts nothing on the list, the same as if the line were not there.
            if (yes) given.push_back({rule, "", false, where});
        } else {
            given.push_back({rule, l.value, true, where});
        }
    }
    return given;
}

}  // namespace

// Joins the options of the run with the answers its prompts took. Where both speak of the same
// setting the answer wins, because remember replaces the earlier entry.
std::vector<std::pair<std::string, std::string>> settings_to_save(const CommandLine& line, const StartAnswers& taken) {
    // Works on a copy, so the caller's CommandLine is unchanged and the call can be repeated.
    CommandLine saved = line;
    const std::pair<const char*, const std::string*> answers[] = {
        {"mode", &taken.mode},           {"replay", &taken.file},       {"preset", &taken.preset},
        {"start", &taken.start},         {"plot-mode", &taken.plot_mode}, {"scale", &taken.scale},
        {"ellipsoid", &taken.ellipsoid}, {"beacon-interval", &taken.beacon_interval},
    };
    // An empty answer is passed over, which leaves a value given by option or settings file in
    // place. Each name in the list above has to exist in option_rules, since the result of
    // find_long is used without a test.
    for (const auto& [name, value] : answers)
        if (!value->empty()) remember(saved, *find_long(name), *value, true);
    return saved.settings;
}

// Returns 0 when help or version was printed, or -1 when the run should go on, and throws
// BadOption for anything wrong. It works in three steps: split the words into options, take the
// settings file's values and then the command line's, and last check the combinations.
int parse_options(int argc, char** argv, Options& o, AprsState& aprs, int16_t& week_fix, CommandLine& line) {
    Parsed in{o, aprs, week_fix, line};
    std::vector<Given> given;
    std::vector<std::string> words;
    bool options_ended = false;
    // First the words as options: -h and -V are answered where they stand, before any value
    // is looked at; the values are taken once the settings file is known.
    auto at_once = [](const OptionRule& rule) {
        // Tests the letter and not the name, so -h and --help are caught by one test; no other row
        // may use these two letters.
        if (rule.letter == 'h') std::fputs(usage_text, stdout);
        if (rule.letter == 'V') std::fputs(version_text, stdout);
        return rule.letter == 'h' || rule.letter == 'V';
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" and an empty argument count as words, not options, and so does everything
        // after "--".
        if (options_ended || a == "-" || a.empty() || a[0] != '-') {
            words.push_back(a);
        } else if (a == "--") {
            options_ended = true;
        } else if (a.rfind("--", 0) == 0) {
            // Only the first '=' divides, so a value may hold more of them: --feed=host=db gives
            // the name feed and the value "host=db".
            const size_t equals = a.find('=');
            // The count leaves out the two dashes: in --com1=x the '=' is at index 6, so 4
            // characters from index 2 give "com1". Without '=' the rest of the word is the name.
            const std::string name = a.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionRule* rule = find_long(name);
            if (!rule) throw BadOption{"unknown option '" + a + "'"};
            const bool has_value = equals != std::string::npos;
            std::string value = has_value ? a.substr(equals + 1) : std::string();
            if (rule->takes == Takes::nothing && has_value)
                throw BadOption{"option --" + name + " takes no value, not '" + value + "'"};
            if (rule->takes == Takes::value && !has_value) {
                if (i + 1 >= argc) throw BadOption{"option --" + name + " needs a value"};
                // The next word is taken even if it begins with a dash: --script --headless names
                // a script called "--headless". Moving i on keeps that word from being read again
                // as an option.
                value = argv[++i];
            }
            // Values are not judged until later, so --pace x --help still prints the help. An
            // unknown option further left has already thrown by now.
            if (at_once(*rule)) return 0;
            // has_value is true for both ways of giving a value, so later code need not know which
            // was used.
            given.push_back({rule, value, has_value || rule->takes == Takes::value, ""});
        } else {
            // Short options: only letters that take no value, so they may stand together (-hV).
            for (size_t k = 1; k < a.size(); ++k) {
                const OptionRule* rule = find_short(a[k]);
                if (!rule) throw BadOption{"unknown option '-" + std::string(1, a[k]) + "'"};
                if (at_once(*rule)) return 0;
                // The table gives letters only to help and version, and at_once answers both, so a
                // letter that gets here belongs to a row added later. It must take no value, as
                // none is looked for.
                given.push_back({rule, std::string(), false, ""});
            }
        }
    }
    // The settings file first, then the command line over it.
    bool read_settings = true, named = false, saving = false;
    // The options have to be searched for these three before any is taken, because the settings
    // file they decide on goes first. The default path stands until a --config replaces it.
    line.config_path = default_config_path();
    for (const Given& g : given) {
        if (std::string(g.rule->name) == "config") {
            line.config_path = g.value;
            named = true;
            // The later of the two options decides: --no-config --config X reads X, while --config
            // X --no-config reads nothing but keeps X as the path.
            read_settings = true;
        }
        if (std::string(g.rule->name) == "no-config") read_settings = false;
        if (std::string(g.rule->name) == "save-config") saving = true;
    }
    // An empty path is an error only when it was asked for; an empty default path just means that
    // there is no file to read.
    if (named && line.config_path.empty()) throw BadOption{"--config needs a file name"};
    // A file named with --config has to exist, except with --save-config, where this run may be
    // the one that creates it.
    if (read_settings && !line.config_path.empty())
        for (const Given& g : settings_file(line.config_path, named && !saving)) take(in, g);
    // Taken second, so these values overwrite the file's. For remember too they are the later
    // ones, which makes them the ones saved.
    for (const Given& g : given) take(in, g);

    // From here on the merged result is checked. A rehearse or compare line in the settings file
    // therefore counts the same as one on the command line.
    if (!o.rehearse_log.empty()) {
        if (o.gpx) throw BadOption{"--rehearse and --gpx do not go together; choose one"};
        if (!words.empty()) throw BadOption{"--rehearse takes its LOG, not also '" + words[0] + "'"};
    } else if (!o.compare.empty() || !o.rehearse_gpx.empty()) {
        // If both are given without --rehearse, the message names --compare.
        throw BadOption{std::string(o.compare.empty() ? "--rehearse-gpx" : "--compare") + " is for --rehearse LOG"};
    }
    if (o.gpx) {
        // --gpx LOG [OUT]: the one word is OUT.
        if (words.size() > 1) throw BadOption{"--gpx takes one OUT, not '" + words[0] + "' and '" + words[1] + "'"};
        if (words.size() == 1) o.gpx_out = words[0];
    } else if (words.size() > 1) {
        throw BadOption{"one replay file at a time, not '" + words[0] + "' and '" + words[1] + "'"};
    } else if (words.size() == 1) {
        // Only a --replay on the command line clashes with the word. One from the settings file is
        // simply replaced below.
        if (!in.command_line_replay.empty())
            throw BadOption{"one replay file at a time, not '" + in.command_line_replay + "' and '" + words[0] + "'"};
        check_file_answer(words[0]);
        in.command_line_replay = line.answers.file = words[0];
        // A plain word does not pass through take, so it is remembered here by hand, under the
        // name the settings file has for it.
        remember(line, *find_long("replay"), words[0], true);
    }
    // A replay named on the command line is mode 0 whatever the settings file says; a live
    // receiver's option beside it does nothing, and is said.
    const std::string& replay = in.command_line_replay;
    if (!replay.empty()) {
        // live_option is set by the command line alone, so a com1 line in the settings file does
        // not stop a replay, but --com1 beside FILE does.
        if (in.live_option)
            throw BadOption{std::string("--") + in.live_option->name + " is for a live receiver; it does nothing in the replay of " + replay};
        if (!in.command_line_mode.empty() && in.command_line_mode != "0")
            throw BadOption{"the replay of " + replay + " is mode 0 (File), not --mode " + in.command_line_mode};
        // Overwrites a mode from the settings file: with mode = 1 there, "gpsview drive.log" still
        // replays the log.
        line.answers.mode = "0";
    } else if (!line.answers.file.empty() && line.answers.mode.empty()) {
        // Here the replay comes from the settings file and no mode was given anywhere. If one was,
        // it stands: with replay = a.log and --mode 1 the run is live.
        line.answers.mode = "0";
    }
    // Done after all options are taken, so the callsign may stand before or after the port, or in
    // the other source. The result of the parse needs no test for a port given as an option, as
    // apply has already refused a bad one.
    for (const std::string& port : {o.com1, o.com2}) {
        PortPath where;
        std::string why;
        parse_port_path(port, where, why);
        bool kiss = where.kind == PortPath::kiss_tcp || where.kind == PortPath::kiss_serial;
        if (kiss && aprs.callsign.empty())
            throw BadOption{port + " is a KISS TNC: its beacons need --callsign CALL[-SSID]"};
    }
    if (!line.replay_feed.empty() && line.feed.empty()) throw BadOption{"--replay-feed LOG needs --feed CONNINFO"};
    // A rate of 0 does not count as pacing, so with pace = 5 in the settings file, --pace-clock 10
    // is refused but --pace 0 --pace-clock 10 is accepted.
    if (o.pace > 0 && o.pace_clock > 0) throw BadOption{"--pace and --pace-clock do not go together; choose one"};
    return -1;
}

// Gives the long names without dashes in the table's order, including those that the settings file
// may not hold.
std::vector<std::string> option_names() {
    std::vector<std::string> names;
    for (const OptionRule& r : option_rules) names.push_back(r.name);
    return names;
}

}  // namespace gv
