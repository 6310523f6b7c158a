// The player of a replay: its keys are looked at at the step boundaries (program/played.cpp);
// here a seek they asked for is worked out from the log at the end of the record's turn and
// made (seek.cpp), the pause holds the replay, and each function key's run is noted with the
// line it read, for a seek to do it again.
#include "frame/player.h"

#include <algorithm>
#include <cmath>

#include "program/checkpoint.h"
#include "program/keys.h"

namespace gv {

namespace {
void make_seek_asked(Program& p);
}  // namespace

std::function<void(Program&)> played_key(int n, std::function<void(Program&)> handler) {
    return [n, handler](Program& p) {
        PlayerState& pl = p.player;
        if (!pl.active) return handler(p);
        if (pl.hidden) {
            // A comment is not written a second time: its line goes nowhere.
            if (n == 2 && !channel_open(p.con, 3)) {
                open_discard(p.con, 3);
                p.log.comment_file_open = 1;
            }
            return handler(p);
        }
        const size_t at = pl.played.size();
        // The line its prompt reads: the scale's always, a comment's once there is a fix to
        // comment on. A comment nested in the scale prompt's key comes after that line and
        // leaves it as it was.
        const bool reads = n == 3 || (n == 2 && p.plot.awaiting_first_fix != 1);
        pl.played.push_back({PlayedKey::function_key, pl.steps, n, "", false});
        forget_checkpoints_from(pl, pl.steps);
        const std::string before = p.con.last_line;
        const bool escaped_before = p.con.line_escaped;
        handler(p);
        if (reads) {
            // A prompt left by Escape is left so again: its answer is the Escape key alone,
            // which no typed line can hold.
            pl.played[at].text = p.con.line_escaped ? key_escape : p.con.last_line;
            pl.played[at].has_line = true;
        }
        if (n == 2) {
            p.con.last_line = before;
            p.con.line_escaped = escaped_before;
            pl.comment_file_name = p.log.comment_file_name;
        }
    };
}

void player_start(Program& p) {
    PlayerState& pl = p.player;
    if (p.setup.input_mode != 0) return;
    pl.active = true;
    pl.steps = 0;
    pl.start_scale_km = p.plot.plot_scale_km;
    pl.make_seek = make_seek_asked;
    if (pl.count_name != p.setup.input_file_name) {
        pl.count_name = p.setup.input_file_name;
        pl.count_offset = 0;
        pl.counted = false;
        pl.records_counted = 0;
        pl.count_tail.clear();
        pl.by_rate = p.con.options.pace > 0;
        pl.checkpoints.clear();
        pl.checkpoint_every = p.con.options.checkpoint_every;
    }
    // From here the player looks at every key typed outside a line (look_at_keys).
    p.con.player_looks = true;
    if (pl.hidden && p.con.records_displayed >= pl.hidden_until) show_replay(p);
    if (!pl.hidden) show_progress(p);
}

namespace {

// The records displayed that the seek asked for leads to. The log is read here, to its end for
// the count; a stop signal meanwhile ends the reading, and the program ends at the next step.
long records_sought(Program& p, const SeekAsked& seek) {
    PlayerState& pl = p.player;
    count_whole_log(pl);
    const long m = std::max(records_in_log(pl), 0L);
    switch (seek.kind) {
    case SeekAsked::by_time: return seek_by_time(pl, seek.from, static_cast<int>(seek.amount));
    case SeekAsked::to_place: return std::lround(seek.place * static_cast<double>(m));
    default: return std::clamp(seek.amount, 0L, m);
    }
}

// The seek asked for: the run is left for the record it leads to, unless that is the one shown.
void make_seek_asked(Program& p) {
    PlayerState& pl = p.player;
    if (pl.seek.kind == SeekAsked::none) return;
    const SeekAsked seek = pl.seek;
    pl.seek = {};
    const long to = records_sought(p, seek);
    if (stop_signalled) return;
    if (to != p.con.records_displayed) throw SeekTo{to};
    p.con.script_held = false;
}

}  // namespace

void player_turn(Program& p) {
    PlayerState& pl = p.player;
    if (!pl.active) return;
    take_checkpoint(p);
    if (pl.hidden) {
        if (p.con.records_displayed < pl.hidden_until) return;
        show_replay(p);
    }
    count_chunk_of_log(pl);
    show_progress(p);
    while (pl.paused && pl.seek.kind == SeekAsked::none) {
        console_wait(p.con, {}, 250);
        wait_boundary(p);
        show_progress(p);
    }
    make_seek_asked(p);
}

}  // namespace gv
