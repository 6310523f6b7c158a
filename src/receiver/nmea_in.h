// Today's receivers: NMEA 0183 sentences gathered epoch by epoch into receiver record lines,
// and the record line of one fix (also for gpsd's reports). Everything after read_record sees
// a record and does not know where it came from.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "program/program.h"

namespace gv {

// A line that is meant as a sentence: it has a "$" (or the "!" of an encapsulated sentence);
// what comes before the last one ahead of the body is noise.
// (By hand: find_first_of asks the C library about each byte, and the "$" comes first.)
inline bool is_nmea_line(std::string_view line) {
    for (char c : line)
        if (c == '$' || c == '!') return true;
    return false;
}
// True when the line has "*HH" after its body, HH (either case) being the XOR of the bytes
// between the sentence's "$" and "*", with nothing but blanks after it.
bool nmea_checksum_ok(std::string_view line);

// Feeds one line. True, with record set, when an epoch is complete: right after the cycle's
// last sentence once it is known, or when the next epoch's first timed sentence arrives. A
// sentence with a bad or missing checksum is dropped whole and counted.
bool nmea_take_line(NmeaState& s, std::string_view line, std::string& record);
// At the end of the input: the epoch still gathering, if one has come and not gone out.
bool nmea_flush(NmeaState& s, std::string& record);

// The 108-character record line of one fix, its values kept to their ranges first
// (keep_in_range), and the sky around it. Keeps the course of the last moving fix and the last
// date in s.
std::string build_record(NmeaState& s, const FixReport& fix, const std::vector<SkySatellite>& sky);
// The same into line, whose memory is used again from record to record.
void build_record_into(NmeaState& s, const FixReport& fix, const std::vector<SkySatellite>& sky, std::string& line);

// The sky of line as read_sky reads it, when line is the record built last; else null. A
// replay of the old receiver's records asks for it with each record, and builds none.
const std::vector<SkySatellite>* last_built_sky(const NmeaState& s, const std::string& line);
inline const std::vector<SkySatellite>* built_sky(const NmeaState& s, const std::string& line) {
    return s.records ? last_built_sky(s, line) : nullptr;
}

// The pieces of a record, for the tests.
char dop_letter(double dop);                    // by the ranges of the DOP texts, "A".."Q"
char satellite_letter(const SkySatellite& sat);  // GPS 1..24 "A".."X", 25..32 "a".."h"; others "@"
char elevation_letter(int deg);                 // tens of degrees: 0..90 "A".."J", -10.. "b".."j"
char azimuth_letter(int deg);                   // 0..180 "A".."S", 190..350 "q".."a"
char level_letter(int snr);                     // "@" without a signal, else one step per 2 dB-Hz
// The satellites of one talker's number: system and number within it.
void satellite_system(std::string_view talker, int id, int& system, int& number);

}  // namespace gv
