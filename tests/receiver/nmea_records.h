// The records the converter makes of an NMEA text, line by line, and the one its end flushes.
#pragma once
#include <string>
#include <vector>

#include "program/program.h"
#include "receiver/nmea_in.h"
#include "serial/rig.h"

namespace gv::test {

inline std::vector<std::string> records_of_nmea(const std::string& text) {
    NmeaState s;
    std::vector<std::string> out;
    std::string r;
    for (const std::string& l : serialtest::lines_of(text))
        if (nmea_take_line(s, l, r)) out.push_back(r);
    if (nmea_flush(s, r)) out.push_back(r);
    return out;
}

}  // namespace gv::test
