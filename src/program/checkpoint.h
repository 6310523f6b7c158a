// Checkpoints of a replay: the program's state at the end of a record's display, taken every
// so many records as the log is replayed (shown or hidden), so that a seek starts from the
// nearest one before the record sought instead of from the start of the log (frame/seek.cpp
// takes and restores them).
#pragma once
#include <string>

#include "program/program.h"

namespace gv {

struct Checkpoint {
    long records = 0;            // records displayed
    long long steps = 0;         // the player's step count
    size_t keys_before = 0;      // the keys noted at or before `steps`
    // The kept track is only ever appended to between thinnings: its length is kept, not a copy.
    size_t track_length = 0;
    int track_thinned = 0;
    // The console: the screen, the keyboard's state and the title.
    Screen screen;
    std::string soft_keys[11];
    bool function_key_events = false, player_looks = false;
    std::string last_line;
    bool line_escaped = false;
    std::array<std::string, 4> title_parts;
    double progress = -1;
    // The log's channel: its place (the next byte to take) and how its last line ended.
    long long input_offset = 0;
    bool input_eof = false, input_lf_may_follow = false;
    DataKind input_kind = DataKind::unknown;
    bool comments_open = false;
    RecordState rec;
    SetupState setup;
    FixState fix;
    IndicatorState ind;
    PlotState plot;
    TrackState track;            // without its points
    SatelliteState sat;
    WaypointState wp;
    LogState log;
    LinkState link;
    KeyState keys;
    ErrorState err;
    LiveState live;
    NmeaState nmea;
    WeekState weeks;
};

// The keys noted from `step` on change what every later checkpoint holds: those go.
void forget_checkpoints_from(PlayerState& pl, long long step);
// After the keys past `kept` were dropped (a seek back): the checkpoints that had them go.
void forget_checkpoints_past(PlayerState& pl, size_t kept);

}  // namespace gv
