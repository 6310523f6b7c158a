// The player of a replay: Space pauses, + and - change the speed, the arrows, Page Up and Down,
// Home and End seek. A seek replays the log from its start on a fresh program, at full speed
// and without showing anything, with the keys of the run so far at the boundaries they ran
// at, up to the record asked for; from there the replay goes on as before. So the screen after
// a seek is the screen a straight replay to that record shows.
#include "frame/player.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "export/export.h"
#include "export/pace.h"
#include "program/keys.h"
#include "receiver/receiver.h"

namespace gv {

namespace {

void show_progress(Program& p);

constexpr double slowest_rate = 1;      // records a second, or times the log's own clock
constexpr double fastest_rate = 1024;   // one step more is unpaced
constexpr size_t count_chunk = 64 * 1024;
constexpr int minute_s = 60;

// While hidden: no drawing is shown, no script line is taken, and a prompt of a key done
// again gets the line typed for it the first time.
class ReplayBackend : public Backend {
public:
    explicit ReplayBackend(Program& p) : p_(p) {}
    void step(Console& con) override { con.steps_idle_below = LONG_MAX; }
    void wait(Console&, const std::vector<int>&, int) override {}
    void keyboard_wait(Console& con) override {
        PlayerState& pl = p_.player;
        if (!pl.answers.empty()) {
            for (char c : pl.answers.front()) con.keys.push_back(std::string(1, c));
            con.keys.push_back(key_enter);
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

bool paced(const Options& o) { return o.pace > 0 || o.pace_clock > 0; }

bool is_record(std::string_view line) {
    return line.size() >= 6 && (line.substr(0, 6) == "SONY73" || line.substr(0, 6) == "SONY80");
}

// Reads the log from byte `offset` a chunk at a time, the first piece after `tail` (a line cut
// by the end of the chunk before); calls each(line) for every record line, without its line
// end. False at the end of the file.
template <class Each>
bool read_log_chunk(const std::string& name, long long& offset, std::string& tail, Each each) {
    std::ifstream in(name, std::ios::binary);
    const size_t kept = tail.size();
    std::string& text = tail;
    text.resize(kept + count_chunk);
    size_t got = 0;
    if (in) {
        in.seekg(offset);
        in.read(text.data() + kept, static_cast<std::streamsize>(count_chunk));
        got = static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0));
    }
    text.resize(kept + got);
    offset += static_cast<long long>(got);
    const bool last = got < count_chunk;
    const std::string_view all(text);
    size_t start = 0;
    for (size_t nl; start < all.size(); start = nl + 1) {
        nl = all.find('\n', start);
        if (nl == std::string_view::npos) {
            if (!last) break;
            nl = all.size();
        }
        size_t end = nl;
        if (end > start && all[end - 1] == '\r') --end;
        const std::string_view line = all.substr(start, end - start);
        if (is_record(line)) each(line);
    }
    text.erase(0, std::min(start, text.size()));
    return !last;
}

// Calls each(record number, seconds of the log's own clock since the first record) for every
// record from the first, until each returns false. A step back, a gap of more than a minute or
// an unreadable time counts as no time.
template <class Each>
void walk_log_time(const std::string& name, Each each) {
    long long offset = 0;
    std::string tail;
    long n = 0;
    long elapsed = 0;
    int previous = -1;
    bool going = true;
    while (going && read_log_chunk(name, offset, tail, [&](std::string_view line) {
        if (!going) return;
        const int tod = line.size() >= 19 ? record_time_of_day(std::string(line.substr(6, 13))) : -1;
        if (n > 0 && tod >= 0 && previous >= 0) elapsed += std::max(0, log_clock_step_s(previous, tod));
        previous = tod;
        going = each(++n, elapsed);
    })) {
    }
}

void count_chunk_of_log(PlayerState& pl) {
    if (pl.counted) return;
    if (!read_log_chunk(pl.count_name, pl.count_offset, pl.count_tail, [&](std::string_view) { ++pl.records_counted; })) {
        pl.counted = true;
        pl.count_tail.clear();
    }
}

void count_whole_log(PlayerState& pl) {
    while (!pl.counted) count_chunk_of_log(pl);
}

long records_in_log(const PlayerState& pl) { return pl.counted ? pl.records_counted : -1; }

// The record count a move of `seconds` of the log's time from `shown` records leads to: the
// first record that far on, or the last that far back (none: the start).
long seek_by_time(PlayerState& pl, long shown, int seconds) {
    count_whole_log(pl);
    const long m = records_in_log(pl);
    if (m <= 0) return 0;
    const long at = std::clamp(shown, 1L, m);
    long at_s = 0, found = seconds > 0 ? m : 0;
    walk_log_time(pl.count_name, [&](long n, long elapsed) {
        if (n == at) at_s = elapsed;
        if (seconds > 0 && n > at && elapsed - at_s >= seconds) {
            found = n;
            return false;
        }
        return seconds > 0 || n < at;
    });
    if (seconds > 0) return found;
    walk_log_time(pl.count_name, [&](long n, long elapsed) {
        if (elapsed <= at_s + seconds) found = n;
        return n < at;
    });
    return found;
}

void ask_seek(Program& p, long records) {
    count_whole_log(p.player);
    p.player.seek_to = std::clamp(records, 0L, std::max(records_in_log(p.player), 0L));
    p.con.script_held = true;
}

// + and -: twice and half the speed, by the pace the replay has (the log's clock unless it was
// started with --pace), between one record a second and unpaced.
void change_speed(Program& p, bool faster) {
    Options& o = p.con.options;
    PlayerState& pl = p.player;
    double& rate = pl.by_rate ? o.pace : o.pace_clock;
    if (!paced(o)) {
        if (!faster) rate = fastest_rate;
        return;
    }
    rate = faster ? rate * 2 : std::max(slowest_rate, rate / 2);
    if (rate > fastest_rate) o.pace = o.pace_clock = 0;
}

std::string with_commas(long n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string speed_text(const Options& o) {
    char buf[32];
    if (o.pace > 0) std::snprintf(buf, sizeof buf, "%g/s", o.pace);
    else if (o.pace_clock > 0) std::snprintf(buf, sizeof buf, "x%g", o.pace_clock);
    else return "full speed";
    return buf;
}

void show_progress(Program& p) {
    PlayerState& pl = p.player;
    const long n = p.con.records_displayed, m = records_in_log(pl);
    p.con.progress = m > 0 ? std::min(1.0, static_cast<double>(n) / static_cast<double>(m)) : -1;
    // Unpaced, the title is made again now and then: a window shows it at most 60 times a second.
    if (!pl.paused && !paced(p.con.options) && pl.title_shown_at >= 0 && n - pl.title_shown_at < 256 && n != m)
        return;
    pl.title_shown_at = n;
    set_title_part(p.con, TitlePart::progress, player_title(p));
}

bool player_key(Program& p, const std::string& key) {
    PlayerState& pl = p.player;
    if (pl.hidden || p.con.awaiting_key) return false;
    const long shown = p.con.records_displayed;
    if (key == " ") {
        pl.paused = !pl.paused;
    } else if (key == "+" || key == "-") {
        change_speed(p, key == "+");
    } else if (key == key_right || key == key_left) {
        ask_seek(p, seek_by_time(pl, shown, key == key_right ? minute_s : -minute_s));
    } else if (key == key_up || key == key_page_up || key == key_down || key == key_page_down) {
        const bool forward = key == key_up || key == key_page_up;
        ask_seek(p, seek_by_time(pl, shown, forward ? 10 * minute_s : -10 * minute_s));
    } else if (key == key_home) {
        ask_seek(p, 0);
    } else if (key == key_end) {
        ask_seek(p, LONG_MAX);
    } else {
        // Any other key is read by the program (a waypoint letter): done again on a replay.
        pl.played.push_back({PlayedKey::typed_key, pl.steps, 0, key});
        return false;
    }
    pl.title_shown_at = -1;
    show_progress(p);
    return true;
}

}  // namespace

std::string player_title(const Program& p) {
    const PlayerState& pl = p.player;
    const std::string& name = p.setup.input_file_name;
    std::string t = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    const long n = p.con.records_displayed, m = records_in_log(pl);
    const std::string& when = p.rec.field[2];
    if (n > 0 && when.size() >= 13) {
        t += " - " + when.substr(0, 2) + "/" + when.substr(2, 2) + "/" + when.substr(4, 2) + " " + when.substr(7, 2) +
             ":" + when.substr(9, 2) + ":" + when.substr(11, 2);
    }
    t += " - " + with_commas(n);
    if (m > 0) t += "/" + with_commas(m) + " (" + std::to_string(std::lround(100.0 * static_cast<double>(std::min(n, m)) / static_cast<double>(m))) + " %)";
    t += " - " + speed_text(p.con.options);
    if (pl.paused) t += " - paused";
    return t;
}

std::function<void(Program&)> played_key(int n, std::function<void(Program&)> handler) {
    return [n, handler](Program& p) {
        PlayerState& pl = p.player;
        if (!pl.active) return handler(p);
        if (pl.hidden) {
            // A comment is not written a second time: its line goes nowhere.
            if (n == 2 && !channel_open(p.con, 3)) {
                open_file(p.con, "/dev/null", OpenMode::append, 3);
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
        const std::string before = p.con.last_line;
        handler(p);
        if (reads) {
            pl.played[at].text = p.con.last_line;
            pl.played[at].has_line = true;
        }
        if (n == 2) {
            p.con.last_line = before;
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
    if (pl.count_name != p.setup.input_file_name) {
        pl.count_name = p.setup.input_file_name;
        pl.count_offset = 0;
        pl.counted = false;
        pl.records_counted = 0;
        pl.count_tail.clear();
        pl.by_rate = p.con.options.pace > 0;
    }
    p.con.on_plain_key = [&p](const std::string& key) { return player_key(p, key); };
    p.con.on_seek = [&p](double fraction) {
        // As with the keys: not at the end of the input, where only E is read.
        if (p.player.hidden || p.con.awaiting_key) return;
        count_whole_log(p.player);
        ask_seek(p, std::lround(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(records_in_log(p.player))));
    };
    if (pl.hidden && p.con.records_displayed >= pl.hidden_until) show_replay(p);
    if (!pl.hidden) show_progress(p);
}

void show_replay(Program& p, bool at_boundary) {
    PlayerState& pl = p.player;
    if (!pl.hidden) return;
    pl.hidden = false;
    p.con.options.pace = pl.rate;
    p.con.options.pace_clock = pl.clock_factor;
    // The rest of the keys belong to the run that was left.
    pl.played.resize(std::min(pl.played.size(), pl.next_played));
    pl.due_step = LLONG_MAX;
    pl.answers.clear();
    if (channel_open(p.con, 3)) close_channel(p.con, 3);
    p.log.comment_file_open = 0;
    if (!pl.comment_file_name.empty()) {
        p.log.comment_file_name = pl.comment_file_name;
        open_file(p.con, pl.comment_file_name, OpenMode::append, 3);
        p.log.comment_file_open = 1;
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

void player_turn(Program& p) {
    PlayerState& pl = p.player;
    if (!pl.active) return;
    if (pl.hidden) {
        if (p.con.records_displayed < pl.hidden_until) return;
        show_replay(p);
    }
    count_chunk_of_log(pl);
    show_progress(p);
    while (pl.paused && pl.seek_to < 0) {
        console_wait(p.con, {}, 250);
        wait_boundary(p);
        show_progress(p);
    }
    if (pl.seek_to < 0) return;
    const long to = pl.seek_to;
    pl.seek_to = -1;
    if (to != p.con.records_displayed) throw SeekTo{to};
    p.con.script_held = false;
}

void replay_to(Program& p, long records) {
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
    const uint64_t screen_changes = p.con.screen.changes;
    std::string soft_keys[11];
    std::copy(std::begin(p.con.soft_keys), std::end(p.con.soft_keys), soft_keys);

    p = Program();

    p.con.options = std::move(options);
    p.con.options.pace = p.con.options.pace_clock = 0;
    p.con.clock = clock;
    p.con.title_parts = title;
    p.con.title_changes = title_changes + 1;
    p.con.script_held = true;
    p.con.screen.changes = screen_changes + 1;
    std::copy(std::begin(soft_keys), std::end(soft_keys), p.con.soft_keys);
    pl.hidden = true;
    pl.hidden_until = records;
    pl.next_played = 0;
    pl.due_step = pl.played.empty() ? LLONG_MAX : pl.played.front().step;
    pl.answers.clear();
    pl.seek_to = -1;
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
