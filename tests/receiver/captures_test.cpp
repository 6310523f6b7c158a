// Twenty real receivers through the converter, each record against gpsd's own reading of the
// same epoch (samples/captures: each capture's .chk), field by field, to the record's resolution:
// the date and time to the second, the position to a tenth of an arc second, the height in whole
// metres, the speed in whole km/h, the course in whole degrees, the fix mode, the DOP class, the
// GPS satellites of the eight channels (elevation and azimuth in tens of degrees) and every
// satellite of every system after column 108 (elevation and azimuth in whole degrees, SNR in
// whole dB-Hz, the count in use). The table below says, per capture, which fields gpsd gives to
// compare and where gpsd and the record differ by definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "receiver/nmea_in.h"
#include "receiver/sky_line.h"
#include "support/gpsd_chk.h"

namespace gv {
namespace {

using gpsd_chk::Cycle;

// The record's columns.
struct Columns {
    static constexpr size_t date = 6, time = 13, lat = 19, lon = 27, height = 36, speed = 41, course = 44, dop = 60,
                            dims = 61, channels = 63;
};

std::vector<std::string> records_of(const std::string& path) {
    std::ifstream in(path);
    NmeaState s;
    std::vector<std::string> out;
    std::string line, record;
    while (std::getline(in, line))
        if (line.rfind('#', 0) != 0 && nmea_take_line(s, line, record)) out.push_back(record);
    if (nmea_flush(s, record)) out.push_back(record);
    return out;
}

// The whole numbers a value rounds to once the last digit gpsd wrote is allowed either way:
// gpsd writes what it read to a fixed number of decimals, and a value on a half of the
// record's unit may fall on either side.
bool rounds_to(long long shown, double v, double written_to, double unit) {
    return shown == std::llround((v - written_to / 2) / unit) || shown == std::llround((v + written_to / 2) / unit);
}

long long tenths_of_arc_second(const std::string& field) {
    const size_t d = field.size() - 5;
    return std::stoll(field.substr(0, d)) * 36000 + std::stoll(field.substr(d, 2)) * 600 + std::stoll(field.substr(d + 2, 3));
}

// What gpsd and the record say differently by definition. Each is named here once; a capture's
// row lists those its epochs show, and an epoch is let off a comparison only by its row.
enum Difference : unsigned {
    // The receiver says it has no fix: the record keeps what it sent (position, height, speed,
    // course, DOP), with the hemisphere letters in lower case; gpsd reports none of it.
    unfixed_values_kept = 1 << 0,
    // The record's DOP is its epoch's own: in a cycle without GSA (a receiver that sends none,
    // or one every few cycles) the class of a three-dimensional fix is GGA's HDOP's; gpsd keeps
    // the last PDOP it had, or works one out of its own from the satellites.
    dop_of_the_epoch = 1 << 1,
    // gpsd reported the cycle before its RMC came (rmc_reported): the speed and course it gives
    // are none or its own, from the positions of two fixes; the record's are the receiver's.
    rmc_unreported = 1 << 2,
    // The receiver's GSA says two-dimensional while GGA has a height: gpsd makes the fix
    // three-dimensional, the record keeps the receiver's word.
    gsa_mode_kept = 1 << 3,
    // A GGA fix that says it uses no satellites (a Hemisphere's "00"): gpsd takes it for no fix,
    // the record for the fix its quality says it is.
    quality_trusted = 1 << 4,
    // A satellite of several signals (L1 and L5, E1 and E5a): the record shows its strongest,
    // gpsd the signal it read first.
    strongest_signal = 1 << 5,
    // Before the receiver has a time gpsd makes no SKY of its GSV: the record's satellites of
    // such a cycle have nothing of gpsd's to be held against.
    no_sky_untimed = 1 << 6,
    // The capture starts inside a GSV set: gpsd lists the parts it has, the record waits for
    // a whole set, so until the first whole one it may lack satellites of gpsd's.
    cut_gsv_set = 1 << 7,
    // gpsd's count of the satellites in use is the last GGA's (a GLGGA of a receiver that
    // sends one per system), not its GSA's.
    used_of_gga = 1 << 8,
};

// The fields of the record compared; a row leaves out those gpsd never reports for it.
enum Field : unsigned {
    f_time = 1 << 0, f_position = 1 << 1, f_height = 1 << 2, f_speed = 1 << 3, f_course = 1 << 4, f_mode = 1 << 5,
    f_dop = 1 << 6, f_sky = 1 << 7,
    f_all = (1 << 8) - 1,
};

// The satellites of the record (its 108 columns, or the whole line with the sky after them)
// against gpsd's sky of the epoch; the text of what differs, or empty.
// `lets_off` holds the differences that apply to the epoch.
using SkyCheck = std::string (*)(const std::string& record, const std::string& whole, const Cycle& y, unsigned lets_off);
std::string eight_channels(const std::string& record, const std::string& whole, const Cycle& y, unsigned lets_off);
std::string whole_sky(const std::string& record, const std::string& whole, const Cycle& y, unsigned lets_off);
std::string channels_and_sky(const std::string& record, const std::string& whole, const Cycle& y, unsigned lets_off) {
    return eight_channels(record, whole, y, lets_off) + whole_sky(record, whole, y, lets_off);
}

struct Capture {
    const char* name;
    unsigned fields;
    unsigned differences;
    // The record's 108 columns carry eight channels (the satellites used first, then the
    // strongest, GPS satellites by their letter and those of the other systems as "@"), and
    // every satellite of every system follows them.
    SkyCheck sky = channels_and_sky;
};

// gpsd's satellites are those of its last SKY that listed them, and that may be a GSV set off
// from the record's (a receiver that sends its GSV after the sentence that ends its cycle, or
// only every few cycles): the record's satellites are held against gpsd's list of the epoch's
// cycle or of the cycle either side, and the count in use against the epoch's own GSA. The
// count, not each satellite, as gpsd marks a satellite of its list in use only when it has a
// signal, and only when the list is made. Nothing here has a NavIC satellite, which gpsd does
// not read. A GP or GN talker's 201 and 202 are QZSS 9 and 10 by the record's numbering and
// BeiDou 1 and 2 by gpsd's (beidou-gb's GSA): named by a GSA alone, such a satellite has no
// elevation or azimuth, and only the count in use holds it.
const Capture captures[] = {
    // Garmins in simulator mode (RMC "V", GGA quality 8): gpsd reads no fix and no time of them.
    {"GPSmap-76S", f_mode | f_sky, unfixed_values_kept},
    {"garmin-geko201", f_mode | f_sky, unfixed_values_kept},
    {"beidou-bd", f_all & ~(f_speed | f_course), unfixed_values_kept | rmc_unreported},
    {"beidou-gb", f_all & ~(f_speed | f_course), unfixed_values_kept | rmc_unreported},
    {"bu353-glonass", f_all, unfixed_values_kept},
    {"furuno_gl_ga", f_all, 0},
    {"haicom-305N", f_all, unfixed_values_kept | dop_of_the_epoch | rmc_unreported | gsa_mode_kept | cut_gsv_set},
    {"hemi", f_all, quality_trusted | dop_of_the_epoch},
    {"magellan-ec10", f_all, 0},
    {"mt3339", f_all, 0},
    {"navika-100-fix", f_all, 0},
    {"nmea-rtk", f_all, dop_of_the_epoch},
    {"quectel-l76k-nmea", f_all, cut_gsv_set},
    {"sirfstarv-nmea", f_all, used_of_gga},
    {"skytraq-dgps", f_all, 0},
    {"telit-he910", f_all, no_sky_untimed},
    {"ublox-8", f_all, 0},
    {"ublox-neo-m9n-nmea", f_all, 0},
    {"ublox-zed-f9p-nmea", f_all, strongest_signal},
    {"unicore-um621", f_all, unfixed_values_kept | strongest_signal},
};

// The channels in use are as many as the satellites gpsd counts in use, up to eight; each GPS
// satellite of a channel that gpsd lists has gpsd's elevation and azimuth, in tens of degrees.
// gpsd's list and the record's channels may be a GSV set apart (a receiver that sends its GSV
// after the sentence that ends its cycle), and gpsd marks a satellite in use only when it has a
// signal: so the used are counted, not matched one by one.
std::string eight_channels(const std::string& record, const std::string&, const Cycle& y, unsigned) {
    std::string problems;
    int in_use = 0;
    for (size_t k = 0; k < 8; ++k) {
        const std::string c = record.substr(Columns::channels + 5 * k, 5);
        if (c[3] == 'F') ++in_use;
        if (c[0] == '@' || (c[1] == 'A' && c[2] == 'A')) continue;  // another system's, or no GSV has named it yet
        const int number = c[0] <= 'X' ? c[0] - 'A' + 1 : c[0] - 'a' + 25;
        auto g = std::find_if(y.sky.begin(), y.sky.end(), [&](const gpsd_chk::Satellite& s) { return s.gnssid == 0 && s.svid == number; });
        if (g == y.sky.end() || std::isnan(g->el) || std::isnan(g->az)) continue;
        std::string want{c[0], elevation_letter(static_cast<int>(std::lround(g->el))), azimuth_letter(static_cast<int>(std::lround(g->az)))};
        if (c.substr(0, 3) != want) problems += " GPS " + std::to_string(number) + " is " + want + " by gpsd, " + c.substr(0, 3) + " here;";
    }
    return problems;
}

// Every satellite after column 108 against gpsd's list, by system and number: each that gpsd
// lists is there with gpsd's elevation and azimuth in whole degrees and, where gpsd has a
// signal, its SNR in whole dB-Hz; the record names none that gpsd does not list.
std::string whole_sky(const std::string&, const std::string& whole, const Cycle& y, unsigned lets_off) {
    std::vector<SkySatellite> sky;
    if (!read_sky(whole, sky)) return " no sky after column 108;";
    if ((lets_off & no_sky_untimed) && y.time.empty() && y.sky.empty()) return {};
    std::string problems;
    auto name = [](int system, int number) { return std::string(sky_system_name(system)) + std::to_string(number); };
    for (const gpsd_chk::Satellite& g : y.sky) {
        if (!sky_system_known(g.gnssid)) continue;
        auto r = std::find_if(sky.begin(), sky.end(), [&](const SkySatellite& s) { return s.system == g.gnssid && s.number == g.svid; });
        if (r == sky.end()) {
            if (!(lets_off & cut_gsv_set)) problems += " " + name(g.gnssid, g.svid) + " of gpsd's is not here;";
            continue;
        }
        auto same = [](int shown, double v, int unknown) { return std::isnan(v) ? shown == unknown : shown == std::lround(v); };
        if (!same(r->elevation_deg, g.el, -99) || !same(r->azimuth_deg, g.az, -1))
            problems += " " + name(g.gnssid, g.svid) + " at " + std::to_string(r->elevation_deg) + "/" +
                        std::to_string(r->azimuth_deg) + " here;";
        const long ss = std::isnan(g.ss) ? 0 : std::lround(g.ss);
        if (ss > 0 && !(r->snr == ss || ((lets_off & strongest_signal) && r->snr > ss)))
            problems += " " + name(g.gnssid, g.svid) + " SNR " + std::to_string(r->snr) + " here;";
    }
    const long used = std::count_if(sky.begin(), sky.end(), [](const SkySatellite& r) { return r.used; });
    // gpsd counts at most twelve in use, a GSA's slots.
    const long gpsd_used = std::isnan(y.used) ? -1 : std::lround(y.used);
    if (gpsd_used >= 0 && !(lets_off & used_of_gga) && !(used == gpsd_used || (gpsd_used == 12 && used > 12)))
        problems += " " + std::to_string(used) + " used here, " + std::to_string(std::lround(y.used)) + " by gpsd;";
    for (const SkySatellite& r : sky) {
        if (r.elevation_deg == -99 && r.azimuth_deg < 0 && r.snr < 0) continue;  // named only by a GSA
        bool listed = std::any_of(y.sky.begin(), y.sky.end(), [&](const gpsd_chk::Satellite& g) { return g.gnssid == r.system && g.svid == r.number; });
        if (!listed) problems += " " + name(r.system, r.number) + " is not gpsd's;";
    }
    return problems;
}

// One epoch: the record against gpsd's reading of its cycle. Each field compared adds its bit
// to `compared`; what differs is added to `faults`, named.
struct Epoch {
    const Capture& capture;
    const std::string& r;
    const std::string& whole;
    const Cycle& y;
    const Cycle* before;  // the cycles either side of it, if any
    const Cycle* after;
    size_t whole_set_line;  // the .chk line of the last part of the first whole GSV set
    unsigned& compared;
    std::vector<std::string>& faults;
    int& kept_course;  // the course the record should keep: the last moving fix's, -1 none

    bool lets_off(Difference d) const { return (capture.differences & d) != 0; }
    void check(Field f, bool same, const std::string& what) {
        if (!(capture.fields & f)) return;
        compared |= f;
        if (!same) faults.push_back(what + " at " + y.time + " (.chk line " + std::to_string(y.first_line) + "): " + r);
    }
};

void compare(Epoch& e) {
    const std::string& r = e.r;
    const gpsd_chk::Report& t = e.y.tpv;
    double mode = t.number("mode");
    const char gpsd_dims = std::isnan(mode) || mode < 2 ? '0' : mode == 2 ? '3' : '4';
    const char dims = r[Columns::dims];
    bool mode_same = dims == gpsd_dims || (e.lets_off(gsa_mode_kept) && dims == '3' && gpsd_dims == '4') ||
                     (e.lets_off(quality_trusted) && dims != '0' && gpsd_dims == '0');
    e.check(f_mode, mode_same, std::string("fix mode: gpsd's ") + gpsd_dims);
    unsigned sky_lets_off = e.capture.differences;
    if (e.y.first_line > e.whole_set_line) sky_lets_off &= ~cut_gsv_set;
    std::string sky = e.capture.sky(r, e.whole, e.y, sky_lets_off);
    // The count in use is the cycle's own GSA's either way.
    for (const Cycle* n : {e.before, e.after}) {
        if (sky.empty() || !n) continue;
        Cycle neighbour = *n;
        neighbour.used = e.y.used;
        if (e.capture.sky(r, e.whole, neighbour, sky_lets_off).empty()) sky.clear();
    }
    e.check(f_sky, sky.empty(), "satellites: " + sky);
    // The fields of a fix that gpsd took for none are not gpsd's to check.
    if (dims != '0' && gpsd_dims == '0') return;
    const bool unfixed = dims == '0' && e.lets_off(unfixed_values_kept);

    std::string time = t.text("time");
    if (!time.empty()) {
        // "2017-01-10T00:09:41.000Z": the record has whole seconds.
        std::string want = time.substr(2, 2) + time.substr(5, 2) + time.substr(8, 2) + time.substr(11, 2) +
                           time.substr(14, 2) + time.substr(17, 2);
        e.check(f_time, r.substr(Columns::date, 6) + r.substr(Columns::time, 6) == want, "time: gpsd's " + time);
    }
    if (t.has("lat")) {
        // Tenths of an arc second, from gpsd's degrees written to nine decimals.
        double lat = t.number("lat"), lon = t.number("lon");
        bool same = rounds_to(tenths_of_arc_second(r.substr(Columns::lat + 1, 7)), std::fabs(lat) * 36000, 36000e-9, 1) &&
                    rounds_to(tenths_of_arc_second(r.substr(Columns::lon + 1, 8)), std::fabs(lon) * 36000, 36000e-9, 1) &&
                    r[Columns::lat] == (lat < 0 ? 'S' : 'N') && r[Columns::lon] == (lon < 0 ? 'W' : 'E');
        e.check(f_position, same, "position: gpsd's " + t.text("lat") + " " + t.text("lon"));
    } else if (!unfixed) {
        e.check(f_position, std::tolower(r[Columns::lat]) == r[Columns::lat], "position: gpsd has none");
    }
    // Whole metres above sea level, from gpsd's written to four decimals.
    std::string h = r.substr(Columns::height, 5);
    if (t.has("altMSL"))
        e.check(f_height, h != "     " && rounds_to(std::stol(h), t.number("altMSL"), 1e-4, 1), "height: gpsd's " + t.text("altMSL"));
    else if (!unfixed)
        e.check(f_height, h == "     ", "height: gpsd has none");
    // Whole km/h from gpsd's metres a second written to three decimals; the record keeps the
    // course of the last fix that moved (2 km/h and more), so that a standing needle does not spin.
    if (unfixed) {
        e.kept_course = -2;  // the receiver's, which gpsd does not report
    } else if (!(e.lets_off(rmc_unreported) && !e.y.rmc_reported)) {
        std::string v = r.substr(Columns::speed, 3);
        double kmh = t.number("speed") * 3.6;
        if (t.has("speed"))
            e.check(f_speed, v != "   " && rounds_to(std::stol(v), kmh, 3.6e-3, 1), "speed: gpsd's " + t.text("speed") + " m/s");
        else if (!unfixed)
            e.check(f_speed, v == "   ", "speed: gpsd has none");
        if (t.has("track") && (!t.has("speed") || kmh >= 2.0)) e.kept_course = static_cast<int>(std::lround(t.number("track")) % 360);
        if (e.kept_course != -2) {
            char want[8];
            std::snprintf(want, sizeof want, e.kept_course < 0 ? "   " : "%3d", e.kept_course);
            e.check(f_course, r.substr(Columns::course, 3) == want, "course: gpsd's " + t.text("track") + ", kept " + want);
        }
    }
    // The class of the PDOP of a three-dimensional fix, of the HDOP of a two-dimensional one.
    if (dims != '0') {
        double dop = dims == '4' && !(e.lets_off(dop_of_the_epoch) && !e.y.has_gsa) ? e.y.pdop : e.y.hdop;
        char want = dop_letter(std::isnan(dop) ? -1 : dop);
        e.check(f_dop, r[Columns::dop] == want, std::string("DOP class: gpsd's ") + want + " (PDOP " +
                                                    std::to_string(e.y.pdop) + ", HDOP " + std::to_string(e.y.hdop) + ")");
    }

}

// The .chk line of the last part of the first GSV set that came whole, from its first part on.
size_t first_whole_gsv_set(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    bool started = false;
    for (size_t number = 1; std::getline(in, line); ++number) {
        size_t at = line.find("GSV,");
        if (line[0] != '$' || at == std::string::npos || at + 7 > line.size()) continue;
        const char total = line[at + 4], part = line[at + 6];
        if (part == '1') started = true;
        if (started && part == total) return number;
    }
    return 0;
}

TEST(Captures, EveryEpochAgreesWithGpsdsReading) {
    const std::string dir = std::string(GPSVIEW_SOURCE_DIR) + "/samples/captures/";
    for (const Capture& capture : captures) {
        SCOPED_TRACE(capture.name);
        std::vector<std::string> records = records_of(dir + capture.name + ".log");
        gpsd_chk::Capture chk;
        ASSERT_TRUE(gpsd_chk::read_chk(dir + capture.name + ".log.chk", chk));
        // Each record is the epoch of the next cycle of gpsd's at its time of day (several
        // cycles a second share one); a cycle of gpsd's without a record is an epoch lost.
        const size_t whole_set_line = first_whole_gsv_set(dir + capture.name + ".log.chk");
        unsigned compared = 0;
        std::vector<std::string> faults;
        int kept_course = -1;
        size_t next = 0;
        for (const std::string& whole : records) {
            // The record's 108 columns; every satellite of every system follows them.
            ASSERT_GE(whole.size(), 108u) << whole;
            const std::string r = whole.substr(0, 108);
            std::string hms = r.substr(Columns::time, 6);
            size_t k = next;
            while (k < chk.cycles.size() && (chk.cycles[k].time.empty() ? "000000" : chk.cycles[k].time.substr(0, 6)) != hms) ++k;
            if (k == chk.cycles.size()) {
                faults.push_back("a record of no cycle of gpsd's: " + r);
                continue;
            }
            for (size_t lost = next; lost < k; ++lost)
                if (chk.cycles[lost].tpv.number("mode") >= 2)
                    faults.push_back("no record of the cycle at " + chk.cycles[lost].time + " (.chk line " +
                                 std::to_string(chk.cycles[lost].first_line) + ")");
            next = k + 1;
            // The last cycle of a capture that was cut off may have no report of gpsd's.
            if (!chk.cycles[k].tpv.has("class") && k + 1 == chk.cycles.size()) continue;
            Epoch e{capture, r, whole, chk.cycles[k], k > 0 ? &chk.cycles[k - 1] : nullptr,
                    k + 1 < chk.cycles.size() ? &chk.cycles[k + 1] : nullptr, whole_set_line, compared, faults, kept_course};
            compare(e);
        }
        for (size_t lost = next; lost < chk.cycles.size(); ++lost)
            if (chk.cycles[lost].tpv.number("mode") >= 2)
                faults.push_back("no record of the cycle at " + chk.cycles[lost].time);
        EXPECT_EQ(compared, capture.fields) << "the row names fields that no epoch of gpsd's has";
        for (size_t k = 0; k < faults.size() && k < 12; ++k) ADD_FAILURE() << faults[k];
        if (faults.size() > 12) ADD_FAILURE() << faults.size() - 12 << " more";
    }
}

}  // namespace
}  // namespace gv
