// gpx2log: turns the track points of a GPX file into receiver record lines, so that a
// track recorded by any present-day device replays as if the receiver had logged it.
// The position, height and time come from the track; speed and heading from successive
// points; the eight receiver channels from a small seeded sky model, so the same track and
// seed always give the same log.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace gpx2log {

struct TrackPoint {
    double lat = 0, lon = 0;  // degrees, north and east positive
    bool has_ele = false;
    double ele = 0;           // metres
    double time_s = 0;        // UTC, seconds since 1970-01-01
};

struct GpxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr uint64_t default_seed = 1973;
constexpr size_t record_length = 108;

// Every trkpt of the document, in order. Throws GpxError naming the line for a point
// without lat, lon or time, or with a value that is not a number or out of range.
std::vector<TrackPoint> read_gpx(const std::string& xml);

// One record line per point, without line end, each record_length characters.
std::vector<std::string> make_records(const std::vector<TrackPoint>& points, uint64_t seed = default_seed);

// The pieces of a record, for the tests.
bool parse_utc_time(const std::string& text, double& utc_s);  // "2014-05-10T07:20:55.000Z"
std::string time_field(int64_t utc_s);     // YYMMDD, weekday "0".."6" from Sunday, HHMMSS
std::string latitude_field(double lat);    // "N" or "S", DDMMSSs (seconds in tenths)
std::string longitude_field(double lon);   // "E" or "W", DDDMMSSs
double distance_m(const TrackPoint& a, const TrackPoint& b);     // haversine
double bearing_deg(const TrackPoint& a, const TrackPoint& b);    // 0 <= b < 360, from north
char satellite_letter(int number);         // 1..24 "A".."X", 25..32 "a".."h"
char elevation_letter(double deg);         // 0..90 in steps of 10: "A".."J"
char azimuth_letter(double deg);           // 0..180 "A".."S", 190..350 "q".."a"

}  // namespace gpx2log
