// APRS beacons through a KISS TNC: the position report made from a record (aprs.cpp), the
// AX.25 UI frame and its KISS framing (aprs.cpp), the link to the TNC (kiss.cpp), and
// SmartBeaconing (smart_beacon.cpp). The beacon relay decides when a beacon goes out; this
// decides how, when the link port is a KISS TNC.
#pragma once
#include <string>

#include "program/program.h"

namespace gv {

// ---- Checks of the user's settings (aprs.cpp); each gives why it refuses ----
// CALL[-SSID]: one to six letters or digits, SSID 0 to 15; lower case is taken as upper case.
bool check_callsign(const std::string& text, std::string& upper, std::string& why);
// Digipeaters separated by commas, each a callsign with an optional SSID, at most 8; "" for none.
bool check_aprs_path(const std::string& text, std::string& upper, std::string& why);
// Two characters: the table ("/", "\" or an overlay 0-9, A-Z) and the symbol ("!" to "~").
bool check_aprs_symbol(const std::string& text, std::string& why);
// Printable characters other than "|" and "~", short enough to fit beside the altitude.
bool check_aprs_comment(const std::string& text, std::string& why);
constexpr size_t aprs_comment_max = 27;

// ---- Frames (aprs.cpp) ----
// The experimental destination of this program (APZ and three characters).
extern const char* const aprs_destination;
// The information field of a position report for the current record; "" with why set when
// the record has no position that can be reported (a field out of its range).
std::string aprs_position_report(const Program& p, std::string& why);
// The current record's course (field 7) in degrees; false when the field is blank, as before
// the first moving fix of an NMEA or gpsd receiver: no course known.
bool record_course(const Program& p, float& deg);
// The fix the current record was built from (NMEA or gpsd), as its source gave it; nullptr
// for a record from elsewhere (the old receiver, a log being replayed).
const FixReport* record_source_fix(const Program& p);
// An AX.25 UI frame (without its FCS): the address field of destination, source and path,
// control 0x03, protocol 0xF0, then info. The callsigns must have passed the checks above.
std::string ax25_ui_frame(const std::string& destination, const std::string& source,
                          const std::string& path, const std::string& info);
// A KISS data frame for port 0: FEND, command 0, the data with FEND and FESC escaped, FEND.
std::string kiss_data_frame(const std::string& data);

// ---- The link to the TNC (kiss.cpp) ----
// Opens the KISS link when the link port's path names a TNC and returns true; false for any
// other link port (then it is a serial port as before).
bool open_kiss_link(Program& p);
// Sends the beacon of the current record as an APRS frame, when the link takes it.
void send_aprs_beacon(Program& p);
// The position report of the current record's beacon, counted as sent (the next corner turns
// from it); "" with aprs.skipped_why set when the record has none.
std::string aprs_beacon_info(Program& p);
// Connects, reconnects, writes what waits and reads what the TNC sends; never waits.
void keep_kiss_link(Program& p);
// The same with the time given (monotonic_seconds of the console's clock), for tests.
void keep_kiss_link_at(Program& p, double now_s);
void close_kiss_link(KissLink& link);

// ---- SmartBeaconing (smart_beacon.cpp) ----
// The beacon interval at this speed: the fast rate above the fast speed, the slow rate below
// the slow speed, and in between the fast rate times fast speed over speed.
int smart_beacon_rate_s(const SmartBeaconSettings& s, float speed_mph);
// A corner: the course has turned from the last beacon's by more than the turn angle plus the
// slope over the speed, at 1 mph or more, and the turn time has passed.
bool smart_beacon_corner(const SmartBeaconSettings& s, float speed_mph, float course_deg,
                         float last_course_deg, float elapsed_s);
// Reads Dire Wolf's form: "FAST_SPEED FAST_RATE SLOW_SPEED SLOW_RATE TURN_TIME TURN_ANGLE
// TURN_SLOPE", blanks or commas between, times as seconds or MIN:SEC.
bool parse_smart_beacon(const std::string& text, SmartBeaconSettings& out, std::string& why);
// The current record's speed in km/h: as the NMEA or gpsd fix gave it when the record was
// built from one, else the record's own field (whole km/h).
double record_speed_kmh(const Program& p);
// Whether the current record's beacon is due, beacon_elapsed_s being set: the interval of the
// prompt, or with SmartBeaconing its rate and corners.
bool beacon_due(const Program& p);

}  // namespace gv
