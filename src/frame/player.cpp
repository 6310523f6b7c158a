// The player of a replay: Space pauses, + and - change the speed, the arrows, Page Up and Down,
// Home and End ask for a seek (seek.cpp makes it). The player notes when each function key ran
// and what was typed, for a seek to do it again, and says in the window title where the
// replay is.
#include "frame/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "program/keys.h"

namespace gv {

namespace {

constexpr double slowest_rate = 1;      // records a second, or times the log's own clock
constexpr double fastest_rate = 1024;   // one step more is unpaced
constexpr int minute_s = 60;

bool paced(const Options& o) { return o.pace > 0 || o.pace_clock > 0; }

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

}  // namespace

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

namespace {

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

}  // namespace gv
