// NOAA's solar calculator: the sun's mean longitude and anomaly in Julian centuries from
// J2000, its true longitude, the obliquity, then the declination and the equation of time.
#include "machine/sun.h"

#include <cmath>

namespace gv {

// Pure arithmetic on its arguments: the instant fixes declination and equation of time, longitude
// turns clock time into an hour angle, and latitude joins them in the zenith angle whose
// complement is returned.
double sun_elevation_deg(int64_t utc_epoch_s, double lat_deg, double lon_deg) {
    constexpr double rad = 3.14159265358979323846 / 180;
    // Unix epoch and J2000 as Julian dates: 946728000 s is 10957.5 days, which gives t = 0.
    const double t = (static_cast<double>(utc_epoch_s) / 86400.0 + 2440587.5 - 2451545.0) / 36525.0;
    const double l0 = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0) * rad;
    const double m = (357.52911 + t * (35999.05029 - 0.0001537 * t)) * rad;
    const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double c = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) + std::sin(2 * m) * (0.019993 - 0.000101 * t) +
                     std::sin(3 * m) * 0.000289;
    const double omega = (125.04 - 1934.136 * t) * rad;
    const double lambda = l0 + (c - 0.00569 - 0.00478 * std::sin(omega)) * rad;
    const double eps0 = 23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60;
    const double eps = (eps0 + 0.00256 * std::cos(omega)) * rad;
    const double decl = std::asin(std::sin(eps) * std::sin(lambda));
    const double y = std::pow(std::tan(eps / 2), 2);
    const double eq_time_min = 4 / rad *
                               (y * std::sin(2 * l0) - 2 * e * std::sin(m) + 4 * e * y * std::sin(m) * std::cos(2 * l0) -
                                0.5 * y * y * std::sin(4 * l0) - 1.25 * e * e * std::sin(2 * m));
    // The second remainder keeps instants before 1970 in range: -1 gives 86399, the last second of
    // the day.
    const int64_t day_s = ((utc_epoch_s % 86400) + 86400) % 86400;
    const double true_solar_min = static_cast<double>(day_s) / 60.0 + eq_time_min + 4 * lon_deg;
    // Four minutes are one degree, so solar noon, 720, gives 0; whole extra days need no wrapping,
    // as only the cosine is used.
    const double hour_angle = (true_solar_min / 4 - 180) * rad;
    const double lat = lat_deg * rad;
    const double cos_zenith = std::sin(lat) * std::sin(decl) + std::cos(lat) * std::cos(decl) * std::cos(hour_angle);
    // Rounding can push the cosine just past 1, where acos would give NaN.
    return 90 - std::acos(std::fmax(-1.0, std::fmin(1.0, cos_zenith))) / rad;
}

}  // namespace gv
