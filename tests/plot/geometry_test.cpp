// The plot factors on the Bessel ellipsoid and the transform of a position into a pixel.
#include <cfloat>
#include <cmath>
#include <limits>

#include "plot_fixture.h"

namespace gv::test {
namespace {

using PlotGeometry = PlotTest;

struct WorkedValues {
    const char* name;
    float lat_s, scale_km;
    double m_lon, m_lat, px_x_m, px_y_m, px_lon, px_lat;  // as the table shows them
    double tol_m, tol_px_m, tol_px;                       // half a unit of the last digit shown
};

TEST_F(PlotGeometry, FactorsMatchTheWorkedValues) {
    const WorkedValues cases[] = {
        {"equator, 1 km", 0, 1, 30.918494, 30.712132, 19.607843, 28.571428, 1.576843, 1.074925,
         5e-7, 5e-7, 5e-7},
        {"35N, 1 km", 35 * 3600.0f, 1, 25.354800, 30.813567, 19.607843, 28.571428, 1.293095, 1.078475,
         5e-7, 5e-7, 5e-7},
        {"35 30 N, 10 km", 35.5f * 3600, 10, 25.199600, 30.816111, 196.07843, 285.71429, 0.128518,
         0.107856, 5e-7, 5e-6, 5e-7},
    };
    for (const WorkedValues& c : cases) {
        SCOPED_TRACE(c.name);
        set_position(c.lat_s, 0);
        g.plot_scale_km = c.scale_km;
        compute_plot_factors(p);
        EXPECT_NEAR(g.m_per_arcsec_lon, c.m_lon, c.tol_m);
        EXPECT_NEAR(g.m_per_arcsec_lat, c.m_lat, c.tol_m);
        EXPECT_NEAR(g.m_per_px_x, c.px_x_m, c.tol_px_m);
        EXPECT_NEAR(g.m_per_px_y, c.px_y_m, c.tol_px_m);
        EXPECT_NEAR(g.px_per_arcsec_lon, c.px_lon, c.tol_px);
        EXPECT_NEAR(g.px_per_arcsec_lat, c.px_lat, c.tol_px);
        EXPECT_DOUBLE_EQ(g.lat_rad, 0.017453292522222223 * (c.lat_s / 3600.0));
    }
}

TEST_F(PlotGeometry, MetresPerPixelAreStoredAsSingles) {
    g.plot_scale_km = 1;
    compute_plot_factors(p);
    // The single nearest 1000/35, not the double: the factor after it is computed from this one.
    EXPECT_EQ(g.m_per_px_y, static_cast<float>(1000.0 / 35));
    EXPECT_EQ(g.m_per_px_x, static_cast<float>(1000.0 / 51));
    EXPECT_EQ(g.px_per_arcsec_lat, static_cast<float>(1.0 / g.m_per_px_y * g.m_per_arcsec_lat));
}

TEST_F(PlotGeometry, ExtremeScalesGiveFiniteFactors) {
    set_position(35 * 3600.0f, 135 * 3600.0f);
    for (float scale : {1e-30f, 1e30f, FLT_MAX, std::numeric_limits<float>::denorm_min()}) {
        SCOPED_TRACE(scale);
        g.plot_scale_km = scale;
        compute_plot_factors(p);
        EXPECT_TRUE(std::isfinite(g.m_per_px_x) && g.m_per_px_x >= 0);
        EXPECT_TRUE(std::isfinite(g.px_per_arcsec_lon) && g.px_per_arcsec_lon > 0);
        EXPECT_TRUE(std::isfinite(g.px_per_arcsec_lat) && g.px_per_arcsec_lat > 0);
        // Standing still stays on the origin whatever the factor.
        g.track_ref_lat_s = p.fix.current_lat_s;
        g.track_ref_lon_s = p.fix.current_lon_s;
        g.plot_origin_x = 200;
        g.plot_origin_y = 100;
        position_to_pixel(p);
        EXPECT_EQ(g.marker_x, 200);
        EXPECT_EQ(g.marker_y, 100);
    }
}

struct Move {
    const char* name;
    float px_per_arcsec_lon, px_per_arcsec_lat;
    float east_s, north_s;  // arc seconds from the track reference
    int x, y;
};

TEST_F(PlotGeometry, PositionToPixelRoundsSinglesHalvesToEven) {
    const float lon35 = 1.2930947542190552f, lat35 = 1.0784748792648315f;  // 35 N, 1 km
    const Move cases[] = {
        {"at the reference", lon35, lat35, 0, 0, 200, 100},
        {"1 second east: 1.293 px", lon35, lat35, 1, 0, 201, 100},
        {"1 second north: 1.078 px up", lon35, lat35, 0, 1, 200, 99},
        {"1 second west and south", lon35, lat35, -1, -1, 199, 101},
        {"10 seconds east: 12.93 px", lon35, lat35, 10, 0, 213, 100},
        {"offset 0.5 goes to the even 200", 0.5f, 0.5f, 1, -1, 200, 100},
        {"offset 1.5 goes to the even 202", 0.5f, 0.5f, 3, -3, 202, 102},
        {"offset -0.5 goes to the even 200", 0.5f, 0.5f, -1, 1, 200, 100},
        {"offset 2.5 goes to the even 202", 0.5f, 0.5f, 5, -5, 202, 102},
    };
    const float ref_lat = 35 * 3600.0f, ref_lon = 135 * 3600.0f;
    for (const Move& c : cases) {
        SCOPED_TRACE(c.name);
        g.px_per_arcsec_lon = c.px_per_arcsec_lon;
        g.px_per_arcsec_lat = c.px_per_arcsec_lat;
        g.track_ref_lat_s = ref_lat;
        g.track_ref_lon_s = ref_lon;
        g.plot_origin_x = 200;
        g.plot_origin_y = 100;
        set_position(ref_lat + c.north_s, ref_lon + c.east_s);
        position_to_pixel(p);
        EXPECT_EQ(g.marker_x, c.x);
        EXPECT_EQ(g.marker_y, c.y);
    }
}

TEST_F(PlotGeometry, PositionToPixelWorksOnTheSingles) {
    // A tenth of a second at 135 E is 0.09375 s between the two singles, and at 35 N it is
    // 0.1015625 s: 1.40625 px east gives 201 (the decimal 1.5 would give 202), and 0.5078 px
    // north gives 99 (the decimal 0.5 would stay on 100).
    g.px_per_arcsec_lon = 15;
    g.px_per_arcsec_lat = 5;
    g.track_ref_lon_s = 486000.0f;
    g.track_ref_lat_s = 126000.0f;
    g.plot_origin_x = 200;
    g.plot_origin_y = 100;
    set_position(126000.1f, 486000.1f);
    position_to_pixel(p);
    EXPECT_EQ(g.marker_x, 201);
    EXPECT_EQ(g.marker_y, 99);
}

TEST_F(PlotGeometry, PixelsOutsideSixteenBitsSaturate) {
    struct Case {
        const char* name;
        float factor, east_s;
        int x;
    } cases[] = {
        {"just above", 1, 32767 - 200 + 1, 32767},
        {"far above", 1e30f, 1, 32767},
        {"just below", 1, -32768 - 200 - 1, -32768},
        {"far below", 1e30f, -1, -32768},
        {"overflow to infinity", FLT_MAX, 1000, 32767},
        {"no factor at all", std::numeric_limits<float>::quiet_NaN(), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.px_per_arcsec_lon = c.factor;
        g.px_per_arcsec_lat = c.factor;
        g.track_ref_lon_s = 1000;
        g.track_ref_lat_s = 1000;
        g.plot_origin_x = 200;
        g.plot_origin_y = 200;
        set_position(1000 - c.east_s, 1000 + c.east_s);
        position_to_pixel(p);
        EXPECT_EQ(g.marker_x, c.x);
        EXPECT_EQ(g.marker_y, c.x);  // as far south: y grows the same way
    }
}

}  // namespace
}  // namespace gv::test
