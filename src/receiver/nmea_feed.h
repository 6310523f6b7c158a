// NMEA lines on the receiver port and in replay files, for read_record.
#pragma once
#include <string>

#include "program/program.h"

namespace gv {

// True when the line is a record, or an NMEA sentence that completes an epoch: line is then
// the epoch's record line. A port (or a replay file) that has given a record line keeps to
// records: NMEA sentences among them are skipped, as every other line that is no record.
bool take_receiver_line(Program& p, std::string& line);
// At the end of the input: the record of the epoch still gathering, if there is one.
bool nmea_last_record(Program& p, std::string& line);

}  // namespace gv
