// The live receiver beyond its records: function keys and the window title while it is
// silent, and what every way out still takes into the files.
//
// While a read waits for the receiver, F10 ends the program at once (within a slice of the
// wait, a tenth of a second), in order. Other keys keep the rule that their handlers run between
// two lines, but a silent receiver does not hold them longer than a second: once a wait has
// lasted that long, the waits are step boundaries. Headless, a key typed at a wait acts at that
// wait, before any further byte is taken: where it acts is given by the script alone.
#include "feed/feed.h"
#include "logging/logging.h"
#include "program/keys.h"
#include "program/note.h"
#include "receiver/nmea_feed.h"
#include "receiver/receiver.h"

namespace gv {

namespace {

constexpr long keys_wait_ms = 1000;
constexpr double silence_shown_after_s = 5;

// F10, pressed while the program waits: its handler now, as at a boundary.
void exit_now(Program& p) {
    KeyState& k = p.keys;
    if (!k.handler[10] || k.mode[10] == KeyMode::disabled || k.in_recovery || !k.pending[10]) return;
    k.pending[10] = false;
    k.mode[10] = KeyMode::suspended;
    k.handler[10](p);
}

void show_silence(Program& p) {
    const Channel& c = p.con.channels.ch[1];
    if (c.kind != Channel::serial) return;
    double silent = monotonic_seconds(p.con.clock) - c.last_byte_s;
    if (silent < silence_shown_after_s) return;
    long shown = static_cast<long>(silent);
    if (shown == p.live.silent_shown_s) return;
    p.live.silent_shown_s = shown;
    set_title_part(p.con, TitlePart::receiver, "no data from " + c.name + " for " + std::to_string(shown) + " s");
}

}  // namespace

void start_live_waits(Program& p) {
    p.live.waits = true;
    p.con.program = &p;
}

void keys_while_waiting(Program& p) {
    take_function_presses(p);
    if (p.con.awaiting_line || p.con.channels.awaiting_receiver) exit_now(p);
}

void keyboard_idle(Program& p) {
    keys_while_waiting(p);
    link_tick(p);
    feed_tick(p);
    show_silence(p);
}

void receiver_waiting(Program& p, long waited_ms) {
    keys_while_waiting(p);
    link_tick(p);
    feed_tick(p);
    clear_note_when_due(p);
    show_silence(p);
    const Channel& c = p.con.channels.ch[1];
    if (c.gone && !p.live.note_shown)
        show_note(p, "Receiver " + c.name + " is gone (Q or F10 ends)", 0);
    if (p.con.options.headless || waited_ms >= keys_wait_ms) boundary_now(p);
}

void record_accepted(Program& p) {
    if (p.live.silent_shown_s >= 0) {
        p.live.silent_shown_s = -1;
        set_title_part(p.con, TitlePart::receiver, "");
    }
    clear_note_when_due(p);
    p.live.turn_logged = false;
}

void save_what_arrived(Program& p) {
    if (p.setup.input_mode != 1) return;
    LiveState& l = p.live;
    // A comment prompt that is open: the entry with what was typed so far.
    if (l.comment_open) {
        l.comment_open = false;
        write_comment_entry(p, l.comment_record, p.con.line_so_far, false);
    }
    // The record whose turn has not reached its log write, then every whole line that has
    // arrived, converted as read_record converts it (an NMEA epoch that a sentence completes
    // is a record), and last the epoch still gathering: what the turns would have logged.
    if (!l.turn_logged) {
        l.turn_logged = true;
        log_on_the_way_out(p, p.rec.record_line);
    }
    try {
        pump_serial(p.con);
    } catch (const ConsoleError&) {
    }
    std::string line;
    while (take_held_line(p.con, 1, line))
        if (take_receiver_line(p, line)) log_on_the_way_out(p, line);
    if (nmea_last_record(p, line)) log_on_the_way_out(p, line);
}

}  // namespace gv
