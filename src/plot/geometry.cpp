// Plot geometry: the local flat projection on the Bessel ellipsoid. The trigonometry runs only
// when the factors are computed (first fix, scale change); each record then costs two
// multiply-adds in single precision.
#include <cfloat>
#include <cmath>

#include "machine/numbers.h"
#include "plot/plot.h"
#include "program/hemisphere.h"

namespace gv {

float to_single(double x) {
    if (x > FLT_MAX) return FLT_MAX;
    if (x < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(x);  // NaN stays NaN
}

void compute_plot_factors(Program& p) {
    PlotState& g = p.plot;
    // Every intermediate is a double; each result is stored with its own width before the
    // next step reads it, so the single-precision values are the ones the transform uses.
    g.m_per_px_y = to_single(double(g.plot_scale_km) / g.grid_px_y * 1000.0);
    g.m_per_px_x = to_single(double(g.plot_scale_km) / g.grid_px_x * 1000.0);
    g.lat_rad = 0.017453292522222223 * p.fix.current_lat_deg;
    double sin_lat = std::sin(g.lat_rad);
    double w = std::sqrt(1.0 - g.ellipsoid_e2 * sin_lat * sin_lat);
    // Prime-vertical radius a/W times cos(lat): one arc second along the parallel.
    g.m_per_arcsec_lon = std::cos(g.lat_rad) / w * g.rad_per_arcsec * g.ellipsoid_a_m;
    // Meridian radius a(1 - e2)/W^3: one arc second along the meridian.
    g.m_per_arcsec_lat = (1.0 - g.ellipsoid_e2) / std::pow(w, 3) * g.rad_per_arcsec * g.ellipsoid_a_m;
    g.px_per_arcsec_lat = to_single((1.0 / g.m_per_px_y) * g.m_per_arcsec_lat);
    g.px_per_arcsec_lon = to_single((1.0 / g.m_per_px_x) * g.m_per_arcsec_lon);
}

void position_to_pixel(Program& p) {
    PlotState& g = p.plot;
    // Single precision throughout, as the variables are single: the rounding of a track pixel
    // depends on it. A larger longitude is further right, a larger latitude further up; across
    // the 180th meridian the difference goes the short way, so the track runs on without a jump.
    float east_px = lon_difference_s(g.track_ref_lon_s, p.fix.current_lon_s) * g.px_per_arcsec_lon;
    float south_px = (g.track_ref_lat_s - p.fix.current_lat_s) * g.px_per_arcsec_lat;
    float x = static_cast<float>(g.plot_origin_x) - east_px;
    float y = static_cast<float>(g.plot_origin_y) + south_px;
    // A result outside -32768..32767 (a tiny scale, or a long run of view shifts) is saturated
    // into the 16-bit pixel; a NaN from an overflowed factor gives 0. Such a pixel lies off the
    // screen, where nothing is drawn, and the view shifts bring the marker back.
    g.marker_x = round16(x);
    g.marker_y = round16(y);
}

}  // namespace gv
