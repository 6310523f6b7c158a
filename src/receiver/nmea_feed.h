// NMEA lines on the receiver port and in replay files, for read_record.
#pragma once
#include <string>

#include "program/program.h"

namespace gv {

// A line that is no record: when it is an NMEA sentence that completes an epoch, line becomes
// the epoch's record line and the result is true.
bool nmea_line_to_record(Program& p, std::string& line);
// At the end of the input: the record of the epoch still gathering, if there is one.
bool nmea_last_record(Program& p, std::string& line);

}  // namespace gv
