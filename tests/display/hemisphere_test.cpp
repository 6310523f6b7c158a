// Positions in all four hemispheres, across the equator and across the 180th meridian: the
// decoded signs, the first fix, the locator and the waypoint distance and direction, each
// against a plain double-precision computation written here on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "machine/text.h"
#include "display/display.h"
#include "display/sample_record.h"
#include "frame/frame.h"
#include "plot/plot.h"
#include "waypoints/waypoints.h"

namespace gv {
namespace {

// A position as its record fields give it: "S3352000" and "W05822000".
struct Where {
    const char* lat;
    const char* lon;
};

// Degrees, south and west negative, from the record layout (seconds in tenths).
double degrees_of(const std::string& f, int deg_digits) {
    const double deg = std::stod(f.substr(1, deg_digits));
    const double min = std::stod(f.substr(1 + deg_digits, 2));
    const double sec = std::stod(f.substr(3 + deg_digits, 3)) / 10;
    const double v = deg + min / 60 + sec / 3600;
    return f[0] == 'S' || f[0] == 'W' || f[0] == 's' || f[0] == 'w' ? -v : v;
}

// The Maidenhead locator in the usual form: 20 by 10 degree fields, 2 by 1 degree squares,
// 5 by 2.5 minute subsquares.
std::string maidenhead(double lat, double lon) {
    const double x = lon + 180, y = lat + 90;
    std::string m(6, ' ');
    m[0] = static_cast<char>('A' + static_cast<int>(std::floor(x / 20)));
    m[1] = static_cast<char>('A' + static_cast<int>(std::floor(y / 10)));
    m[2] = static_cast<char>('0' + static_cast<int>(std::floor(std::fmod(x, 20) / 2)));
    m[3] = static_cast<char>('0' + static_cast<int>(std::floor(std::fmod(y, 10))));
    m[4] = static_cast<char>('A' + static_cast<int>(std::floor(std::fmod(x, 2) * 12)));
    m[5] = static_cast<char>('A' + static_cast<int>(std::floor(std::fmod(y, 1) * 24)));
    return m;
}

class Hemispheres : public ::testing::Test {
protected:
    Program p;
    void SetUp() override {
        set_starting_values(p);
        p.plot.ellipsoid_f = 0.0033427731799399794;
        p.plot.ellipsoid_a_m = 6377397.155;
        p.plot.ellipsoid_e2 = p.plot.ellipsoid_f * (2 - p.plot.ellipsoid_f);
        p.plot.rad_per_arcsec = 4.848136811728395e-06;
        p.plot.plot_scale_km = 1;
        p.plot.plot_origin_x = 259;
        p.plot.plot_origin_y = 112;
        p.setup.aspect = 0.47f;
    }
    // One record turn with this position.
    void turn(const Where& at, const std::string& heading = "000") {
        std::string line;
        for (int k = 1; k <= 23; ++k)
            line += k == 3 ? at.lat : k == 4 ? at.lon : k == 7 ? heading : test::sample_fields[k];
        test::load_record(p, line);
        display_record(p);
    }
};

TEST_F(Hemispheres, LettersAreSignsAndTheRowsShowThemAsReceived) {
    struct Case {
        Where at;
        float lat_s, lon_s;
        const char* position;
    } cases[] = {
        {{"N3539291", "E13944288"}, 128369.1f, 503068.8f, "Position=N35:39:29.1  E139:44:28.8"},
        {{"N4000000", "W10000000"}, 144000.0f, -360000.0f, "Position=N40: 0: 0.0  W100: 0: 0.0"},
        {{"S3352000", "E15112000"}, -121920.0f, 544320.0f, "Position=S33:52: 0.0  E151:12: 0.0"},
        {{"S3436000", "W05822000"}, -124560.0f, -210120.0f, "Position=S34:36: 0.0  W 58:22: 0.0"},
        // Lower case is the same hemisphere without a valid position.
        {{"s0000100", "w00000050"}, -10.0f, -5.0f, "Position=s 0: 0:10.0  w  0: 0: 5.0"},
        // Any other letter keeps its old meaning: north and east.
        {{"X0000100", "Y00000050"}, 10.0f, 5.0f, "Position=X 0: 0:10.0  Y  0: 0: 5.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        turn(c.at);
        EXPECT_EQ(p.fix.current_lat_s, c.lat_s);
        EXPECT_EQ(p.fix.current_lon_s, c.lon_s);
        EXPECT_EQ(p.fix.current_lat_deg, static_cast<double>(c.lat_s) / 3600.0);
        EXPECT_EQ(row_text(p.con.screen, 3).substr(0, 34), c.position);
    }
}

TEST_F(Hemispheres, UpperCaseSStartsTheTrackAndLowerCaseDoesNot) {
    turn({"s3352000", "E15112000"});
    EXPECT_EQ(p.plot.awaiting_first_fix, 1);
    turn({"S3352000", "E15112000"});
    EXPECT_EQ(p.plot.awaiting_first_fix, 0);
    EXPECT_EQ(p.plot.track_ref_lat_s, -121920.0f);
    EXPECT_EQ(p.plot.marker_x, 259);
    EXPECT_EQ(p.plot.marker_y, 112);
}

TEST_F(Hemispheres, LocatorInEveryQuadrantMatchesTheUsualComputation) {
    const Where cases[] = {
        {"N3539291", "E13944288"},   // PM95UP, as always
        {"N4000100", "W10000100"},   // just north-west of 40 N 100 W
        {"N4001000", "W09959000"},   // just north-east of it
        {"S3352000", "E15112000"},
        {"S3436000", "W05822000"},
        {"S0000300", "E00901300"},   // just south of the equator
        {"N0000300", "E00901300"},   // just north of it
        {"S1701000", "E17959300"},   // just west of the 180th meridian
        {"S1701000", "W17959300"},   // just east of it
        {"N5128400", "W00000300"},   // Greenwich, west
        {"N5128400", "E00000300"},   // and east
        {"S5401000", "W06701000"},
    };
    for (const Where& at : cases) {
        SCOPED_TRACE(std::string(at.lat) + " " + at.lon);
        const double lat = degrees_of(at.lat, 2), lon = degrees_of(at.lon, 3);
        // Well inside a subsquare, so that single and double precision agree.
        const double fx = std::fmod(lon + 180, 2) * 12, fy = std::fmod(lat + 90, 1) * 24;
        ASSERT_GT(std::fabs(fx - std::round(fx)), 1e-3);
        ASSERT_GT(std::fabs(fy - std::round(fy)), 1e-3);
        turn(at);
        EXPECT_EQ(p.fix.grid_locator, maidenhead(lat, lon));
    }
    turn({"N4000000", "W10000000"});
    EXPECT_EQ(p.fix.grid_locator, "EN00AA");
}

// Distance and initial bearing on a sphere (haversine), in double precision.
void great_circle(double lat1, double lon1, double lat2, double lon2, double& km, double& bearing) {
    const double r = M_PI / 180, earth_km = 6371.0;
    const double p1 = lat1 * r, p2 = lat2 * r, dl = (lon2 - lon1) * r;
    const double a = std::pow(std::sin((p2 - p1) / 2), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dl / 2), 2);
    km = 2 * earth_km * std::asin(std::sqrt(a));
    bearing = std::atan2(std::sin(dl) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl)) / r;
    if (bearing < 0) bearing += 360;
}

TEST_F(Hemispheres, WaypointDistanceAndDirectionTakeTheShortestWay) {
    struct Case {
        Where at, wp;
        int heading;
    } cases[] = {
        {{"N3539291", "E13944288"}, {"N3539291", "E13936528"}, 0},     // 460" due west
        {{"N4000000", "W10000000"}, {"N4003000", "W09957000"}, 90},    // north-east
        {{"S3352000", "E15112000"}, {"S3347000", "E15112000"}, 180},   // due north
        {{"S3436000", "W05822000"}, {"S3440000", "W05827000"}, 45},    // south-west
        {{"S0001000", "E00900000"}, {"N0003000", "E00901000"}, 0},     // across the equator
        {{"N0002000", "W00000300"}, {"S0001000", "E00002000"}, 300},   // across both zero lines
        {{"S1700000", "E17958000"}, {"S1701000", "W17957000"}, 90},    // east across 180
        {{"S1700000", "W17958000"}, {"S1659000", "E17957000"}, 270},   // west across 180
        {{"N5128400", "W00000300"}, {"N5128400", "E00000300"}, 0},     // across Greenwich
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.at.lat) + " " + c.at.lon + " to " + c.wp.lat + " " + c.wp.lon);
        turn(c.at, std::to_string(1000 + c.heading).substr(1));
        // The radii at this latitude, as the first fix or a scale change here would take them.
        compute_plot_factors(p);
        WaypointEntry& w = p.wp.waypoint_table[1];
        w.name = "THERE";
        w.latitude = c.wp.lat;
        w.longitude = std::string(c.wp.lon);
        p.wp.details.made = false;  // as a load of the table does
        p.wp.waypoint_count = 1;
        p.wp.selected_waypoint = 1;
        p.wp.waypoint_view_on = 1;
        update_waypoint_view(p);
        double km = 0, bearing = 0;
        great_circle(degrees_of(c.at.lat, 2), degrees_of(c.at.lon, 3), degrees_of(c.wp.lat, 2), degrees_of(c.wp.lon, 3), km,
                     bearing);
        EXPECT_NEAR(p.wp.distance_km, km, km * 0.005 + 0.005);
        double relative = std::fmod(bearing - c.heading + 360, 360);
        double got = p.wp.relative_direction;
        double diff = std::fabs(got - relative);
        EXPECT_LT(std::min(diff, 360 - diff), 0.5) << "direction " << got << ", expected " << relative;
        EXPECT_LT(km, 20.0) << "the short way round";
    }
}

// Records one after the other across the equator and across the 180th meridian: each pixel
// step equals the one before, so the track runs on without a jump.
TEST_F(Hemispheres, ThePlotCrossesTheEquatorAndThe180thMeridianWithoutAJump) {
    struct Case {
        const char* what;
        std::vector<Where> drive;
    } cases[] = {
        {"north across the equator", {{"s0000200", "E00900000"}, {"s0000100", "E00900000"}, {"n0000000", "E00900000"},
                                      {"n0000100", "E00900000"}, {"n0000200", "E00900000"}}},
        {"east across 180", {{"s1700000", "E17959580"}, {"s1700000", "E17959590"}, {"s1700000", "E18000000"},
                             {"s1700000", "W17959590"}, {"s1700000", "W17959580"}}},
        {"west across 180", {{"n1700000", "W17959580"}, {"n1700000", "W17959590"}, {"n1700000", "W18000000"},
                             {"n1700000", "E17959590"}, {"n1700000", "E17959580"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.plot.plot_scale_km = 0.1f;   // 10 m a pixel across: a second is about three pixels
        turn(c.drive[0]);
        compute_plot_factors(p);
        p.plot.track_ref_lat_s = p.fix.current_lat_s;
        p.plot.track_ref_lon_s = p.fix.current_lon_s;
        p.plot.plot_origin_x = 259;
        p.plot.plot_origin_y = 112;
        std::vector<int> xs, ys;
        for (const Where& at : c.drive) {
            turn(at);
            position_to_pixel(p);
            xs.push_back(p.plot.marker_x);
            ys.push_back(p.plot.marker_y);
        }
        for (size_t i = 2; i < xs.size(); ++i) {
            EXPECT_NEAR(xs[i] - xs[i - 1], xs[1] - xs[0], 1) << i;
            EXPECT_NEAR(ys[i] - ys[i - 1], ys[1] - ys[0], 1) << i;
        }
        EXPECT_GT(std::abs(xs.back() - xs.front()) + std::abs(ys.back() - ys.front()), 4) << "the drive moves";
    }
}

}  // namespace
}  // namespace gv
