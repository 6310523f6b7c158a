// Receiver link and records: record reading, input sources, receiver command, beacon relay.
#pragma once
#include "program/program.h"

namespace gv {

// Records (record.cpp).
// The 23 fields from record_line, and the sky after column 108: read from the line, or the
// sky given when it is that line's already (nmea_in.h: built_sky).
void cut_fields(RecordState& rec, const std::vector<SkySatellite>* sky = nullptr);
bool is_record_line(const std::string& line);
void read_record(Program& p);             // until a record is accepted; end of input never returns

// Input sources (channels.cpp).
void open_channels(Program& p);
// A device's path in room characters: its end, where the names of devices differ.
std::string device_shown(const std::string& path, size_t room);
[[noreturn]] void show_end_of_input(Program& p);
void open_link_converse(Program& p);
void drain_link_input(Program& p);
std::string link_port_for(const std::string& receiver_port);

// The link port's transport (link.cpp): optional, never waited for, opened again when it fails.
void open_link(Program& p);               // at set-up: the link port, or the receiver alone
bool link_ready(const Program& p);        // a device is there and working
void link_send(Program& p, const std::string& bytes);  // queued whole, or dropped whole and counted
void link_flush(Program& p);              // what the device takes now; a stall of 1 s is a failure
void link_down(Program& p, const std::string& why);
void link_retry(Program& p, bool now);    // every 10 s by its path (now: at once, for F4)
bool link_resetup(Program& p);            // the converse set-up after a return; true while it runs
void link_tick(Program& p);               // retry, flush and set-up, from the record turn and waits

// The live receiver (silence.cpp): keys and the title while it is silent, the ways out.
// From the live run's start on, the host's waits act for the program when they wake: the
// receiver's silence, the link, F10 at once, what has arrived logged before the channels close.
void start_live_waits(Program& p);
// A wait for the keyboard woke: F10 pressed meanwhile ends the program at once.
void keys_while_waiting(Program& p);
// The same, and the link and the silence title kept going (about once a second at a prompt).
void keyboard_idle(Program& p);
void receiver_waiting(Program& p, long waited_ms);
void record_accepted(Program& p);          // a record has been read: the title and the note
void save_what_arrived(Program& p);       // on every way out: records held, the open comment

// Receiver command (command.cpp).
void ask_reference_ellipsoid(Program& p);

// Beacon relay (beacon.cpp).
void relay_record(Program& p);
// The relay's rule alone, by the records' own clock: true when the current record's beacon is
// due now (its time becomes the last beacon's). The rehearsal of a drive calls it as the relay does.
bool beacon_turn(Program& p);
void ask_beacon_interval(Program& p);
void request_link_setup(Program& p);      // F4

}  // namespace gv
