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
struct Checkpoint;

// One thing the operator did after set-up that changed what the replay shows.
struct PlayedKey {
    enum Kind { function_key, typed_key };
    Kind kind = function_key;
    long long step = 0;   // the boundary it happened at, counted from set-up
    int n = 0;            // function_key: the key number
    std::string text;     // function_key: the line its prompt read (Escape: key_escape); typed_key: the key
    bool has_line = false;  // the key's handler read a line (F3 always, F2 once there is a fix)
};

// A seek asked for by a key or a click on the bar. The log is read for it (how many records,
// where a minute on is) at the end of the record's turn, where the seek is made.
struct SeekAsked {
    enum Kind { none, by_time, to_record, to_place };
    Kind kind = none;
    long from = 0;       // the records displayed when it was asked
    long amount = 0;     // by_time: seconds of the log's own clock, back when negative; to_record: the count
    double place = 0;    // to_place: 0..1 of the log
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
    SeekAsked seek;
    // Keys pressed and not yet taken when a seek was asked: pressed again where it lands.
    std::vector<int> waiting_function_keys;
    std::vector<std::string> waiting_typed_keys;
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
    // Checkpoints of the state every checkpoint_every records (program/checkpoint.h), by
    // record count. Past max_checkpoints every second one goes and the distance doubles, so a
    // log of any length keeps a bounded number.
    std::vector<std::shared_ptr<const Checkpoint>> checkpoints;
    long checkpoint_every = 0;
    size_t max_checkpoints = 16;
    // Makes the seek asked for (frame/player.cpp): it leaves the run for the record sought, or
    // returns when that is the one shown. Set when the player starts.
    void (*make_seek)(Program&) = nullptr;
};

// At a counted boundary: the keys of the run so far that are due again here.
void replay_played_keys(Program& p);
// At a boundary: the keys typed since the player last looked, and a click on the bar. The
// player's own keys act on the replay (pause and speed at once, a seek asked for); every other
// key stays to be read and is noted, to be typed again at this boundary on a seek's replay.
void look_at_keys(Program& p);
// At the end of the replay, where the program waits for E: a seek key goes back into the log
// as during the replay. False for any other key, and outside a shown replay.
bool seek_at_end(Program& p, const std::string& key);
inline bool keys_to_look_at(const Console& con) { return con.keys_unseen > 0 || con.seek_click >= 0; }

inline long records_in_log(const PlayerState& pl) { return pl.counted ? pl.records_counted : -1; }
// "kent-run.log - 14/05/10 08:27:34 - 4,000/7,745 (52 %) - x10", and " - paused".
std::string player_title(const Program& p);
void show_progress(Program& p);  // the title and the bar's place

}  // namespace gv
