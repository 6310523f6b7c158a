// gpsview --rehearse LOG: the beacons a live run over the records of LOG would send, found by
// the relay's own rules (receiver/beacon.cpp, smart_beacon.cpp, kiss.cpp) on a fresh program,
// as fast as the file reads. Each beacon is a line: with a callsign the APRS frame as TNC2 text,
// without one the raw record the link would get; after a tab why it went and the record it
// came from. Beside them a summary, and a GPX of the track with the beacons as waypoints.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "program/program.h"

namespace gv {

// One way of beaconing: the interval answer, and SmartBeaconing or not.
struct BeaconSetting {
    std::string label;            // "" alone; "A" and "B" when two are compared
    int16_t interval_s = 30;      // the beacon-interval answer (10 at least, as the prompt takes it)
    bool smart = false;
    SmartBeaconSettings smart_settings;
};

struct RehearsedBeacon {
    long record_no = 0;           // 1 for the drive's first record
    std::string line;             // TNC2 text, or the raw record
    std::string reason;           // interval, speed, turn
    std::string record;
    bool has_time = false, has_position = false;
    int64_t epoch_s = 0;
    double lat_deg = 0, lon_deg = 0;
};

struct Rehearsal {
    BeaconSetting setting;
    bool aprs = false;            // APRS frames (a callsign was given), else raw records
    long records = 0, fixes = 0;
    long no_report = 0;           // due, but the record had no position a report can carry
    std::vector<RehearsedBeacon> beacons;
};

// What a gap or a crowd is for the summary.
struct RehearsalLimits {
    int gap_minutes = 10;
    int close_s = 30;
};

struct RehearsalSummary {
    long beacons = 0, by_interval = 0, by_speed = 0, by_turn = 0;
    int64_t longest_gap_s = 0;
    long longest_gap_from = 0;    // the beacon (index into beacons) the longest gap starts at
    long long_gaps = 0;           // gaps longer than the limit's minutes
    long close = 0;               // beacons closer than close_s to the one before
};

// The drive read from `in` (record lines or NMEA sentences, as a replay takes them). `aprs`
// gives the callsign, path, symbol and comment; without a callsign the relay's raw records
// are rehearsed, by the interval alone. week_fix as --week-fix gives it.
Rehearsal rehearse(std::istream& in, const AprsState& aprs, const BeaconSetting& setting, int16_t week_fix = 1);
RehearsalSummary summarise(const Rehearsal& r, const RehearsalLimits& limits);
// The summary as text, a line for each figure.
std::string summary_text(const Rehearsal& r, const RehearsalSummary& s, const RehearsalLimits& limits);
// The beacon's line as the rehearsal writes it: the line, a tab, the label and reason, a tab, the record.
std::string beacon_output_line(const Rehearsal& r, const RehearsedBeacon& b);
// The GPX of the drive read again from `in`, the beacons of each rehearsal as waypoints.
bool write_rehearsal_gpx(std::istream& in, const std::vector<Rehearsal>& runs, const std::string& name,
                         std::ostream& out);

// The command: the beacon lines on standard output, the summary on standard error, the GPX to
// gpx_out. Returns the exit status: 0, or 1 when LOG cannot be read or the GPX written.
struct RehearseCommand {
    std::string log, gpx_out;
    std::vector<BeaconSetting> settings;  // one, or two to compare
    RehearsalLimits limits;
    int16_t week_fix = 1;
};
int rehearse_command(const RehearseCommand& c, const AprsState& aprs);
// The command from the options: the first setting from --beacon-interval and --smart-beacon,
// a second from --compare; false with why for a --compare it cannot read.
bool rehearse_settings(const Options& o, const AprsState& aprs, RehearseCommand& c, std::string& why);

}  // namespace gv
