// The player of a replay (file mode after set-up): pause, speed, seek and progress.
#pragma once
#include <functional>
#include <string>

#include "frame/frame.h"

namespace gv {

// Thrown by the player to leave the run for a replay to this many records displayed.
struct SeekTo {
    long records = 0;
};

// Start-up, then the replay and every seek in it; never returns (the program ends by
// EndProgram as always).
[[noreturn]] void play(Program& p);
// The keys handler of Fn as the player keeps it: it notes when the key ran and the line it read.
std::function<void(Program&)> played_key(int n, std::function<void(Program&)> handler);
void player_start(Program& p);   // after the set-up, before the first record
void player_turn(Program& p);    // after each record's turn: pause, progress, the seek asked for
// The fresh program of a seek: the start-up answers, then the log at full speed and hidden up
// to `records` displayed. Never returns.
[[noreturn]] void replay_to(Program& p, long records);
// The hidden replay has got there: show it from here. At a boundary, the script and the keys
// then go on as after the record's turn.
void show_replay(Program& p, bool at_boundary = true);

// Checkpoints (checkpoint.cpp). At the start of player_turn: one when it is due at this record
// and the state can be taken whole.
void take_checkpoint(Program& p);
// A seek's fresh program, set up as at the start of the replay, is brought to the last valid
// checkpoint at or before `records`, with the kept track of the run left; false when there is
// none (the replay then starts from the log's first record).
bool restore_checkpoint(Program& p, long records, std::vector<TrackState::Point>& track, int thinned);

// The log (player_log.cpp).
void count_chunk_of_log(PlayerState& pl);   // the next piece of the count
// To the end; a stop signal ends it early, uncounted.
void count_whole_log(PlayerState& pl);
// The records displayed that a move of `seconds` of the log's own clock (back when negative)
// from `shown` displayed leads to: the first record that far on (or the last), the last that
// far back (or the start, 0).
long seek_by_time(PlayerState& pl, long shown, int seconds);

}  // namespace gv
