// Checkpoints of a replay: taken at the start of player_turn, where a record's display has
// ended, and restored on a seek's fresh program, which then goes on from the record after.
// A checkpoint is taken only where the state is all in Program: nothing typed and not yet
// read, and no device open but the log and the comment file.
#include <algorithm>
#include <cstdio>

#include "frame/player.h"
#include "program/checkpoint.h"

namespace gv {

namespace {

bool state_whole(const Program& p) {
    const Console& con = p.con;
    const PlayerState& pl = p.player;
    if (!con.keys.empty() || !con.function_presses.empty() || !pl.answers.empty()) return false;
    if (!pl.waiting_function_keys.empty() || !pl.waiting_typed_keys.empty()) return false;
    if (std::any_of(p.keys.pending.begin(), p.keys.pending.end(), [](bool b) { return b; })) return false;
    if (p.aprs.kiss || p.aprs.sent_before || stop_signalled) return false;
    const Channel& in = con.channels.ch[1];
    if (in.kind != Channel::file || !in.fp || in.name != p.setup.input_file_name) return false;
    for (int n = 2; n <= max_channel; ++n) {
        const Channel& c = con.channels.ch[n];
        if (c.kind != Channel::closed && !(n == 3 && c.kind == Channel::file && !c.port)) return false;
    }
    return true;
}

// The keys noted at or before the step: they are in step order.
size_t keys_up_to(const PlayerState& pl, long long step) {
    return static_cast<size_t>(std::partition_point(pl.played.begin(), pl.played.end(),
                                                    [step](const PlayedKey& k) { return k.step <= step; }) -
                               pl.played.begin());
}

}  // namespace

void take_checkpoint(Program& p) {
    PlayerState& pl = p.player;
    const long n = p.con.records_displayed;
    if (n <= 0 || pl.checkpoint_every <= 0 || n % pl.checkpoint_every != 0 || p.setup.input_mode != 0) return;
    auto& all = pl.checkpoints;
    auto at = std::partition_point(all.begin(), all.end(), [n](const auto& k) { return k->records < n; });
    if (at != all.end() && (*at)->records == n && (*at)->track_thinned == p.track.thinned) return;
    if (!state_whole(p)) return;
    const Channel& in = p.con.channels.ch[1];
    const long long read = ftello(in.fp);
    if (read < 0) return;

    auto k = std::make_shared<Checkpoint>();
    k->records = n;
    k->steps = pl.steps;
    k->keys_before = keys_up_to(pl, pl.steps);
    k->track_length = p.track.length;
    k->track_thinned = p.track.thinned;
    const Console& con = p.con;
    k->screen = con.screen;
    std::copy(std::begin(con.soft_keys), std::end(con.soft_keys), k->soft_keys);
    k->function_key_events = con.function_key_events;
    k->player_looks = con.player_looks;
    k->last_line = con.last_line;
    k->line_escaped = con.line_escaped;
    k->input_offset = read - static_cast<long long>(in.in.size() - in.in_pos);
    k->input_eof = in.eof;
    k->input_lf_may_follow = in.lf_may_follow;
    k->input_kind = in.data_kind;
    k->comments_open = con.channels.ch[3].kind != Channel::closed;
    k->rec = p.rec;
    k->setup = p.setup;
    k->fix = p.fix;
    k->ind = p.ind;
    k->plot = p.plot;
    // The points stay where they are: the checkpoint keeps their number.
    std::vector<TrackState::Point> points;
    points.swap(p.track.points);
    k->track = p.track;
    points.swap(p.track.points);
    k->sat = p.sat;
    // The sky view's table of mark places (256 KB) is made again from the angles on first use.
    k->sat.sky_places.clear();
    k->sat.sky_places.shrink_to_fit();
    k->sat.sky_angles_made = false;
    k->wp = p.wp;
    k->log = p.log;
    k->link = p.link;
    k->keys = p.keys;
    k->err = p.err;
    k->live = p.live;
    k->nmea = p.nmea;
    k->nmea.fields.clear();  // places in the line being read, which is gone by then
    k->weeks = p.weeks;

    if (at != all.end() && (*at)->records == n)
        *at = std::move(k);
    else
        all.insert(at, std::move(k));
    if (all.size() <= pl.max_checkpoints) return;
    pl.checkpoint_every *= 2;
    const long every = pl.checkpoint_every;
    all.erase(std::remove_if(all.begin(), all.end(), [every](const auto& c) { return c->records % every != 0; }),
              all.end());
}

bool restore_checkpoint(Program& p, long records, std::vector<TrackState::Point>& track, int thinned) {
    PlayerState& pl = p.player;
    // The kept points hold a checkpoint's track when they were thinned as often as they were
    // when it was taken, and reach its length.
    const Checkpoint* k = nullptr;
    for (auto it = pl.checkpoints.rbegin(); it != pl.checkpoints.rend(); ++it) {
        const Checkpoint& c = **it;
        if (c.records > records || c.track_thinned != thinned || c.track_length > track.size()) continue;
        k = &c;
        break;
    }
    if (!k) return false;
    try {
        open_file(p.con, k->setup.input_file_name, OpenMode::input, 1);
    } catch (const ConsoleError&) {
        return false;  // the replay from the start meets the fault and reports it
    }
    Channel& in = p.con.channels.ch[1];
    if (fseeko(in.fp, k->input_offset, SEEK_SET) != 0) {
        close_channel(p.con, 1);
        return false;
    }
    in.eof = k->input_eof;
    in.lf_may_follow = k->input_lf_may_follow;
    in.data_kind = k->input_kind;
    // A comment while hidden goes nowhere; the file opens again where the replay is shown.
    if (k->comments_open) open_discard(p.con, 3);

    Console& con = p.con;
    const uint64_t changes = con.screen.changes;
    con.screen = k->screen;
    con.screen.changes = changes;
    std::copy(std::begin(k->soft_keys), std::end(k->soft_keys), con.soft_keys);
    con.function_key_events = k->function_key_events;
    con.player_looks = k->player_looks;
    con.last_line = k->last_line;
    con.line_escaped = k->line_escaped;
    con.records_displayed = k->records;
    p.rec = k->rec;
    // The hidden replay is unpaced: the first record shown is paced afresh, as after a seek
    // from the start.
    p.rec.paced_before = false;
    p.setup = k->setup;
    p.fix = k->fix;
    p.ind = k->ind;
    p.plot = k->plot;
    p.track = k->track;
    p.track.points.swap(track);
    p.sat = k->sat;
    p.wp = k->wp;
    p.log = k->log;
    p.link = k->link;
    p.keys = k->keys;
    p.err = k->err;
    p.live = k->live;
    p.nmea = k->nmea;
    p.weeks = k->weeks;
    pl.steps = k->steps;
    pl.next_played = keys_up_to(pl, k->steps);
    pl.due_step = pl.next_played < pl.played.size() ? pl.played[pl.next_played].step : LLONG_MAX;
    return true;
}

}  // namespace gv
