// The player of a replay: pause, speed and seek. A seek replays the log from its start on a
// fresh program with the keys of the run so far at the same steps, so the keys that ran are
// kept here with the step boundary they ran at.
#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <deque>
#include <string>
#include <vector>

#include "machine/console.h"

namespace gv {

struct Program;

// One thing the operator did after set-up that changed what the replay shows.
struct PlayedKey {
    enum Kind { function_key, typed_key };
    Kind kind = function_key;
    long long step = 0;   // the boundary it happened at, counted from set-up
    int n = 0;            // function_key: the key number
    std::string text;     // function_key: the line its prompt read; typed_key: the key
    bool has_line = false;  // the key's handler read a line (F3 always, F2 once there is a fix)
};

struct PlayerState {
    bool active = false;          // file mode after set-up
    bool paused = false;
    long long steps = 0;          // counted step boundaries since set-up
    std::vector<PlayedKey> played;
    // A replay towards a seek's record: nothing is shown until hidden_until records are.
    bool hidden = false;
    long hidden_until = 0;
    size_t next_played = 0;       // the next of `played` to do again
    long long due_step = LLONG_MAX;  // its step; nothing due
    std::deque<std::string> answers;  // lines for the prompts of the keys done again
    long seek_to = -1;            // a seek asked for, to this many records displayed
    // The speed: records per second (--pace) or times the log's own clock (--pace-clock);
    // neither is unpaced. Kept here while a hidden replay runs unpaced.
    double rate = 0, clock_factor = 0;
    bool by_rate = false;         // - from unpaced slows down by rate, not by the clock
    // The log's records counted in the background, a chunk at a time: nothing is kept of them,
    // so a long log costs no memory.
    std::string count_name;
    long long count_offset = 0;
    bool counted = false;
    long records_counted = 0;
    std::string count_tail;       // a line cut by the end of a chunk
    long title_shown_at = -1;
    // While hidden: the backend that shows (the window or the script) and the events file wait
    // here, and the replay's own backend types the answers. The comment file of the run so far.
    std::unique_ptr<Backend> spare_backend;
    std::FILE* events = nullptr;
    std::string comment_file_name;
    float start_scale_km = 0;
};

// At a counted boundary: the keys of the run so far that are due again here.
void replay_played_keys(Program& p);

}  // namespace gv
