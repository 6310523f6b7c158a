// What a present-day receiver reports for one fix, in plain numbers: the meeting point of the
// NMEA converter (receiver/nmea_in) and the gpsd client (host/net_channel), which both
// turn it into a receiver record line, and the ranges its values keep to.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

namespace gv {

// gpsd's numbering of the satellite systems.
enum GnssSystem { gnss_gps = 0, gnss_sbas = 1, gnss_galileo = 2, gnss_beidou = 3, gnss_qzss = 5, gnss_glonass = 6,
                  gnss_navic = 7, gnss_other = 9 };

struct SkySatellite {
    int system = gnss_gps;
    int number = 0;           // within its system (GPS PRN 1..32, GLONASS slot, ...)
    int elevation_deg = -99;  // -90..90; -99 unknown
    int azimuth_deg = -1;     // 0..359; -1 unknown
    int snr = -1;             // dB-Hz; -1 no signal
    bool used = false;        // used in the fix
};

struct FixReport {
    bool has_time = false;
    int hour = 0, minute = 0, second = 0, millis = 0;
    bool has_date = false;
    int year = 0, month = 0, day = 0;  // four-digit year
    bool has_position = false;
    double lat_deg = 0, lon_deg = 0;   // south and west negative
    bool valid = false;                // the receiver marks the position as a fix
    bool has_height = false;
    double height_m = 0;               // above mean sea level
    bool has_speed = false;
    double speed_kmh = 0;
    bool has_course = false;
    double course_deg = 0;
    int mode = 0;                      // 0 unknown, 1 no fix, 2 two-dimensional, 3 three-dimensional
    double hdop = -1, pdop = -1;       // -1 unknown
};

// ---- What a fix and a satellite may say, whoever reported them ----
//
// A value out of its range is not known, as a sentence's field out of range is not taken; a
// position out of range is no position, and so no fix. The record of a fix keeps the fix to
// these; a sky is kept to them where it is read (a GSV set, gpsd's SKY report).

namespace fix_range {

constexpr double max_lat_deg = 90, max_lon_deg = 180;

// 60 seconds is a leap second, shown as 59.
inline bool time_of_day_ok(int h, int m, int sec) { return h >= 0 && h <= 23 && m >= 0 && m <= 59 && sec >= 0 && sec <= 60; }
inline bool date_ok(int y, int m, int d) { return m >= 1 && m <= 12 && d >= 1 && d <= 31 && y >= 1980 && y <= 2199; }
// NaN and the infinities fail every comparison, so they are out of every range.
inline bool position_ok(double lat, double lon) { return std::fabs(lat) <= max_lat_deg && std::fabs(lon) <= max_lon_deg; }
// A speed or a DOP.
inline bool not_negative(double v) { return v >= 0 && std::isfinite(v); }

}  // namespace fix_range

inline void keep_in_range(FixReport& f) {
    using namespace fix_range;
    if (f.has_time && !(time_of_day_ok(f.hour, f.minute, f.second) && f.millis >= 0 && f.millis <= 999))
        f.has_time = false;
    f.second = std::min(f.second, 59);
    if (f.has_date && !date_ok(f.year, f.month, f.day)) f.has_date = false;
    if (f.has_position && !position_ok(f.lat_deg, f.lon_deg)) f.has_position = false;
    if (!std::isfinite(f.height_m)) f.has_height = false;
    if (!not_negative(f.speed_kmh)) f.has_speed = false;
    if (!std::isfinite(f.course_deg)) f.has_course = false;
    if (!not_negative(f.hdop)) f.hdop = -1;
    if (!not_negative(f.pdop)) f.pdop = -1;
    if (f.mode < 0 || f.mode > 3) f.mode = 0;
}

inline void keep_in_range(SkySatellite& sat) {
    if (sat.elevation_deg < -90 || sat.elevation_deg > 90) sat.elevation_deg = -99;
    sat.azimuth_deg = sat.azimuth_deg >= 0 && sat.azimuth_deg <= 360 ? sat.azimuth_deg % 360 : -1;
    if (sat.snr < 0 || sat.snr > 99) sat.snr = -1;
}

}  // namespace gv
