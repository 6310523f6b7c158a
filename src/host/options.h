// The command line: GNU style options, and the replay file a single word names.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "machine/console.h"
#include "program/program.h"

namespace gv {

struct AprsState;

// Said as "gpsview: MESSAGE (try --help)" and exit status 2; a settings file's line without the hint.
struct BadOption {
    std::string message;
    bool hint = true;
};

// What the command line and the settings file ask besides the options themselves.
struct CommandLine {
    StartAnswers answers;     // typed at their prompts; gpsview FILE answers the mode and the file
    bool save_config = false; // --save-config: settings written to config_path at the end
    std::string config_path;  // the settings file read, or the one to write ("" none)
    // The options given, from the file and then the command line, each once as "name = value"
    // reads it, the last one given last.
    std::vector<std::pair<std::string, std::string>> settings;
    std::string feed, station, replay_feed;  // --feed CONNINFO, --station NAME, --replay-feed LOG
};

// The settings this run leaves: the options given and the answers its prompts took.
std::vector<std::pair<std::string, std::string>> settings_to_save(const CommandLine& line, const StartAnswers& taken);

// Parses argv into options; returns -1 to go on, or an exit status (help, version).
// Throws BadOption for anything it cannot take.
int parse_options(int argc, char** argv, Options& o, AprsState& aprs, int16_t& week_fix, CommandLine& line);

// The long names of every option the command line takes, without the leading --, in the
// table's order: for the tests that hold --help and the manual page to them.
std::vector<std::string> option_names();

}  // namespace gv
