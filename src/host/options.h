// The command line: GNU style options, and the replay file a single word names.
#pragma once
#include <cstdint>
#include <string>

#include "machine/console.h"

namespace gv {

struct AprsState;

// Said as "gpsview: MESSAGE (try --help)" and exit status 2.
struct BadOption {
    std::string message;
};

// What the command line asks besides the options themselves.
struct CommandLine {
    std::string replay_file;  // gpsview FILE: FILE is answered at the file-name prompt
    std::string feed, station, replay_feed;  // --feed CONNINFO, --station NAME, --replay-feed LOG
};

// Parses argv into options; returns -1 to go on, or an exit status (help, version).
// Throws BadOption for anything it cannot take.
int parse_options(int argc, char** argv, Options& o, AprsState& aprs, int16_t& week_fix, CommandLine& line);

}  // namespace gv
