// What a present-day receiver reports for one fix, in plain numbers: the meeting point of the
// NMEA converter (receiver/nmea_in) and the gpsd client (host/net_channel), which both
// turn it into a receiver record line.
#pragma once
#include <vector>

namespace gv {

// gpsd's numbering of the satellite systems.
enum GnssSystem { gnss_gps = 0, gnss_sbas = 1, gnss_galileo = 2, gnss_beidou = 3, gnss_qzss = 5, gnss_glonass = 6,
                  gnss_other = 9 };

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

}  // namespace gv
