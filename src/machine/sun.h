// The sun's height over the horizon, for the night picture: NOAA's solar position equations,
// good to a minute in the times of sunrise and sunset, with no table and no system call.
#pragma once
#include <cstdint>

namespace gv {

// Degrees above the horizon (negative below) at a UTC instant, seconds since 1970-01-01, seen
// from latitude and longitude in degrees (south and west negative). Refraction left out.
double sun_elevation_deg(int64_t utc_epoch_s, double lat_deg, double lon_deg);

// Civil twilight: the sun less than 6 degrees below the horizon still lights a road.
constexpr double civil_twilight_deg = -6.0;
inline bool civil_night(int64_t utc_epoch_s, double lat_deg, double lon_deg) {
    return sun_elevation_deg(utc_epoch_s, lat_deg, lon_deg) < civil_twilight_deg;
}

}  // namespace gv
