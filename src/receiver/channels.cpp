// Stub until its subsystem is built.
#include "receiver/receiver.h"

namespace gv {

void open_channels(Program&) {}
void show_end_of_input(Program& p) { end_program(p.con); }
void open_link_converse(Program&) {}
void drain_link_input(Program&) {}
std::string link_port_for(const std::string&) { return {}; }

}  // namespace gv
