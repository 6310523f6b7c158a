// The feed where it may wait a little: on the way out of a live run, and the upload of a
// recorded drive (--replay-feed). Both go the live feed's way, batch by batch at its rate,
// with the place kept beside the log, so an upload cut short goes on where it stopped.
#include <poll.h>

#include <cstdio>
#include <fstream>

#include "feed/feed.h"

namespace gv {

namespace {

constexpr double way_out_limit_s = 2;   // what a server that is there gets on the way out
constexpr int round_ms = 5;

// The feed's clock moved on by the real time that has passed, also on a virtual clock.
struct Rounds {
    double base = 0, started = steady_seconds();
    explicit Rounds(const Program& p) : base(monotonic_seconds(p.con.clock)) {}
    double now() const { return base + steady_seconds() - started; }
    double passed() const { return steady_seconds() - started; }
};

void pause_a_round() { ::poll(nullptr, 0, round_ms); }

bool answering(const FeedState& f) {
    return f.stage == FeedStage::ready || f.stage == FeedStage::sending || f.stage == FeedStage::preparing ||
           f.stage == FeedStage::indexing;
}

}  // namespace

void finish_feed(Program& p) {
    FeedState& f = p.feed;
    if (!answering(f)) return;
    Rounds r(p);
    feed_tick_at(p, r.now());
    while (answering(f) && (feed_waiting(p) > 0 || f.stage != FeedStage::ready) && r.passed() < way_out_limit_s) {
        pause_a_round();
        feed_tick_at(p, r.now());
    }
}

int replay_feed(Program& p, const std::string& log) {
    FeedState& f = p.feed;
    if (!std::ifstream(log)) {
        std::fprintf(stderr, "gpsview: --replay-feed: cannot read %s\n", log.c_str());
        return 1;
    }
    f.replay = true;
    f.stage = FeedStage::down;
    queue_log(p, log);   // a comment file (C...) is taken as one
    Rounds r(p);
    const double t0 = r.now();
    for (;;) {
        feed_tick_at(p, r.now());
        if (f.stage == FeedStage::refused) return 1;
        if (f.stage == FeedStage::down && !f.down_since.empty()) {
            std::fprintf(stderr, "gpsview: %s: %ld records not stored; the place is kept in %s, run again to go on\n",
                         log.c_str(), feed_waiting(p), place_path(log).c_str());
            return 1;
        }
        if (f.stage == FeedStage::ready && feed_waiting(p) == 0) break;
        pause_a_round();
    }
    std::fprintf(stderr, "gpsview: %s: %ld records sent to %s as station %s in %.1f s\n", log.c_str(), f.stored,
                 feed_table, f.station.c_str(), r.now() - t0);
    return 0;
}

}  // namespace gv
