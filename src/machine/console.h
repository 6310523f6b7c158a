// The console: screen, keyboard, channels, clock and sound behind one struct.
// This folder is the only code that touches the platform; everything above it
// draws, reads and waits through the operations declared here.
#pragma once
#include <csignal>
#include <cstdint>
#include <array>
#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/channels.h"
#include "machine/clock.h"
#include "machine/fix_report.h"
#include "machine/port.h"
#include "machine/screen.h"

namespace gv {

struct TitleShown {
    uint64_t changes = 0;     // the title_changes it showed
    double at = 0;            // the program's clock then
    bool ever = false;        // anything has been shown yet
    std::string text;         // the title it showed
};

// A failing console operation raises its numeric error code.
enum ErrorCode : int {
    err_illegal_function = 5,
    err_overflow = 6,
    err_device_timeout = 24,
    err_device_fault = 25,
    err_bad_file_number = 52,
    err_file_not_found = 53,
    err_bad_file_mode = 54,
    err_file_already_open = 55,
    err_device_io = 57,
    err_disk_full = 61,
    err_input_past_end = 62,
    err_bad_file_name = 64,
    err_device_unavailable = 68,
    err_comm_overflow = 69,
    err_path_access = 75,
};

struct ConsoleError : std::runtime_error {
    int code;
    ConsoleError(int c, const std::string& what) : std::runtime_error(what), code(c) {}
};

// Thrown by end_program after every channel is closed; main() turns it into the exit status.
struct EndProgram {
    int status = 0;
};

struct Options {
    bool headless = false;
    std::string script;           // --script FILE
    std::string snap_dir = ".";   // --snap-dir DIR
    std::string events;           // --events FILE
    std::string com1 = "/dev/ttyS0", com2 = "/dev/ttyS1";
    bool com1_named = false, com2_named = false;  // given, not the defaults: said early when missing
    // Where a port path "auto" looks for the receiver: a gpsd (HOST:PORT, "none" for none),
    // then the devices these patterns name, in order, the patterns separated by ':'.
    std::string auto_gpsd = "localhost:2947";
    std::string auto_devices = "/dev/serial/by-id/*:/dev/ttyUSB*:/dev/ttyACM*";
    double pace = 0;              // --pace RATE, records per second in file mode; 0 = unpaced
    std::string clock;            // --clock START
    long checkpoint_every = 16384; // --checkpoint-every N: the player keeps its state every N records
    std::string nmea_out;         // --nmea-out PATH[,BAUD]: NMEA 0183 for every record (export/)
    int nmea_baud = 4800;
    double pace_clock = 0;        // --pace-clock X: file mode at X times the records' own clock
    bool gpx = false;             // --gpx LOG [OUT]: the log as a GPX track, then exit
    std::string gpx_log, gpx_out;
    bool nmea_log = false;        // --nmea-log: an NMEA receiver's raw sentences beside the log
    int night = 0;                // --night: 0 off, 1 on from the start, 2 auto (by the sun at the fix)
    bool gpx_live = false;        // --gpx-live: the track as GPX beside the log, valid at any moment
    std::shared_ptr<struct ExportState> export_state;  // the NMEA port and the clock pacing (export/)
    bool verbose = false;         // --verbose: say once what the program chose for itself
    // --rehearse LOG: the beacons of a recorded drive, then exit (export/rehearse.h).
    std::string rehearse_log, rehearse_gpx, compare;
    int beacon_interval = 30;     // --beacon-interval S: the interval answer the rehearsal takes
    int gap_minutes = 10;         // --gap-minutes N: the rehearsal's summary counts longer gaps
};

struct Console;
struct Program;

// What shows the screen and delivers input: the SDL window or the headless twin.
class Backend {
public:
    virtual ~Backend() = default;
    // Called at every step boundary of the program; must be cheap.
    virtual void step(Console& con) = 0;
    // The program has nothing to do until a key arrives or one of fds is readable, at most
    // timeout_ms (-1: no limit). Sleeps in the operating system; delivers input with press_key.
    virtual void wait(Console& con, const std::vector<int>& fds, int timeout_ms) = 0;
    // The program waits for the keyboard and the buffer is empty (a line, a key).
    virtual void keyboard_wait(Console& con) = 0;
    virtual void beep(Console& con) = 0;
    // Show the screen now (at the end, before the program exits).
    virtual void flush(Console& con) = 0;
};

struct Console {
    Options options;
    // The night picture: dark red on black in the window and its F12 picture (Ctrl-N), never
    // in a script's snapshots. sun_night: the sun's last word for --night auto, -1 none yet.
    bool night = false;
    int sun_night = -1;
    Screen screen;
    Channels channels;
    Clock clock;
    std::unique_ptr<Backend> backend;

    // Keyboard: keys typed and not yet read, one key per entry ("a", or "\0" + code for special keys).
    std::deque<std::string> keys;
    std::string soft_keys[11];    // index 1..10
    // Set after the program's set-up: a function key Fn is then an event, not typed text. Its
    // press waits here, in order, until the program takes it at its next step boundary.
    bool function_key_events = false;
    std::vector<int> function_presses;
    // Set by the replay's player: it looks at the keys at its step boundaries, in the order they
    // were typed, and takes its own (Space, +, -, the arrows and page keys, Home, End) out of
    // `keys`; the others stay to be read. The newest keys_unseen keys are not looked at yet: a
    // line input that takes one first takes it as text, as it takes every key while it waits.
    bool player_looks = false;
    size_t keys_unseen = 0;
    std::string last_line;        // the last line read_line returned
    bool line_escaped = false;    // the last line input was left by Escape (it returned no line)
    // A seek of the replay is under way: the script's next line waits until it has been made,
    // so that a snap after a seek key shows the record sought.
    bool script_held = false;
    bool awaiting_line = false;   // a line input has written its prompt and waits
    std::string line_so_far;      // what has been typed at that prompt, for a way out meanwhile
    bool awaiting_key = false;    // the program polls for a single key (end of input, retry)

    // What the window title says besides the program's name (see set_title_part); the 640 x 200
    // screen never shows it. title_changes is bumped with every change, for the window to see.
    std::array<std::string, 5> title_parts;
    uint64_t title_changes = 0;
    // What was last shown of it (the window's title and status line, the events' title lines),
    // and when: a fast replay changes it hundreds of times a second, and nobody reads that.
    TitleShown title_shown;

    // The replay's place in its log, 0..1, for the bar in the window's margin below the picture
    // (never in the 640 x 200 screen); below 0 there is no bar. A click on the bar leaves the
    // place it asks for in seek_click (below 0: none) for the player to take at its boundary.
    double progress = -1;
    double seek_click = -1;

    // The program this console serves, set by the host: the host's loops act for it when they
    // wake (a gpsd's fix made a record, the link and the title kept going while the operator
    // types, what has arrived logged before the channels close). The console never looks at it.
    Program* program = nullptr;

    long records_displayed = 0;   // records whose turn has ended; for the script and the events
    // A backend with nothing to do at a step until this many records are displayed (a script
    // that waits for them) says so here, and those steps cost only this look.
    long steps_idle_below = 0;
    std::FILE* events = nullptr;
    // Where ports are opened: unset, the host's devices; a test sets its own.
    Devices* devices = nullptr;
};

// The window title: "gpsview", then each part that is set, in this order, after " - ".
// Headless runs keep it too, so that tests can read it.
enum class TitlePart { progress, receiver, link, feed, note };
void set_title_part(Console& con, TitlePart part, const std::string& text);  // "" clears it
std::string window_title(const Console& con);
std::string title_status(const Console& con);  // the parts alone, for the window's status line

// The title is shown at most once in title_interval_s of the program's clock: a change that
// comes sooner waits, and later changes take its place, so the last text always arrives.
// show_title_now says whether the title is to be shown now (and takes it as shown, with a
// "title TEXT" line in the events); at_end shows a waiting change whatever the time.
// title_due_in is the seconds until a waiting change is due (0: now), below 0 when none waits.
constexpr double title_interval_s = 0.1;
bool show_title_now(Console& con, bool at_end = false);
double title_due_in(const Console& con);

// Key names and codes. Special keys are two characters, the first NUL (DOS scan codes).
std::string function_key(int n);          // F1..F10: "\0;".."\0D"
int function_key_number(const std::string& key);  // 1..10, or 0
extern const std::string key_enter, key_backspace, key_escape, key_tab,
    key_up, key_down, key_left, key_right, key_home, key_end, key_page_up, key_page_down;
// The keys that move a replay to another place: the arrows, the page keys, Home and End.
bool is_seek_key(const std::string& key);

// A key arrives from the backend or the script. A function key joins function_presses once
// they are events; otherwise it types its soft-key text, or its code when it has none. Every other
// key joins `keys`, unseen while the player looks.
void press_key(Console& con, const std::string& key);
void type_text(Console& con, const std::string& text);  // one key per character
// An answer given before its prompt: keys ahead of any waiting, so that the prompt now asked
// takes them at once, as if typed there. answer's text and Enter, then answer is "" (once).
void type_answer(Console& con, std::string& answer);
void type_ahead(Console& con, const std::vector<std::string>& keys);
// At a wait that no key but F10 acts on (a device to come): whether F10 waits among the keys
// or the function keys pressed. The other keys stay for the prompts after it.
bool f10_waiting(const Console& con);


// Keyboard operations.
std::string read_key_nowait(Console& con);
std::string read_key_wait(Console& con);  // waits for the keyboard; the script may run out here
void set_soft_key(Console& con, int n, const std::string& text);
std::string read_line(Console& con, const std::string& prompt);
// The same on one row, in a field of width cells after the prompt: a longer text scrolls
// within the field as it is typed, and nothing beyond the field is drawn.
std::string read_line_within(Console& con, const std::string& prompt, int width);
// The same, and Escape leaves it: false then, with nothing written after what was typed and no
// line end; the caller puts back what the prompt covered.
bool read_line_or_escape(Console& con, const std::string& prompt, int width, std::string& line);
// prompt (no question mark), then n comma-separated numbers; bad input is refused with
// "?Redo from start" and asked again. integers: each value is rounded halves to even and must
// fit 16 bits.
std::vector<double> read_numbers(Console& con, const std::string& prompt, int n, bool integers);
// Whether line is n such numbers, as read_numbers takes them at once.
bool parse_numbers(const std::string& line, int n, bool integers, std::vector<double>& out);
// The same rules for one text item: leading blanks skipped, ends at a comma or the line end.
std::string read_text_item(Console& con, const std::string& prompt);

// Waiting and step boundaries.
extern volatile std::sig_atomic_t stop_signalled;     // Ctrl-C or SIGTERM, not yet taken
void console_step_now(Console& con);
// At each step boundary of the program.
inline void console_step(Console& con) {
    if (con.records_displayed < con.steps_idle_below && !stop_signalled) return;
    console_step_now(con);
}
void console_wait(Console& con, const std::vector<int>& fds, int timeout_ms);
// A wait that only F10 ends (f10_waiting) is one for the keyboard while no key waits: a
// script that runs out there ends the run. With keys waiting it is one for time alone.
void wait_for_f10(Console& con, const std::vector<int>& fds, int timeout_ms);

// Sound, events, files, environment, end.
void beep(Console& con);
void log_event(Console& con, const std::string& event);  // "R EVENT" into --events
std::string environment(const std::string& name);       // "" when unset
void list_files(Console& con, const std::string& pattern);  // names of the current directory at the cursor
[[noreturn]] void end_program(Console& con, int status = 0);

}  // namespace gv
