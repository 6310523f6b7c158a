// The connection's rounds. Each tick moves the one connection on by what has happened since
// the last: a connect under way, the table's check, the batch in flight. At most one batch is
// in flight, and the next goes out no sooner than feed_batch_gap_s after the last came back,
// so a long backlog after a dead spot goes out at a bounded rate, in the log's order, and the
// server never sees hundreds of requests at once.
#include <algorithm>
#include <cstdio>

#include "feed/feed.h"
#include "receiver/week_fix.h"

namespace gv {

namespace {

constexpr double first_retry_s = 1, longest_retry_s = 8;
constexpr double connect_limit_s = 10;   // a server that does not answer a connect in this time
constexpr double answer_limit_s = 30;    // or a batch

std::string time_of_day(const Program& p) {
    long s = static_cast<long>(seconds_since_midnight(p.con.clock));
    char text[16];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600 % 24, s / 60 % 60, s % 60);
    return text;
}

// Said on standard error once, beside the title, so that a run without a window hears it too.
void say(Program& p, const std::string& what) {
    if (what == p.feed.said) return;
    p.feed.said = what;
    std::fprintf(stderr, "gpsview: db: %s\n", what.c_str());
}

void show(Program& p) {
    FeedState& f = p.feed;
    if (f.stage == FeedStage::off) return;
    const long n = feed_waiting(p);
    const std::string waiting = std::to_string(n) + (n == 1 ? " record" : " records") + " waiting";
    std::string t;
    if (f.stage == FeedStage::refused)
        t = "db: " + f.why + ", " + waiting;
    else if (!f.down_since.empty())
        t = "db: unreachable since " + f.down_since + " (" + f.why + "), " + waiting;
    else if (f.stage == FeedStage::down || f.stage == FeedStage::connecting)
        t = "db: connecting, " + waiting;
    else
        t = n == 0 ? std::string("db: all records stored") : "db: " + waiting;
    if (t == f.title) return;
    f.title = t;
    set_title_part(p.con, TitlePart::feed, t);
}

void go_down(Program& p, const std::string& why, double now) {
    FeedState& f = p.feed;
    f.db.reset();
    f.stage = FeedStage::down;
    f.why = why;
    if (f.down_since.empty()) f.down_since = time_of_day(p);
    f.next_try_s = now + f.retry_wait_s;
    f.retry_wait_s = f.retry_wait_s * 2 < longest_retry_s ? f.retry_wait_s * 2 : longest_retry_s;
    say(p, "unreachable: " + why);
}

// What the server cannot take however often it is asked: said once, and the feed stops; the
// logs keep everything for a later run or --replay-feed.
void refuse(Program& p, const std::string& why) {
    p.feed.db.reset();
    p.feed.stage = FeedStage::refused;
    p.feed.why = why;
    say(p, why + "; nothing more is sent in this run, the log keeps every record");
}

int weeks_of(const Program& p, const std::string& line) {
    long long day;
    const int mode = p.setup.week_fix;
    if (mode == 0 || (p.feed.replay && mode < 2) || !record_date_day(line.size() > 6 ? line.substr(6, 13) : "", day))
        return 0;
    const long long today = clock_day(p.con.clock);
    return p.feed.replay ? replay_rollover_weeks(day, today) : live_rollover_weeks(day, today);
}

void batch_stored(Program& p, double now) {
    FeedState& f = p.feed;
    FeedLog& log = f.logs[f.batch_log];
    log.sent = f.batch_end;
    log.waiting -= f.batch_records;
    f.stored += f.batch_records;
    f.stage = FeedStage::ready;
    f.next_batch_s = now + feed_batch_gap_s;
    std::string why;
    if (!write_place(place_path(log.path), f.station, log.sent, why)) say(p, "cannot keep the place: " + why);
    // A log of an earlier run that is all in the table has nothing more to give.
    if (log.earlier && log.sent >= log.scanned) f.logs.erase(f.logs.begin() + static_cast<long>(f.batch_log));
}

void send_batch(Program& p, double now) {
    FeedState& f = p.feed;
    for (size_t i = 0; i < f.logs.size(); ++i) {
        FeedLog& log = f.logs[i];
        if (log.scanned <= log.sent) continue;
        long long end = 0;
        std::vector<std::string> lines = read_batch(log, feed_batch_records, end);
        if (end <= log.sent) continue;
        std::vector<FeedRow> rows;
        const size_t step = log.comments ? 2 : 1;
        for (size_t k = 0; k + step <= lines.size(); k += step) {
            FeedRow row;
            std::string why;
            // A record without a readable time has no key: it stays in the log alone.
            if (!feed_row(lines[k], weeks_of(p, lines[k]), row, why)) continue;
            if (log.comments) {
                row.has_comment = true;
                row.comment = lines[k + 1];
                // Two comments on one record in one batch: one row, both comments.
                if (!rows.empty() && rows.back().time == row.time) {
                    rows.back().comment += "; " + row.comment;
                    continue;
                }
            }
            rows.push_back(row);
        }
        f.batch_log = i;
        f.batch_end = end;
        f.batch_records = static_cast<long>(lines.size() / step);
        f.since_s = now;
        if (rows.empty()) return batch_stored(p, now);
        std::string why;
        if (!f.db->start(insert_sql(f.station, rows), why)) return go_down(p, why, now);
        f.stage = FeedStage::sending;
        return;
    }
}

}  // namespace

long feed_waiting(const Program& p) {
    long n = 0;
    for (const FeedLog& log : p.feed.logs) n += log.waiting;
    return n;
}

void feed_tick(Program& p) {
    if (p.feed.stage != FeedStage::off) feed_tick_at(p, monotonic_seconds(p.con.clock));
}

void feed_tick_at(Program& p, double now) {
    FeedState& f = p.feed;
    if (f.stage == FeedStage::off) return;
    // The comment file is made with the run's first comment.
    if (!f.comments_queued && p.log.comment_file_open == 1 && !p.log.comment_file_name.empty() && !f.replay) {
        f.comments_queued = true;
        queue_log(p, p.log.comment_file_name);
    }
    for (FeedLog& log : f.logs) scan_log(log);
    std::string why;
    std::vector<std::vector<std::string>> rows;
    if (f.stage == FeedStage::down && now >= f.next_try_s) {
        f.db = open_database(p, why);
        if (!f.db) {
            refuse(p, why);
        } else {
            f.stage = FeedStage::connecting;
            f.since_s = now;
        }
    }
    if (f.stage == FeedStage::connecting) {
        int r = f.db->connect_step(why);
        if (r < 0) {
            go_down(p, why, now);
        } else if (r == 0 && now - f.since_s >= connect_limit_s) {
            go_down(p, "no answer to connect", now);
        } else if (r > 0) {
            if (!f.db->start(create_sql() + "; " + columns_sql(), why)) {
                go_down(p, why, now);
            } else {
                f.stage = FeedStage::preparing;
                f.since_s = now;
            }
        }
    }
    if (f.stage == FeedStage::preparing || f.stage == FeedStage::indexing || f.stage == FeedStage::sending) {
        int r = f.db->finish(rows, why);
        if (r < 0 && f.db->broken()) {
            go_down(p, why, now);
        } else if (r < 0) {
            refuse(p, why);
        } else if (r == 0 && now - f.since_s >= answer_limit_s) {
            go_down(p, "no answer from the server", now);
        } else if (r > 0 && f.stage == FeedStage::preparing) {
            std::string wrong = columns_mismatch(rows);
            if (!wrong.empty()) {
                refuse(p, std::string("table ") + feed_table + " has other columns (" + wrong + ")");
            } else if (!f.db->start(index_sql(), why)) {
                go_down(p, why, now);
            } else {
                f.stage = FeedStage::indexing;
                f.since_s = now;
            }
        } else if (r > 0 && f.stage == FeedStage::indexing) {
            f.stage = FeedStage::ready;
            if (!f.down_since.empty()) say(p, "reachable again");
            f.down_since.clear();
            f.why.clear();
            f.retry_wait_s = first_retry_s;
        } else if (r > 0) {
            batch_stored(p, now);
        }
    }
    if (f.stage == FeedStage::ready && now >= f.next_batch_s) send_batch(p, now);
    show(p);
}

void queue_log(Program& p, const std::string& path) {
    FeedState& f = p.feed;
    FeedLog l;
    l.path = path;
    l.comments = is_comment_file(path);
    std::string why;
    // A file appended to (a run started in the same second) keeps its place.
    if (!read_place(place_path(path), f.station, l.sent) && !write_place(place_path(path), f.station, 0, why))
        say(p, "cannot keep the place: " + why);
    f.logs.push_back(l);
}

void start_feed(Program& p) {
    FeedState& f = p.feed;
    if (f.conninfo.empty()) return;
    f.stage = FeedStage::down;
    f.next_try_s = 0;
    f.retry_wait_s = first_retry_s;
    const std::string own = p.live.log_failed ? std::string() : p.setup.data_dir + p.log.log_file_name;
    // What earlier runs left: their logs beside this one's, their comment files in the current
    // folder; each comment file after the logs, so that its records are in the table first.
    std::vector<std::string> earlier = unfinished_logs(p.setup.data_dir, f.station, own);
    for (const std::string& c : unfinished_logs("", f.station, own))
        if (is_comment_file(c) && std::find(earlier.begin(), earlier.end(), c) == earlier.end()) earlier.push_back(c);
    std::stable_partition(earlier.begin(), earlier.end(), [](const std::string& s) { return !is_comment_file(s); });
    for (const std::string& log : earlier) {
        queue_log(p, log);
        f.logs.back().earlier = true;
    }
    if (!own.empty()) queue_log(p, own);
    feed_tick(p);
}

}  // namespace gv
