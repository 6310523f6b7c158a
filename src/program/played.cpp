// The keys of the run so far, done again at the boundaries they ran at when a seek replays
// the log on a fresh program.
#include "program/keys.h"

namespace gv {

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

}  // namespace gv
