// The player's keys: looked at in the order they were typed, at the step boundaries, and the
// keys of the run so far done again at the boundaries they ran at when a seek replays the log
// on a fresh program. The title that says where the replay is.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "program/checkpoint.h"
#include "program/keys.h"

namespace gv {

namespace {

constexpr double slowest_rate = 1;      // records a second, or times the log's own clock
constexpr double fastest_rate = 1024;   // one step more is unpaced
constexpr int minute_s = 60;

bool paced(const Options& o) { return o.pace > 0 || o.pace_clock > 0; }

// The seek is made at the end of the record's turn; the script's next line waits for it.
void ask_seek(Program& p, SeekAsked::Kind kind, long amount, double place = 0) {
    p.player.seek = {kind, p.con.records_displayed, amount, place};
    p.con.script_held = true;
}

// + and -: twice and half the speed, by the pace the replay has (the log's clock unless it was
// started with --pace), between one record a second and unpaced.
void change_speed(Program& p, bool faster) {
    Options& o = p.con.options;
    double& rate = p.player.by_rate ? o.pace : o.pace_clock;
    if (!paced(o)) {
        if (!faster) rate = fastest_rate;
        return;
    }
    rate = faster ? rate * 2 : std::max(slowest_rate, rate / 2);
    if (rate > fastest_rate) o.pace = o.pace_clock = 0;
}

// True when the key is the player's and has acted.
bool player_key(Program& p, const std::string& key) {
    if (key == " ") {
        p.player.paused = !p.player.paused;
    } else if (key == "+" || key == "-") {
        change_speed(p, key == "+");
    } else if (key == key_right || key == key_left) {
        ask_seek(p, SeekAsked::by_time, key == key_right ? minute_s : -minute_s);
    } else if (key == key_up || key == key_page_up || key == key_down || key == key_page_down) {
        const bool forward = key == key_up || key == key_page_up;
        ask_seek(p, SeekAsked::by_time, forward ? 10 * minute_s : -10 * minute_s);
    } else if (key == key_home) {
        ask_seek(p, SeekAsked::to_record, 0);
    } else if (key == key_end) {
        ask_seek(p, SeekAsked::to_record, LONG_MAX);
    } else {
        return false;
    }
    return true;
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

void look_at_keys(Program& p) {
    Console& con = p.con;
    PlayerState& pl = p.player;
    // Not while hidden, nor at the end of the input, which reads its keys itself (seek_at_end).
    const bool acts = pl.active && !pl.hidden && !con.awaiting_key;
    bool acted = false;
    if (con.seek_click >= 0 && !con.awaiting_line) {
        if (acts) {
            ask_seek(p, SeekAsked::to_place, 0, std::clamp(con.seek_click, 0.0, 1.0));
            acted = true;
        }
        con.seek_click = -1;
    }
    // A line being typed takes its keys first, whatever they are.
    if (con.awaiting_line) return;
    const size_t unseen = std::min(con.keys_unseen, con.keys.size());
    con.keys_unseen = 0;
    for (size_t i = con.keys.size() - unseen; i < con.keys.size();) {
        if (acts && player_key(p, con.keys[i])) {
            con.keys.erase(con.keys.begin() + static_cast<std::ptrdiff_t>(i));
            acted = true;
            continue;
        }
        // Read by the program (a waypoint letter): typed again on a replay.
        if (acts) {
            pl.played.push_back({PlayedKey::typed_key, pl.steps, 0, con.keys[i]});
            forget_checkpoints_from(pl, pl.steps);
        }
        ++i;
    }
    if (!acted) return;
    pl.title_shown_at = -1;
    show_progress(p);
}

bool seek_at_end(Program& p, const std::string& key) {
    PlayerState& pl = p.player;
    if (!pl.active || pl.hidden || !pl.make_seek || !is_seek_key(key)) return false;
    player_key(p, key);
    pl.title_shown_at = -1;
    show_progress(p);
    pl.make_seek(p);
    return true;
}

void replay_played_keys(Program& p) {
    PlayerState& pl = p.player;
    while (pl.next_played < pl.played.size() && pl.played[pl.next_played].step <= pl.steps) {
        const PlayedKey& k = pl.played[pl.next_played++];
        if (k.kind == PlayedKey::typed_key) {
            p.con.keys.push_back(k.text);
        } else {
            // The line its prompt read is typed again when the prompt asks.
            if (k.has_line) pl.answers.push_back(k.text);
            key_pressed(p, k.n);
        }
    }
    pl.due_step = pl.next_played < pl.played.size() ? pl.played[pl.next_played].step : LLONG_MAX;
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

}  // namespace gv
