// The receiver's records for today's tools: NMEA 0183 for gpsd and map programs (nmea.h),
// GPX tracks (gpx.h) and replay paced by the log's own clock (pace.h). None of it changes what
// the program shows or writes; it reads the record fields and writes elsewhere.
//
// The display takes every position as north and east and reads empty fields as 0. The outside
// world needs more: signed coordinates from the hemisphere letters, a UTC time, and a clear
// "unknown" for a field that holds no number, so that a damaged record never becomes a point
// at 0 degrees or a fix on the 0th of a month.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "program/program.h"

namespace gv {

struct ExportSatellite {
    int prn = 0;           // 1..32; with a record's sky the number within its system
    int elevation_deg = 0; // -90..90
    int azimuth_deg = 0;   // 0..359
    int state = 0;         // 1 scan .. 6 in use
    int level = 0;         // the receiver's signal level, 1 for "A"
    // From a record's sky (receiver/sky_line.h): the system, and what is not known of it.
    int system = gnss_gps;
    bool from_sky = false;
    bool has_elevation = true, has_azimuth = true;
    int snr = -1;          // dB-Hz, -1 none
};

struct ExportFix {
    // Date and time, when field 2 holds a possible one. UTC, except for a receiver set to local
    // time, whose zone is not in the record: then the time is local and `utc` is false.
    bool has_time = false;
    bool utc = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int64_t epoch_s = 0;          // seconds since 1970-01-01 of that time
    // Position: `has_position` when the letters and digits make a possible one; `valid` when
    // the receiver also marks it as a fix (latitude letter "N" or "S" upper case).
    bool has_position = false;
    bool valid = false;
    double lat_deg = 0, lon_deg = 0;  // south and west negative
    bool has_height = false, has_speed = false, has_course = false;
    double height_m = 0, speed_kmh = 0, course_deg = 0;
    int sats_used = -1;           // -1: not a digit
    int dimensions = 0;           // 0 no fix, 2, 3 ("4" satellites)
    int dop_index = 0;            // 1..17 for "A".."Q", 0 otherwise
    double dop = 0;               // the class as one value, 0 when unknown
    bool dop_is_pdop = false;     // a three-dimensional fix reports its class as PDOP
    std::vector<ExportSatellite> satellites;  // full groups with a possible number, no repeats
    // The satellites are those of the record's sky, every system's, in the order of the channels.
    bool from_sky = false;
};

// The fix of a record cut into its fields (read_record or cut_fields); its date moved on by
// `weeks` (a receiver's week rollover, receiver/week_fix.h).
ExportFix decode_export_fix(const RecordState& rec, int weeks = 0);
// Time of day in seconds from field 2 (characters 8-13), or -1 when they are not a time.
int record_time_of_day(const std::string& field2);
// The class of a DOP letter as one value: the number itself, the middle of a range.
double dop_value(int dop_index);
// GPS time runs ahead of UTC by the leap seconds since 1980; this many at a UTC instant.
int gps_utc_offset_s(int64_t utc_epoch_s);

// Runtime state of the export features, kept behind Options::export_state.
struct NmeaPort;
struct ExportState {
    std::shared_ptr<NmeaPort> nmea;
    // --pace-clock: the previous record's time of day and when it was due on the console's clock.
    bool clock_paced_before = false;
    int previous_time_of_day = 0;
    double previous_due_s = 0;
};
ExportState& export_state(Program& p);

}  // namespace gv
