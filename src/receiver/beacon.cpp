// Stub until its subsystem is built.
#include "receiver/receiver.h"

namespace gv {

void relay_record(Program&) {}
void ask_beacon_interval(Program&) {}
void request_link_setup(Program&) {}

}  // namespace gv
