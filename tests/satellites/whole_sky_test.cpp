// A record that carries every satellite: the table names each channel's satellite by its
// system and number, the sky view draws all of them, a shape per system, filled when in use,
// and draws the same picture with or without its shortcuts.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "machine/screen.h"
#include "receiver/nmea_in.h"
#include "receiver/receiver.h"
#include "satellites/satellite_fixture.h"
#include "satellites/satellites.h"

namespace gv::test {
namespace {

SkySatellite sat(int system, int number, int el, int az, int snr, bool used) {
    SkySatellite s;
    s.system = system, s.number = number, s.elevation_deg = el, s.azimuth_deg = az, s.snr = snr, s.used = used;
    return s;
}

class WholeSky : public SatelliteTest {
protected:
    NmeaState nmea;

    // The record an NMEA or gpsd fix with this sky makes, read as read_record leaves it.
    static void set_record(Program& q, NmeaState& n, const std::vector<SkySatellite>& sky) {
        q.rec.record_line = build_record(n, FixReport{}, sky);
        cut_fields(q.rec);
    }
    void show(const std::vector<SkySatellite>& sky) {
        set_record(p, nmea, sky);
        show_satellites(p);
    }
    // The satellite line of channel k.
    std::string satellite_line(int k) const {
        return text_at(k <= 4 ? 5 * (k - 1) + 6 : 5 * (k - 1) - 14, k <= 4 ? 68 : 75, 5);
    }
    // The pixels of a mark's 9 x 5 cell centred on (x, y) of the plot interior, row by row.
    std::string mark_at(int x, int y) const { return mark_at(p, x, y); }
    static std::string mark_at(const Program& q, int x, int y) {
        std::string out;
        for (int r = -2; r <= 2; ++r) {
            for (int c = -4; c <= 4; ++c) out += pixel_at(q.con.screen, 56 + x + c, 25 + y + r) ? '#' : '.';
            out += '/';
        }
        return out;
    }
};

// Channel k is the k-th satellite of the record's sky; the channels past them show no number.
TEST_F(WholeSky, TheTableNamesEachSatelliteByItsSystemAndNumber) {
    show({sat(gnss_glonass, 5, 40, 90, 30, true), sat(gnss_sbas, 133, 30, 200, 40, false),
          sat(gnss_beidou, 21, 80, 0, 25, true), sat(gnss_gps, 7, 5, 45, -1, false), sat(gnss_navic, 4, 20, 100, 30, false),
          sat(gnss_qzss, 2, 70, 135, 35, false)});
    const char* expected[9] = {"", "GL  5", "BD 21", "SB133", "QZ  2", "IR  4", "GP  7", "  -  ", "  -  "};
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(satellite_line(k), expected[k]) << "channel " << k;
}

// The letters of the channels carry no system: two records whose groups are the same letters
// but whose satellites differ show the second's, and an old receiver's record after them its
// own numbers.
TEST_F(WholeSky, ASatelliteOfAnotherSystemWithTheSameLettersIsNamedAnew) {
    struct Step {
        std::vector<SkySatellite> sky;
        const char* old_groups;  // instead an old receiver's record with these groups, when set
        const char* channel1;
        const char* channel2;
    } steps[] = {
        {{sat(gnss_glonass, 5, 40, 90, 30, true), sat(gnss_galileo, 3, 10, 20, 20, false)}, nullptr, "GL  5", "GA  3"},
        {{sat(gnss_galileo, 5, 40, 90, 30, true), sat(gnss_beidou, 3, 10, 20, 20, false)}, nullptr, "GA  5", "BD  3"},
        {{sat(gnss_galileo, 5, 40, 90, 30, true)}, nullptr, "GA  5", "  -  "},
        {{}, "@EJFO@BCBK", "SV  0", "SV  0"},
        {{sat(gnss_glonass, 5, 40, 90, 30, true), sat(gnss_galileo, 3, 10, 20, 20, false)}, nullptr, "GL  5", "GA  3"},
        {{}, "DJSFM@BCBK", "SV  4", "SV  0"},
    };
    for (const Step& step : steps) {
        if (step.old_groups) {
            p.rec.record_line = std::string(63, '0') + step.old_groups + std::string(30, 'A');
            cut_fields(p.rec);
            show_satellites(p);
        } else {
            show(step.sky);
        }
        EXPECT_EQ(satellite_line(1), step.channel1);
        EXPECT_EQ(satellite_line(2), step.channel2);
    }
}

// Every satellite above the horizon gets a mark at its own place, however many there are; a
// shape per system, filled when the fix uses it, open when not; below the horizon or without
// a place, none.
TEST_F(WholeSky, EverySatelliteHasItsSystemsShapeFilledWhenUsed) {
    const int systems[] = {gnss_gps, gnss_glonass, gnss_galileo, gnss_beidou, gnss_qzss, gnss_sbas, gnss_navic};
    // Between the rings and off the axes, 25 degrees apart.
    std::vector<SkySatellite> sky;
    int az = 10;
    for (int system : systems)
        for (bool used : {true, false}) sky.push_back(sat(system, 10 + az / 25, 45, az, 30, used)), az += 25;
    sky.push_back(sat(gnss_gps, 31, -5, 300, 20, false));
    sky.push_back(sat(gnss_gps, 32, -99, -1, 20, true));
    toggle_sky_view(p);
    show(sky);
    Program frame_only;
    frame_only.fix = p.fix;
    toggle_sky_view(frame_only);
    std::set<std::string> marks;
    az = 10;
    for (int system : systems) {
        std::string filled, open;
        for (bool used : {true, false}) {
            place_sky_mark(p, az, 45);
            (used ? filled : open) = mark_at(p.sat.sky_x, p.sat.sky_y);
            az += 25;
        }
        place_sky_mark(p, az - 25, 45);
        const std::string frame = mark_at(frame_only, p.sat.sky_x, p.sat.sky_y);
        SCOPED_TRACE("system " + std::to_string(system) + "\n" + filled + "\n" + open);
        marks.insert(filled), marks.insert(open);
        // The open shape is the outline of the filled one.
        for (size_t i = 0; i < filled.size(); ++i)
            if (open[i] == '#' && frame[i] == '.') EXPECT_EQ(filled[i], '#') << i;
        EXPECT_GT(std::count(filled.begin(), filled.end(), '#'), std::count(open.begin(), open.end(), '#'));
    }
    EXPECT_EQ(marks.size(), 14u) << "every shape its own";
    // Below the horizon: the interior there is as the frame left it.
    place_sky_mark(p, 300, 0);
    for (int x = -6; x <= 6; ++x)
        for (int y = -3; y <= 3; ++y)
            EXPECT_EQ(pixel_at(s, 56 + p.sat.sky_x + x, 25 + p.sat.sky_y + y),
                      pixel_at(frame_only.con.screen, 56 + p.sat.sky_x + x, 25 + p.sat.sky_y + y));
    // The legend: each system's shape and what it has in use of those in view; the counts.
    EXPECT_EQ(text_at(14, 49, 9), "used/seen");
    const char* legend[] = {"GP 2/4", "GL 1/2", "GA 1/2", "BD 1/2", "QZ 1/2", "SB 1/2", "IR 1/2"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(text_at(15 + i, 50, 6), legend[i]);
    EXPECT_EQ(text_at(22, 9, 15), "Seen 16 Used 8 ");
}

// The view's shortcuts (only the cells drawn over put back) give the picture that drawing
// all of it again gives, record after record of skies that change in every way.
TEST_F(WholeSky, TheShortcutsDrawWhatThePlainDrawingDraws) {
    Program plain;
    plain.fix = p.fix;
    plain.setup.plain_drawing = true;
    NmeaState plain_nmea;
    toggle_sky_view(p);
    toggle_sky_view(plain);
    std::mt19937 rng(7);
    const int systems[] = {gnss_gps, gnss_glonass, gnss_galileo, gnss_beidou, gnss_qzss, gnss_sbas, gnss_navic};
    for (int record = 0; record < 60; ++record) {
        std::vector<SkySatellite> sky;
        const int n = static_cast<int>(rng() % 45);
        for (int k = 0; k < n; ++k)
            sky.push_back(sat(systems[rng() % 7], 1 + static_cast<int>(rng() % 36), static_cast<int>(rng() % 100) - 5,
                              static_cast<int>(rng() % 360), static_cast<int>(rng() % 60) - 1, rng() % 2 == 0));
        set_record(p, nmea, sky);
        set_record(plain, plain_nmea, sky);
        show_satellites(p);
        show_satellites(plain);
        ASSERT_EQ(screen_text(p.con.screen), screen_text(plain.con.screen)) << "record " << record;
        ASSERT_TRUE(p.con.screen.px == plain.con.screen.px) << "record " << record;
    }
}

}  // namespace
}  // namespace gv::test
