// The waypoint information view: the page, the selection by letter, distance, bearing,
// relative direction and the needle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "machine/console.h"
#include "machine/format.h"
#include "frame/frame.h"
#include "program/keys.h"
#include "waypoints/temp_dir.h"
#include "waypoints/waypoints.h"

namespace {

struct WaypointView : ::testing::Test {
    gv::Program p;
    void SetUp() override {
        p.setup.aspect = 0.47f;
        p.setup.aspect_inverse = 1 / 0.47f;
        p.fix.degree_factor = 0.0174553f;
        p.wp.wp_needle_len_y = 38;
        p.wp.wp_needle_len_x = 80;
        p.wp.wp_dial_radius = 89;
        set(1, "TOKYO", "N3539123", "E13945123");
        set(2, "OSAKA", "N3441000", "E13530000");
        set(3, "SHINJUKU-EAST", "N3541300", "E13942000");
        p.wp.waypoint_count = 3;
        p.wp.waypoint_view_on = 1;
    }
    void set(int k, const char* name, const char* lat, const char* lon) {
        auto& e = p.wp.waypoint_table[k];
        e.name = name;
        e.latitude = lat;
        e.longitude = lon;
        p.wp.details.made = false;  // as a load of the table does
    }
    // The text of row r from column c, n cells.
    std::string at(int row, int col, int n) const {
        return gv::row_text(p.con.screen, row).substr(col - 1, n);
    }
    bool px(int x, int y) const { return gv::pixel_at(p.con.screen, x, y); }
};

TEST_F(WaypointView, FrameShowsThePageAtItsRowsAndColumns) {
    // The view starts closed here, so that the toggle opens it.
    p.wp.waypoint_view_on = 0;
    gv::set_pixel(p.con.screen, 300, 150, 15);
    gv::toggle_waypoint_view(p);
    EXPECT_FALSE(px(300, 150)) << "the plot interior is cleared";
    EXPECT_EQ(at(5, 10, 22), "WayPoint Information  ");
    EXPECT_EQ(at(6, 10, 46), "         < CAUTION! Don't USE for Navigation.>");
    EXPECT_EQ(at(7, 17, 7), "Forward");
    EXPECT_EQ(at(8, 34, 23), "-----  Point Name -----");
    EXPECT_EQ(at(10, 34, 23), "-----  Latitude   -----");
    EXPECT_EQ(at(12, 34, 23), "-----  Longitude  -----");
    EXPECT_EQ(at(14, 34, 23), "-----  Distance   -----");
    EXPECT_EQ(at(21, 10, 18), "< WayPoint Entry >");
    // Names in the letter list are cut to six characters, so SHINJUKU-EAST shows as SHINJU, and
    // letters without a loaded entry are followed by blanks.
    EXPECT_EQ(at(22, 10, 44), "A:TOKYO  B:OSAKA  C:SHINJU D:       E:      ");
    EXPECT_EQ(at(23, 10, 44), "F:       G:       H:       I:       J:      ");
    // The dial: x-radius 89 and y-radius 89 x 0.47 around (156, 99).
    EXPECT_TRUE(px(156 + 89, 99));
    // The dial's left and right ends: 156 - 89 = 67 and 156 + 89 = 245.
    EXPECT_TRUE(px(156 - 89, 99));
    EXPECT_EQ(p.wp.waypoint_view_on, 1);
}

TEST_F(WaypointView, OpeningTakesThePlotAreaFromTheSkyViewAndTheMarker) {
    p.wp.waypoint_view_on = 0;
    // The sky view and the marker use the same area, so their flags must drop when this view
    // opens. Key 8 is switched off at the same time.
    p.sat.sky_view_on = 1;
    p.plot.marker_shown = 1;
    p.keys.mode[8] = gv::KeyMode::enabled;
    gv::toggle_waypoint_view(p);
    EXPECT_EQ(p.sat.sky_view_on, 0);
    EXPECT_EQ(p.plot.marker_shown, 0);
    EXPECT_EQ(p.keys.mode[8], gv::KeyMode::disabled);
}

TEST_F(WaypointView, ClosingRedrawsThePlotAndKeepsTheSelection) {
    // The plot is drawn again from these values on closing, so they need to be set although the
    // view itself does not use them.
    p.plot.plot_origin_x = 259;
    p.plot.plot_origin_y = 112;
    p.plot.grid_colour = 7;
    p.plot.grid_style = 0xCCCC;
    p.plot.marker_shown = 1;
    p.wp.selected_waypoint = 2;
    // The fixture has the view on already, so the page is drawn directly and the toggle below
    // closes it.
    gv::draw_waypoint_frame(p);
    gv::set_pixel(p.con.screen, 200, 25, 15);   // the top interior row is not cleared
    gv::set_pixel(p.con.screen, 300, 150, 15);
    gv::toggle_waypoint_view(p);
    EXPECT_EQ(p.wp.waypoint_view_on, 0);
    EXPECT_EQ(p.wp.selected_waypoint, 2);
    EXPECT_EQ(p.plot.marker_shown, 0);
    EXPECT_TRUE(px(200, 25));
    EXPECT_FALSE(px(300, 150));
    EXPECT_NE(at(5, 10, 22), "WayPoint Information  ");
    EXPECT_TRUE(px(55, 24)) << "the frame is drawn again";
    EXPECT_TRUE(px(463, 199));
    // The circle reaches 3 pixels to either side of the origin: 259 + 3 = 262 and 259 - 3 = 256.
    EXPECT_TRUE(px(262, 112)) << "the reference circle at the plot origin";
    EXPECT_TRUE(px(256, 112));
}

// Selection: one key per record, by letter, upper case, only letters of loaded entries.
struct SelectionCase {
    const char* what;
    // The previous entry is what a key that selects nothing falls back on. A key first stores the
    // current selection there, unless that is 0, and then sets the new one.
    int16_t selected_before, previous_before;
    std::string key;
    int16_t selected_after, previous_after;
    bool redrawn;
};

class WaypointSelection : public WaypointView, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(WaypointSelection, Key) {
    const auto& c = GetParam();
    p.wp.selected_waypoint = c.selected_before;
    p.wp.previous_waypoint = c.previous_before;
    gv::draw_waypoint_frame(p);
    gv::set_pixel(p.con.screen, 300, 150, 15);   // gone only if the frame is drawn again
    // An empty key stands for nothing typed; then both fields must keep their values.
    if (!c.key.empty()) p.con.keys.push_back(c.key);
    gv::update_waypoint_view(p);
    EXPECT_EQ(p.wp.selected_waypoint, c.selected_after);
    EXPECT_EQ(p.wp.previous_waypoint, c.previous_after);
    // The marker pixel lies in the area the frame clears, so its absence means that the page was
    // drawn again.
    EXPECT_EQ(!px(300, 150), c.redrawn);
    EXPECT_TRUE(p.con.keys.empty()) << "the key is consumed whatever it is";
}

// A letter's entry is its distance from the at sign: B is 66 - 64 = 2, and the at sign itself is
// 0, which means nothing selected. With entry 1 selected, D gives 4, beyond the three loaded, so 1
// is stored as previous and taken back without a redraw.
INSTANTIATE_TEST_SUITE_P(
    Keys, WaypointSelection,
    ::testing::Values(
        SelectionCase{"B selects entry 2", 0, 0, "B", 2, 0, true},
        SelectionCase{"b selects it too", 0, 0, "b", 2, 0, true},
        SelectionCase{"A", 3, 0, "A", 1, 3, true},
        SelectionCase{"C, the last loaded", 1, 0, "c", 3, 1, true},
        SelectionCase{"D with three loaded changes nothing", 1, 0, "D", 1, 1, false},
        SelectionCase{"J with three loaded", 2, 0, "J", 2, 2, false},
        SelectionCase{"at sign gives 0 and clears the details", 2, 0, "@", 0, 2, true},
        SelectionCase{"nothing selected, a bad key brings back the previous", 0, 2, "Z", 2, 2, false},
        SelectionCase{"cursor key", 1, 0, gv::key_up, 1, 1, false},
        SelectionCase{"function key code", 1, 0, gv::function_key(9), 1, 1, false},
        SelectionCase{"digit", 1, 0, "1", 1, 1, false},
        SelectionCase{"blank", 1, 0, " ", 1, 1, false},
        SelectionCase{"character above 127", 1, 0, "\xC1", 1, 1, false},
        SelectionCase{"no key", 2, 1, "", 2, 1, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Walks through the fallback in two updates: the at sign moves 2 into the previous entry and
// clears the details, then a digit that selects nothing brings 2 back.
TEST_F(WaypointView, AtSignThenAnyBadKeyBringsBackTheEntry) {
    p.wp.selected_waypoint = 2;
    gv::type_text(p.con, "@");
    gv::update_waypoint_view(p);
    EXPECT_EQ(p.wp.selected_waypoint, 0);
    EXPECT_EQ(at(9, 36, 14), std::string(14, ' ')) << "no details while nothing is selected";
    gv::type_text(p.con, "5");
    gv::update_waypoint_view(p);
    EXPECT_EQ(p.wp.selected_waypoint, 2);
    EXPECT_EQ(at(9, 36, 14), "   OSAKA      ");
}

TEST_F(WaypointView, OneKeyPerRecord) {
    gv::type_text(p.con, "BC");
    gv::update_waypoint_view(p);
    EXPECT_EQ(p.wp.selected_waypoint, 2);
    // The second key stays queued for the next update and is neither lost nor handled early.
    ASSERT_EQ(p.con.keys.size(), 1u);
    gv::update_waypoint_view(p);
    EXPECT_EQ(p.wp.selected_waypoint, 3);
}

// No letter can select anything: the keys typed meanwhile are taken and dropped, so that none
// of them (an "E", say) waits for whatever reads the keyboard next.
TEST_F(WaypointView, NoWaypointsLoadedDropsTheKeysAndShowsNothing) {
    p.wp.waypoint_count = 0;
    gv::type_text(p.con, "AbE");
    // Three keys go in one update here, while with waypoints loaded an update takes one.
    gv::update_waypoint_view(p);
    EXPECT_EQ(p.wp.selected_waypoint, 0);
    EXPECT_TRUE(p.con.keys.empty());
}

TEST_F(WaypointView, DetailTextsAtTheirRowsAndColumns) {
    p.wp.selected_waypoint = 3;
    gv::draw_waypoint_frame(p);
    gv::update_waypoint_view(p);
    // The name field is 14 columns wide and starts with three blanks, which leaves 11 for the
    // name. SHINJUKU-EAST loses its last two letters, and column 50 after the field stays blank.
    EXPECT_EQ(at(9, 36, 14), "   SHINJUKU-EA");
    EXPECT_EQ(at(9, 50, 1), " ");
    // The digits are cut by position: 35 degrees, 41 minutes, 30 seconds, and the last digit is
    // tenths of a second.
    EXPECT_EQ(at(11, 39, 12), "N 35:41:30.0");
    EXPECT_EQ(at(13, 39, 12), "E139:42:00.0");
    EXPECT_EQ(at(15, 40, 10), "   0.00 km") << "factors not computed yet";
    EXPECT_EQ(at(19, 10, 14), "Direction=   0");
}

// A line the view left as it was shows again when something drew over it since, or when the
// entry's text changed; the cursor ends where the full update leaves it.
TEST_F(WaypointView, LinesDrawnOverOrChangedComeBack) {
    p.wp.selected_waypoint = 3;
    gv::draw_waypoint_frame(p);
    gv::update_waypoint_view(p);
    const std::string drawn = gv::screen_text(p.con.screen);
    const int row = p.con.screen.row, col = p.con.screen.col;
    gv::update_waypoint_view(p);
    EXPECT_EQ(gv::screen_text(p.con.screen), drawn);
    EXPECT_EQ(p.con.screen.row, row);
    EXPECT_EQ(p.con.screen.col, col);
    for (int r : {9, 11, 13, 15}) {
        gv::clear_rect(p.con.screen, 34 * 8, (r - 1) * 8, gv::screen_w - 1, r * 8 - 1);  // right of the dial
        gv::update_waypoint_view(p);
        EXPECT_EQ(gv::screen_text(p.con.screen), drawn) << "row " << r << " cleared";
    }
    set(3, "SHINJUKU-WEST", "N3541400", "E13942100");
    gv::update_waypoint_view(p);
    EXPECT_EQ(at(9, 36, 14), "   SHINJUKU-WE");
    EXPECT_EQ(at(11, 39, 12), "N 35:41:40.0");
    EXPECT_EQ(at(13, 39, 12), "E139:42:10.0");
}

// A load of the table brings other entries: the lines show the new entry under the same letter.
TEST_F(WaypointView, ALoadShowsTheNewEntry) {
    gvtest::TempDir dir;
    gv::on_error(p, true);
    p.setup.data_dir = dir.path + "/";
    p.wp.waypoint_file_name = "WAYPOI.DAT";
    p.wp.selected_waypoint = 1;
    gv::draw_waypoint_frame(p);
    for (const char* line : {"NARITA,N3546000,E14023000,1,a,b,c,d\r\n", "HANEDA,N3533000,E13947000,1,a,b,c,d\r\n"}) {
        gvtest::write_file(dir.file("WAYPOI.DAT"), line);
        gv::load_waypoints(p);
        gv::update_waypoint_view(p);
        EXPECT_EQ(at(9, 36, 9), "   " + std::string(line, 6));
        EXPECT_EQ(at(11, 39, 12), line[0] == 'N' ? "N 35:46:00.0" : "N 35:33:00.0");
    }
    gv::close_all(p.con);
}

// A seek types the keys of the run again at the boundaries they were taken at: one due at a
// boundary after the selection is typed there, also while every other boundary has nothing to do.
TEST_F(WaypointView, AKeyDueInsideTheUpdateIsTypedAtItsBoundary) {
    p.wp.selected_waypoint = 3;
    gv::draw_waypoint_frame(p);
    p.con.steps_idle_below = 1'000'000;  // quiet: the script waits for more records
    for (long long at : {3, 7, 11, 12}) {
        gv::PlayerState& pl = p.player;
        pl.played = {{gv::PlayedKey::typed_key, pl.steps + at, 0, "x", false}};
        pl.next_played = 0;
        pl.due_step = pl.played.front().step;
        p.con.keys.clear();
        gv::update_waypoint_view(p);
        EXPECT_EQ(p.con.keys.size(), at <= 11 ? 1u : 0u) << "the key due at the update's boundary " << at;
        EXPECT_EQ(pl.steps, pl.played.front().step - at + 11);
    }
}

TEST_F(WaypointView, ShortPositionTextsGiveShorterPiecesAndZeros) {
    set(1, "X", "N35", "E1");
    p.wp.selected_waypoint = 1;
    // The factors are set so that a real distance can be worked out even from texts this short.
    p.plot.m_per_arcsec_lat = 30;
    p.plot.m_per_arcsec_lon = 25;
    gv::update_waypoint_view(p);
    // The separators are printed in any case; pieces the text does not reach are empty on screen
    // and 0 in the sum, so N35 is 35 x 3600 arc seconds.
    EXPECT_EQ(at(11, 39, 8), "N 35::. ");
    EXPECT_EQ(at(13, 39, 5), "E1::.");
    EXPECT_FLOAT_EQ(p.wp.waypoint_lat_s, 35 * 3600);
    EXPECT_FLOAT_EQ(p.wp.waypoint_lon_s, 3600) << "E1: degrees 1, the rest empty";
}

TEST_F(WaypointView, StandingOnTheWaypointGivesZeroDistanceAndBearing) {
    // The current position decoded from N3539123 / E13945123 the way the record turn does.
    p.fix.current_lat_s = 35.0f * 3600 + 39.0f * 60 + static_cast<float>(123 / 10.0);
    // The seconds are divided as double and then rounded to float, as in the decoding. Another
    // order of rounding could leave a tiny offset, and the exact comparisons with 0 below would
    // fail.
    p.fix.current_lon_s = 139.0f * 3600 + 45.0f * 60 + static_cast<float>(123 / 10.0);
    p.plot.m_per_arcsec_lat = 30.813567;
    p.plot.m_per_arcsec_lon = 25.354800;
    p.fix.heading_deg = 90;
    p.wp.selected_waypoint = 1;
    gv::update_waypoint_view(p);
    EXPECT_EQ(p.wp.distance_km, 0.0f);
    // With both offsets 0 no direction is defined; the bearing is set to 0 and must not become a
    // NaN.
    EXPECT_EQ(p.wp.bearing_deg, 0.0f);
    // 0 - 90 = -90, brought into the circle by adding 360.
    EXPECT_EQ(p.wp.relative_direction, 270.0f);
    EXPECT_EQ(at(15, 40, 10), "   0.00 km");
    EXPECT_EQ(at(19, 10, 14), "Direction= 270");
    // At 270 degrees the needle points straight left: 156 - 80 = 76, with y staying at the
    // centre's 99.
    EXPECT_EQ(p.wp.wp_needle_x, 76) << "the needle shows 360 - heading";
    EXPECT_EQ(p.wp.wp_needle_y, 99);
}

// The needle turning through every kind of step, forward (over the forward mark) and back,
// leaves the picture the plain drawing leaves, update after update.
TEST_F(WaypointView, TheTurningNeedleIsThePlainOne) {
    gv::Program plain;
    for (gv::Program* q : {&p, &plain}) {
        q->setup = p.setup;
        q->fix.degree_factor = p.fix.degree_factor;
        q->wp = p.wp;
        q->wp.waypoint_table[1].latitude = "N3510000";  // due north
        q->wp.waypoint_table[1].longitude = "E13900000";
        q->wp.selected_waypoint = 1;
        q->fix.current_lat_s = 35 * 3600;
        q->fix.current_lon_s = 139 * 3600;
        q->plot.m_per_arcsec_lat = 25;
        q->plot.m_per_arcsec_lon = 25;
        gv::draw_waypoint_frame(*q);
    }
    plain.setup.plain_drawing = true;
    for (float heading : {0.0f, 1.0f, 359.0f, 2.0f, 180.0f, 0.0f, 0.4f, 90.0f, 358.6f, 45.0f, 45.0f, 0.0f}) {
        for (gv::Program* q : {&p, &plain}) {
            q->fix.heading_deg = heading;
            gv::update_waypoint_view(*q);
        }
        EXPECT_TRUE(p.con.screen.px == plain.con.screen.px) << "heading " << heading;
        EXPECT_EQ(p.wp.wp_needle_x, plain.wp.wp_needle_x);
        EXPECT_EQ(p.wp.wp_needle_y, plain.wp.wp_needle_y);
    }
}

// Bearings: the position is N 35:00:00.0 E 139:00:00.0 and both axes have the same metres
// per arc second, so equal arc-second offsets are equal distances.
struct BearingCase {
    const char* lat;
    const char* lon;
    // Degrees clockwise from north. With the heading at 0 it is also the relative direction, so
    // one number serves both checks.
    float bearing;
    int16_t tip_x, tip_y;
};

class WaypointBearing : public WaypointView, public ::testing::WithParamInterface<BearingCase> {};

TEST_P(WaypointBearing, FromOffsets) {
    const auto& c = GetParam();
    set(1, "WP", c.lat, c.lon);
    p.fix.current_lat_s = 35 * 3600;
    p.fix.current_lon_s = 139 * 3600;
    p.plot.m_per_arcsec_lat = 25;
    p.plot.m_per_arcsec_lon = 25;
    p.fix.heading_deg = 0;
    p.wp.selected_waypoint = 1;
    // The page is drawn first, so that needle and forward mark are checked on top of the dial.
    gv::draw_waypoint_frame(p);
    gv::update_waypoint_view(p);
    EXPECT_NEAR(p.wp.bearing_deg, c.bearing, 1e-4);
    EXPECT_GE(p.wp.bearing_deg, 0);
    // A full turn is reported as 0, so 360 itself is out of range.
    EXPECT_LT(p.wp.bearing_deg, 360);
    EXPECT_NEAR(p.wp.relative_direction, c.bearing, 1e-4);
    char direction[20];
    std::snprintf(direction, sizeof direction, "Direction= %3d", static_cast<int>(c.bearing));
    EXPECT_EQ(at(19, 10, 14), direction);
    EXPECT_EQ(p.wp.wp_needle_x, c.tip_x);
    EXPECT_EQ(p.wp.wp_needle_y, c.tip_y);
    // The needle's end must be lit on the screen and not just stored in the fields.
    EXPECT_TRUE(px(c.tip_x, c.tip_y)) << "needle drawn";
    // The forward mark runs from the centre up to y = 55, beyond the tip of a needle that points
    // straight up (61), so this pixel cannot come from the needle.
    EXPECT_TRUE(px(156, 56)) << "forward mark drawn";
}

// The offsets are one arc minute along each axis or none. The tip is 156 + 80 x sin and 99 - 38 x
// cos of the angle, rounded: at 45 degrees that is 156 + 56.6 = 213 and 99 - 26.9 = 72. The eight
// directions cover each sign of both offsets.
INSTANTIATE_TEST_SUITE_P(
    Compass, WaypointBearing,
    ::testing::Values(BearingCase{"N3501000", "E13900000", 0, 156, 61},
                      BearingCase{"N3501000", "E13901000", 45, 213, 72},
                      BearingCase{"N3500000", "E13901000", 90, 236, 99},
                      BearingCase{"N3459000", "E13901000", 135, 213, 126},
                      BearingCase{"N3459000", "E13900000", 180, 156, 137},
                      BearingCase{"N3459000", "E13859000", 225, 99, 126},
                      BearingCase{"N3500000", "E13859000", 270, 76, 99},
                      BearingCase{"N3501000", "E13859000", 315, 99, 72}));

TEST_F(WaypointView, DistanceIsTheFlatStraightLine) {
    // 60 arc seconds north at 30 m and 80 arc seconds east at 25 m: 1.8 km and 2.0 km.
    set(1, "WP", "N3501000", "E13901200");
    p.fix.current_lat_s = 35 * 3600;
    p.fix.current_lon_s = 139 * 3600;
    p.plot.m_per_arcsec_lat = 30;
    p.plot.m_per_arcsec_lon = 25;
    p.wp.selected_waypoint = 1;
    gv::update_waypoint_view(p);
    // 60 x 30 m = 1800 m north. The east offset is 1 minute 20.0 seconds, so 80 x 25 m = 2000 m.
    EXPECT_FLOAT_EQ(p.wp.north_km, 1.8f);
    EXPECT_FLOAT_EQ(p.wp.east_km, 2.0f);
    EXPECT_FLOAT_EQ(p.wp.distance_km, std::sqrt(1.8f * 1.8f + 2.0f * 2.0f));
    // The square root of 3.24 + 4 is about 2.69.
    EXPECT_EQ(at(15, 40, 10), "   2.69 km");
}

// Relative direction: bearing minus heading, brought into 0..360.
struct RelativeCase {
    int16_t heading;
    const char* lon;   // north-east or north-west of the position
    float bearing, relative;
    const char* text;
    int16_t tip_x, tip_y;
};

class WaypointRelative : public WaypointView, public ::testing::WithParamInterface<RelativeCase> {};

TEST_P(WaypointRelative, FromHeading) {
    const auto& c = GetParam();
    set(1, "WP", "N3501000", c.lon);
    p.fix.current_lat_s = 35 * 3600;
    p.fix.current_lon_s = 139 * 3600;
    // Equal arc-second offsets then lie 10 degrees off north.
    p.plot.m_per_arcsec_lat = 30;
    // With the same 60 arc seconds on both axes, the ratio of the two factors alone sets the
    // angle: its tangent is that of 10 degrees.
    p.plot.m_per_arcsec_lon = 30 * std::tan(10 * M_PI / 180);
    p.fix.heading_deg = c.heading;
    p.wp.selected_waypoint = 1;
    gv::update_waypoint_view(p);
    EXPECT_NEAR(p.wp.bearing_deg, c.bearing, 1e-3);
    EXPECT_NEAR(p.wp.relative_direction, c.relative, 1e-3);
    EXPECT_EQ(at(19, 10, 14), c.text);
    EXPECT_EQ(p.wp.wp_needle_x, c.tip_x);
    EXPECT_EQ(p.wp.wp_needle_y, c.tip_y);
}

// The first case falls below zero: 10 - 350 = -340, plus 360 gives 20. The other two, 350 - 10 =
// 340 and 190, stay in range without a correction. The tips follow the same sine and cosine rule
// as for the bearings.
INSTANTIATE_TEST_SUITE_P(
    Headings, WaypointRelative,
    ::testing::Values(RelativeCase{350, "E13901000", 10, 20, "Direction=  20", 183, 63},
                      RelativeCase{10, "E13859000", 350, 340, "Direction= 340", 129, 63},
                      RelativeCase{180, "E13901000", 10, 190, "Direction= 190", 142, 136}));

TEST_F(WaypointView, NeedleIsErasedBeforeTheNewOneIsDrawn) {
    set(1, "WP", "N3500000", "E13901000");   // due east
    p.fix.current_lat_s = 35 * 3600;
    p.fix.current_lon_s = 139 * 3600;
    p.plot.m_per_arcsec_lat = 25;
    p.plot.m_per_arcsec_lon = 25;
    p.wp.selected_waypoint = 1;
    gv::draw_waypoint_frame(p);
    gv::update_waypoint_view(p);
    // Both the tip and a point along the needle are checked, so that after the turn a partly
    // erased line would show.
    ASSERT_TRUE(px(236, 99));
    ASSERT_TRUE(px(200, 99));
    p.fix.heading_deg = 90;   // now straight ahead
    gv::update_waypoint_view(p);
    EXPECT_FALSE(px(236, 99));
    EXPECT_FALSE(px(200, 99));
    // Straight ahead the tip lies at 99 - 38 = 61.
    EXPECT_TRUE(px(156, 61));
    EXPECT_TRUE(px(156, 55)) << "forward mark";
    // The old and the new needle share the centre. Erasing after drawing would leave a gap here.
    EXPECT_TRUE(px(156, 99));
}

TEST_F(WaypointView, FirstNeedleErasesNothing) {
    // 0, 0 means no needle drawn yet: no line from the screen's corner.
    set(1, "WP", "N3500000", "E13901000");
    p.fix.current_lat_s = 35 * 3600;
    p.fix.current_lon_s = 139 * 3600;
    p.wp.selected_waypoint = 1;
    // A third of the way along that line: 156 / 3 = 52 and 99 / 3 = 33.
    gv::set_pixel(p.con.screen, 52, 33, 15);   // on the line from (0, 0) to (156, 99)
    gv::update_waypoint_view(p);
    EXPECT_TRUE(px(52, 33));
}

TEST_F(WaypointView, F9ClosingTheViewMidUpdateLeavesThePlotAlone) {
    p.wp.selected_waypoint = 1;
    // F9 gets its usual handler and is enabled before it is pressed, so the press closes the view
    // while the update is running. The update must then notice that the view is off before it
    // draws anything more.
    gv::on_key(p, 9, gv::toggle_waypoint_view);
    gv::key_enable(p, 9);
    gv::key_pressed(p, 9);   // runs at the first step boundary of the update
    gv::update_waypoint_view(p);
    EXPECT_EQ(p.wp.waypoint_view_on, 0);
    EXPECT_EQ(at(9, 36, 14), std::string(14, ' ')) << "no details over the track plot";
    // The needle's end is still 0, the value that means none drawn, so a later opening has nothing
    // to erase.
    EXPECT_EQ(p.wp.wp_needle_x, 0) << "no needle either";
}

// The distance and direction lines are laid out without the formatter; they must say exactly
// what the formatter says, ties and the edges of the fields included, and leave to it what
// does not fit.
TEST(WaypointLines, DistanceAndDirectionAsTheFormatsWriteThem) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Chosen around the places where the text changes: ties at the third decimal, the step to
    // another digit, the upper end of each field, negative values, infinities and NaN.
    std::vector<float> values = {0.0f,    -0.0f,    0.004f,   0.005f,    0.125f,   0.375f,    0.5f,    1.0f,
                                 9.995f,  9.999f,   10.0f,    99.994f,   99.995f,  100.0f,    359.5f,  360.0f,
                                 360.5f,  998.5f,   999.0f,   999.4999f, 999.5f,   999.994f,  999.995f,
                                 999.996f, 1000.0f, 1e30f,    -0.001f,   -0.4f,    -0.5f,     -1.0f,   -999.0f,
                                 inf,     -inf,     nan,      1e-40f,    2.5f,     3.5f,      0.015f,  0.025f};
    std::mt19937 random(18);
    // The range goes past 1000 so that random values also fall outside the fields.
    std::uniform_real_distribution<float> any(0.0f, 1100.0f);
    for (int i = 0; i < 20000; ++i) values.push_back(any(random));
    // Whole hundredths and halves of them, where the rounding turns.
    for (int u = 0; u <= 100000; u += 7) {
        values.push_back(static_cast<float>(u) / 100);
        // Adds half a hundredth, which puts the value at or next to a rounding tie in float.
        values.push_back((static_cast<float>(u) + 0.5f) / 100);
    }
    for (float v : values) {
        // The functions fill in characters without a closing zero, so the strings below are built
        // with explicit lengths: 10 for the distance and 14 for the direction.
        char line[14];
        // False means that the value is left to the formatter. That is accepted only outside the
        // field's range: the check in the other branch fails for a value of 0 or more below
        // 999.99. A NaN compares false and so may be refused.
        if (gv::distance_line(v, line))
            EXPECT_EQ(std::string(line, 10), gv::format_fields(" ###.## km", {static_cast<double>(v)})) << v;
        else
            EXPECT_FALSE(v >= 0 && v < 999.99f) << v << " fits the field";
        // The same buffer is used again. The direction has no decimals, so its limit for a refusal
        // is 999.
        if (gv::direction_line(v, line))
            EXPECT_EQ(std::string(line, 14), gv::format_fields("Direction= ###", {static_cast<double>(v)})) << v;
        else
            EXPECT_FALSE(v >= 0 && v < 999) << v << " fits the field";
    }
}

// The needle is drawn from the cells its line was found to cover. Those belong to the drawing
// area they were found under: under another one the line is found again.
TEST_F(WaypointView, NeedleFollowsTheDrawingArea) {
    set(1, "WP", "N3501000", "E13901000");   // north-east
    p.fix.current_lat_s = 35 * 3600;
    p.fix.current_lon_s = 139 * 3600;
    p.plot.m_per_arcsec_lat = 25;
    p.plot.m_per_arcsec_lon = 25;
    p.wp.selected_waypoint = 1;
    gv::draw_waypoint_frame(p);
    // A copy taken after the page is drawn, so both screens start equal and can differ only by the
    // needle and the mark.
    gv::Screen plain = p.con.screen;   // the same drawing done line by line
    // As in the program, 0, 0 means that there is no needle to erase yet.
    int16_t tip_x = 0, tip_y = 0;
    struct Step {
        int16_t heading;
        int x1, y1, x2, y2;
    };
    // The steps change the heading under one area, move to a smaller area with headings seen
    // before, and return to the first. Cells remembered from the wrong area would then show up as
    // differing pixels.
    const Step steps[] = {{0, 0, 0, 639, 199}, {30, 0, 0, 639, 199}, {0, 20, 10, 600, 120},
                          {30, 20, 10, 600, 120}, {0, 0, 0, 639, 199}, {200, 0, 0, 639, 199}};
    for (const Step& st : steps) {
        p.fix.heading_deg = st.heading;
        gv::set_drawing_area(p.con.screen, st.x1, st.y1, st.x2, st.y2);
        // Both screens get the same area, so whatever it does to a line it does to both.
        gv::set_drawing_area(plain, st.x1, st.y1, st.x2, st.y2);
        gv::update_waypoint_view(p);
        // The old needle is erased under the new area, as the update does it, and before the new
        // one is drawn.
        if (tip_x != 0 && tip_y != 0) gv::draw_line(plain, tip_x, tip_y, 156, 99, 0);
        // The end point is taken from the program: this test compares how the line is drawn, and
        // the tests above check where it points.
        tip_x = p.wp.wp_needle_x, tip_y = p.wp.wp_needle_y;
        gv::draw_line(plain, tip_x, tip_y, 156, 99, 15);
        // The mark comes last, because erasing or drawing a needle near it may touch its pixels.
        gv::draw_line(plain, 156, 99, 156, 55, 15);
        // Only the dial is compared: the detail texts are on the view's screen alone.
        for (int y = 25; y < 144; ++y)
            for (int x = 56; x < 270; ++x)
                ASSERT_EQ(gv::pixel_at(p.con.screen, x, y), gv::pixel_at(plain, x, y))
                    << "heading " << st.heading << " area from " << st.x1 << ", " << st.y1 << " at " << x << ", " << y;
    }
}

}  // namespace
