// A seek: the run is left, and the log is replayed from its start on a fresh program, at full
// speed and without showing anything, with the start-up answers and the keys of the run so far
// at the boundaries they ran at, up to the record sought; from there it is shown again.
#include <algorithm>
#include <climits>

#include "frame/player.h"
#include "program/checkpoint.h"
#include "program/keys.h"

namespace gv {

namespace {

// While hidden: no drawing is shown, no script line is taken, and a prompt of a key done
// again gets the line typed for it the first time.
class ReplayBackend : public Backend {
public:
    explicit ReplayBackend(Program& p) : p_(p) {}
    void step(Console& con) override {
        con.steps_idle_below = LONG_MAX;
        if (!stop_signalled) return;
        // A stop signal ends the seek where it has got to: the run is shown from here, and the
        // backend that shows it ends the program in order, as on any signal.
        show_replay(p_, false);
        con.script_held = true;  // the script has nothing more to do
        console_wait(con, {}, 0);
    }
    void wait(Console&, const std::vector<int>&, int) override {}
    void keyboard_wait(Console& con) override {
        PlayerState& pl = p_.player;
        if (!pl.answers.empty()) {
            const std::string& answer = pl.answers.front();
            if (answer == key_escape) {
                con.keys.push_back(key_escape);
            } else {
                for (char c : answer) con.keys.push_back(std::string(1, c));
                con.keys.push_back(key_enter);
            }
            pl.answers.pop_front();
            return;
        }
        // The log ended before the record asked for, or a prompt has nothing typed for it: the
        // run is shown from here, and the operator answers.
        show_replay(p_, false);
        con.backend->keyboard_wait(con);
    }
    void beep(Console&) override {}
    void flush(Console&) override {}

private:
    Program& p_;
};

}  // namespace

void show_replay(Program& p, bool at_boundary) {
    PlayerState& pl = p.player;
    if (!pl.hidden) return;
    pl.hidden = false;
    p.con.options.pace = pl.rate;
    p.con.options.pace_clock = pl.clock_factor;
    // The rest of the keys belong to the run that was left.
    pl.played.resize(std::min(pl.played.size(), pl.next_played));
    forget_checkpoints_past(pl, pl.played.size());
    pl.due_step = LLONG_MAX;
    pl.answers.clear();
    // What was pressed and not yet taken when the seek was asked is pressed here, as if here.
    for (int n : pl.waiting_function_keys) key_pressed(p, n);
    for (const std::string& key : pl.waiting_typed_keys) {
        p.con.keys.push_back(key);
        pl.played.push_back({PlayedKey::typed_key, pl.steps, 0, key});
        forget_checkpoints_from(pl, pl.steps);
    }
    pl.waiting_function_keys.clear();
    pl.waiting_typed_keys.clear();
    p.con.keys_unseen = 0;
    if (channel_open(p.con, 3)) close_channel(p.con, 3);
    p.log.comment_file_open = 0;
    // The comments go on into the file the run so far wrote them to; should it no longer open,
    // the next comment opens one of its own.
    if (!pl.comment_file_name.empty()) {
        try {
            open_file(p.con, pl.comment_file_name, OpenMode::append, 3);
            p.log.comment_file_name = pl.comment_file_name;
            p.log.comment_file_open = 1;
        } catch (const ConsoleError&) {
        }
    }
    std::swap(p.con.backend, pl.spare_backend);
    p.con.events = pl.events;
    p.con.steps_idle_below = 0;
    ++p.con.screen.changes;
    pl.title_shown_at = -1;
    show_progress(p);
    // The script goes on here, at the record sought, as after that record's turn.
    p.con.script_held = false;
    if (at_boundary) wait_boundary(p);
}

namespace {

// The keys pressed and not yet taken go with a seek: the function keys whose handlers have
// not run, and the keys typed and not yet read, whose notes are taken back (they are typed
// again where the seek lands). The keys waiting to be read are the last typed keys noted;
// should they not be, they stay behind.
void take_waiting_keys(Program& p) {
    PlayerState& pl = p.player;
    take_function_presses(p);
    for (int n = 1; n <= 10; ++n)
        if (p.keys.pending[n]) pl.waiting_function_keys.push_back(n);
    std::vector<size_t> notes;
    for (size_t i = pl.played.size(); i-- > 0 && notes.size() < p.con.keys.size();)
        if (pl.played[i].kind == PlayedKey::typed_key) notes.insert(notes.begin(), i);
    if (notes.size() != p.con.keys.size()) return;
    for (size_t k = 0; k < notes.size(); ++k)
        if (pl.played[notes[k]].text != p.con.keys[k]) return;
    for (size_t k = notes.size(); k-- > 0;) pl.played.erase(pl.played.begin() + static_cast<std::ptrdiff_t>(notes[k]));
    pl.waiting_typed_keys.assign(p.con.keys.begin(), p.con.keys.end());
}

}  // namespace

void replay_to(Program& p, long records) {
    if (!p.player.hidden) take_waiting_keys(p);
    // What goes on from the run that is left: the console's outside (options, clock, backend,
    // events, title) and the player with its keys.
    PlayerState pl = std::move(p.player);
    std::FILE* events = p.con.events;
    p.con.events = nullptr;
    close_all(p.con);
    std::unique_ptr<Backend> shown = std::move(p.con.backend);
    if (pl.hidden) shown = std::move(pl.spare_backend);  // a seek while still hidden
    Options options = std::move(p.con.options);
    if (!pl.hidden) {
        pl.rate = options.pace;
        pl.clock_factor = options.pace_clock;
    } else {
        events = pl.events;
    }
    const Clock clock = p.con.clock;
    const SetupState setup = p.setup;
    const auto title = p.con.title_parts;
    const uint64_t title_changes = p.con.title_changes;
    const TitleShown title_shown = p.con.title_shown;
    const uint64_t screen_changes = p.con.screen.changes;
    std::string soft_keys[11];
    std::copy(std::begin(p.con.soft_keys), std::end(p.con.soft_keys), soft_keys);
    // The kept track goes on: a checkpoint keeps only its length.
    std::vector<TrackState::Point> track = std::move(p.track.points);
    const int thinned = p.track.thinned;

    p = Program();

    p.con.options = std::move(options);
    p.con.options.pace = p.con.options.pace_clock = 0;
    p.con.clock = clock;
    p.con.title_parts = title;
    p.con.title_changes = title_changes + 1;
    p.con.title_shown = title_shown;
    p.con.script_held = true;
    p.con.screen.changes = screen_changes + 1;
    std::copy(std::begin(soft_keys), std::end(soft_keys), p.con.soft_keys);
    pl.hidden = true;
    pl.hidden_until = records;
    pl.next_played = 0;
    pl.due_step = pl.played.empty() ? LLONG_MAX : pl.played.front().step;
    pl.answers.clear();
    pl.seek = {};
    pl.events = events;
    pl.spare_backend = std::move(shown);
    p.player = std::move(pl);
    p.con.backend = std::make_unique<ReplayBackend>(p);
    p.con.steps_idle_below = LONG_MAX;

    // The start-up answers as they were given; the prompts themselves leave nothing that the
    // set-up does not clear.
    set_starting_values(p);
    p.setup = setup;
    p.plot.plot_scale_km = p.player.start_scale_km;
    if (restore_checkpoint(p, records, track, thinned)) setup_and_run(p, false, true);
    // From the start: the points kept are this run's again, unless they have been thinned.
    if (thinned == 0) p.track.points = std::move(track);
    setup_and_run(p, false);
}

void play(Program& p) {
    long records = 0;
    try {
        startup(p);
    } catch (const SeekTo& seek) {
        records = seek.records;
    }
    for (;;) {
        try {
            replay_to(p, records);
        } catch (const SeekTo& seek) {
            records = seek.records;
        }
    }
}

}  // namespace gv
