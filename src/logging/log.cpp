// Stub until its subsystem is built.
#include "logging/logging.h"

namespace gv {

void make_log_file_name(Program&) {}
void open_log(Program&) {}
void toggle_log_writing(Program&) {}
void write_log_record(Program&) {}

}  // namespace gv
