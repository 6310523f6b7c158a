// Stub until its subsystem is built.
#include "receiver/receiver.h"

namespace gv {

void cut_fields(RecordState&) {}
bool is_record_line(const std::string&) { return false; }
void read_record(Program&) {}

}  // namespace gv
