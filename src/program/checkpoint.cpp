// The checkpoints a key makes stale: a checkpoint holds what the keys before it did, so a key
// noted at a step changes every checkpoint from that step on.
#include "program/checkpoint.h"

#include <algorithm>

namespace gv {

namespace {

template <class Stale>
void forget_if(PlayerState& pl, Stale stale) {
    auto& c = pl.checkpoints;
    c.erase(std::remove_if(c.begin(), c.end(), [&](const std::shared_ptr<const Checkpoint>& k) { return stale(*k); }),
            c.end());
}

}  // namespace

void forget_checkpoints_from(PlayerState& pl, long long step) {
    forget_if(pl, [step](const Checkpoint& k) { return k.steps >= step; });
}

void forget_checkpoints_past(PlayerState& pl, size_t kept) {
    forget_if(pl, [kept](const Checkpoint& k) { return k.keys_before > kept; });
}

}  // namespace gv
