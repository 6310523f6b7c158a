// Receiver link and records: record reading, input sources, receiver command, beacon relay.
#pragma once
#include "program/program.h"

namespace gv {

// Records (record.cpp).
void cut_fields(RecordState& rec);        // the 23 fields from record_line
bool is_record_line(const std::string& line);
void read_record(Program& p);             // until a record is accepted; end of input never returns

// Input sources (channels.cpp).
void open_channels(Program& p);
[[noreturn]] void show_end_of_input(Program& p);
void open_link_converse(Program& p);
void drain_link_input(Program& p);
std::string link_port_for(const std::string& receiver_port);

// Receiver command (command.cpp).
void ask_reference_ellipsoid(Program& p);

// Beacon relay (beacon.cpp).
void relay_record(Program& p);
void ask_beacon_interval(Program& p);
void request_link_setup(Program& p);      // F4

}  // namespace gv
