// APRS beacons: the position report made from a record, the checks of the user's settings,
// the AX.25 frame, its KISS framing, and SmartBeaconing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "machine/port.h"
#include "receiver/aprs.h"
#include "receiver/nmea_in.h"
#include "receiver/receiver.h"

using namespace gv;

namespace {

// A record from its fields: time (field 2), latitude, longitude, height, speed, course, satellites.
struct Rec {
    std::string when, lat, lon, height, speed, course, sats;
};

std::string report(const Rec& r, std::string* why_out = nullptr, const std::string& comment = "") {
    Program p;
    p.rec.field[2] = r.when;
    p.rec.field[3] = r.lat;
    p.rec.field[4] = r.lon;
    p.rec.field[5] = r.height;
    p.rec.field[6] = r.speed;
    p.rec.field[7] = r.course;
    p.rec.field[10] = r.sats;
    p.aprs.comment = comment;
    std::string why;
    std::string info = aprs_position_report(p, why);
    if (why_out) *why_out = why;
    return info;
}

}  // namespace

TEST(AprsReport, FieldsToTheFormatsRounding) {
    struct Case {
        Rec r;
        std::string info;
    } cases[] = {
        // 29.1" is 0.485': half up to .49; 28.8" is .48. 12 km/h is 6.48 kn; 123 m is 403.5 ft.
        {{"9501033120000", "N3539291", "E13944288", "  123", " 12", "090", "4"},
         "/120000h3539.49N/13944.48E>090/006/A=000404"},
        // Two dimensions: no altitude. Course 0 is north, 360 (000 would be no course).
        {{"9501033120000", "N3539291", "E13944288", "  123", "  0", "000", "3"},
         "/120000h3539.49N/13944.48E>360/000"},
        // South and west from the letters; 59'59.9" carries into the next degree.
        {{"9501033235959", "S1259599", "W00159599", "    0", "999", "359", "4"},
         "/235959h1300.00S/00200.00W>359/539/A=000000"},
        // Half a knot and half a foot go up: 0.926 km/h, 0.1524 m.
        {{"9501033000001", "N0000000", "E00000000", "0.1524", "0.926", "360", "4"},
         "/000001h0000.00N/00000.00E>360/001/A=000001"},
        // Below the sea the altitude has no place in the six digits.
        {{"9501033120000", "N3539291", "E13944288", "  -25", " 12", "045", "4"},
         "/120000h3539.49N/13944.48E>045/006"},
        // GPS time: 10 leap seconds in January 1995, back over midnight; 2017 on: 18.
        {{"950103D000005", "N3539291", "E13944288", "  123", " 12", "090", "3"},
         "/235955h3539.49N/13944.48E>090/006"},
        {{"240107A120018", "N3539291", "E13944288", "  123", " 12", "090", "3"},
         "/120000h3539.49N/13944.48E>090/006"},
        // No course yet (blank before the first moving fix): course and speed are left out,
        // not "360/000", which says north.
        {{"9501033120000", "N3539291", "E13944288", "  123", "  0", "   ", "3"},
         "/120000h3539.49N/13944.48E>"},
        {{"9501033120000", "N3539291", "E13944288", "  123", "  1", "   ", "4"},
         "/120000h3539.49N/13944.48E>/A=000404"},
        // Local time has no known offset: APRS's local day, hour and minute.
        {{"950103d093007", "N3539291", "E13944288", "  123", " 12", "090", "3"},
         "/030930/3539.49N/13944.48E>090/006"},
        // The largest latitude and longitude there are.
        {{"9501033120000", "N9000000", "E18000000", "  123", " 12", "090", "3"},
         "/120000h9000.00N/18000.00E>090/006"},
    };
    for (const Case& c : cases) EXPECT_EQ(report(c.r), c.info) << c.r.when << " " << c.r.lat << " " << c.r.lon;
}

TEST(AprsReport, ARecordWithoutAReadablePositionGivesNoReport) {
    const Rec bad[] = {
        {"9501033120000", "N3539", "E13944288", "", "", "", ""},           // latitude cut short
        {"9501033120000", "N35 9291", "E13944288", "", "", "", ""},        // a blank in it
        {"9501033120000", "N9100000", "E13944288", "", "", "", ""},        // beyond the pole
        {"9501033120000", "N3560000", "E13944288", "", "", "", ""},        // 60 minutes
        {"9501033120000", "N3539291", "E18000004", "", "", "", ""},        // beyond 180 when rounded
        {"9501033250000", "N3539291", "E13944288", "", "", "", ""},        // hour 25
        {"950100d120000", "N3539291", "E13944288", "", "", "", ""},        // local time, day 0
    };
    for (const Rec& r : bad) {
        std::string why;
        EXPECT_EQ(report(r, &why), "") << r.lat << " " << r.when;
        EXPECT_FALSE(why.empty());
    }
}

TEST(AprsReport, SymbolAndCommentGoWhereTheyBelong) {
    Program p;
    p.rec.field[2] = "9501033120000";
    p.rec.field[3] = "N3539291";
    p.rec.field[4] = "E13944288";
    p.rec.field[6] = "  0";
    p.rec.field[7] = "000";
    p.rec.field[10] = "3";
    p.aprs.symbol = "\\k";
    p.aprs.comment = " gpsview";
    std::string why;
    EXPECT_EQ(aprs_position_report(p, why), "/120000h3539.49N\\13944.48Ek360/000 gpsview");
}

namespace {

// "$" body "*" checksum.
std::string nmea(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// One epoch on 7 January 2024 through the NMEA converter: position, knots, course and
// height as the sentences have them (a blank height is a fix without one).
std::string epoch_record(NmeaState& s, const std::string& lat, const std::string& lon, const std::string& knots,
                         const std::string& course, const std::string& height, const std::string& hhmmss = "120000") {
    std::string record;
    nmea_take_line(s, nmea("GPRMC," + hhmmss + ",A," + lat + ",N," + lon + ",W," + knots + "," + course + ",070124,,,A"),
                   record);
    nmea_take_line(s, nmea("GPGGA," + hhmmss + "," + lat + ",N," + lon + ",W,1,08,1.0," + height + ",M,0.0,M,,"), record);
    nmea_flush(s, record);
    return record;
}

std::string report_of(Program& p, const std::string& record) {
    p.rec.record_line = record;
    cut_fields(p.rec);
    std::string why;
    return aprs_position_report(p, why);
}

}  // namespace

TEST(AprsReport, AnNmeaFixAtItsOwnPrecisionRoundedOnce) {
    struct Case {
        const char *lat, *lon, *knots, *course, *height, *info;
    } cases[] = {
        // 12.3449' is 12'20.7" in the record, which would give .35.
        {"5112.3449", "00012.3449", "10.00", "90.0", "100.0", "/120000h5112.34N/00012.34W>090/010/A=000328"},
        // 57.3 m is 188.0 ft; the record's 57 m would be 187.
        {"5112.3000", "00012.3000", "10.00", "90.0", "57.3", "/120000h5112.30N/00012.30W>090/010/A=000188"},
        // 10.51 kn; the record's 19 km/h would be 10.26 kn.
        {"5112.3000", "00012.3000", "10.51", "90.0", "100.0", "/120000h5112.30N/00012.30W>090/011/A=000328"},
        // Half a hundredth of a minute and half a knot go up.
        {"5112.3050", "00012.3050", "0.50", "359.6", "", "/120000h5112.31N/00012.31W>360/001"},
        // No course in the sentence: course and speed are left out.
        {"5112.3000", "00012.3000", "0.00", "", "100.0", "/120000h5112.30N/00012.30W>/A=000328"},
    };
    for (const Case& c : cases) {
        Program p;
        EXPECT_EQ(report_of(p, epoch_record(p.nmea, c.lat, c.lon, c.knots, c.course, c.height)), c.info) << c.lat;
    }
}

TEST(AprsReport, ARecordNotBuiltFromTheFixReadIsReportedAtItsOwnResolution) {
    Program p;
    // gpsd's records are built a few ahead of the one read: each keeps its own fix.
    const std::string first = epoch_record(p.nmea, "5112.3449", "00012.3449", "10.51", "90.0", "57.3");
    epoch_record(p.nmea, "5200.0000", "00100.0000", "20.00", "180.0", "10.0", "120001");
    epoch_record(p.nmea, "5300.0000", "00200.0000", "30.00", "270.0", "10.0", "120002");
    EXPECT_EQ(report_of(p, first), "/120000h5112.34N/00012.34W>090/011/A=000188");
    // The same record from a log being replayed: only what the record has.
    Program replay;
    EXPECT_EQ(report_of(replay, first), "/120000h5112.35N/00012.35W>090/010/A=000187");
}

TEST(AprsChecks, SettingsAreCheckedAgainstTheirFieldsRules) {
    struct Case {
        const char* what;
        std::string text;
        bool good;
        std::string upper;
    } cases[] = {
        {"call", "N0CALL", true, "N0CALL"},
        {"call", "n0call-7", true, "N0CALL-7"},
        {"call", "DL1ABC-15", true, "DL1ABC-15"},
        {"call", "A", true, "A"},
        {"call", "N0CALL-0", true, "N0CALL-0"},
        {"call", "", false, ""},
        {"call", "ABCDEFG", false, ""},   // seven characters
        {"call", "N0CALL-16", false, ""},
        {"call", "N0CALL-07", false, ""},
        {"call", "N0CALL-", false, ""},
        {"call", "N0 CAL", false, ""},
        {"call", "N0CÄL", false, ""},
        {"path", "", true, ""},
        {"path", "WIDE1-1,WIDE2-1", true, "WIDE1-1,WIDE2-1"},
        {"path", "wide2-2", true, "WIDE2-2"},
        {"path", "A,B,C,D,E,F,G,H", true, "A,B,C,D,E,F,G,H"},
        {"path", "A,B,C,D,E,F,G,H,I", false, ""},  // nine digipeaters
        {"path", "WIDE1-1,", false, ""},
        {"path", "WIDE1-1*", false, ""},
        {"symbol", "/>", true, ""},
        {"symbol", "\\k", true, ""},
        {"symbol", "9#", true, ""},
        {"symbol", "S#", true, ""},
        {"symbol", "/~", true, ""},
        {"symbol", "/", false, ""},
        {"symbol", "/>>", false, ""},
        {"symbol", "x>", false, ""},
        {"symbol", "/ ", false, ""},
        {"symbol", "/\x7f", false, ""},
        {"comment", "", true, ""},
        {"comment", "gpsview on the road !\"#$%&'(", false, ""},  // 28 characters
        {"comment", "gpsview on the road !\"#$%&'", true, ""},
        {"comment", "a|b", false, ""},
        {"comment", "a~b", false, ""},
        {"comment", "tab\there", false, ""},
        {"comment", "\xc3\xa4", false, ""},
    };
    for (const Case& c : cases) {
        std::string up, why;
        std::string w = c.what;
        bool got = w == "call"     ? check_callsign(c.text, up, why)
                   : w == "path"   ? check_aprs_path(c.text, up, why)
                   : w == "symbol" ? check_aprs_symbol(c.text, why)
                                   : check_aprs_comment(c.text, why);
        EXPECT_EQ(got, c.good) << w << " \"" << c.text << "\"";
        if (got && (w == "call" || w == "path")) EXPECT_EQ(up, c.upper) << c.text;
        if (!got) EXPECT_FALSE(why.empty()) << c.text;
    }
}

TEST(AprsFrame, AddressFieldControlAndProtocol) {
    std::string f = ax25_ui_frame("APZGPV", "N0CALL-7", "WIDE1-1,WIDE2-2", "!x");
    // Each character shifted left by one; the SSID byte 0b0RRSSSS0 with the C bit on the
    // destination and the end bit on the last address.
    const unsigned char want[] = {
        'A' << 1, 'P' << 1, 'Z' << 1, 'G' << 1, 'P' << 1, 'V' << 1, 0xE0,
        'N' << 1, '0' << 1, 'C' << 1, 'A' << 1, 'L' << 1, 'L' << 1, 0x60 | 7 << 1,
        'W' << 1, 'I' << 1, 'D' << 1, 'E' << 1, '1' << 1, ' ' << 1, 0x60 | 1 << 1,
        'W' << 1, 'I' << 1, 'D' << 1, 'E' << 1, '2' << 1, ' ' << 1, 0x60 | 2 << 1 | 1,
        0x03, 0xF0, '!', 'x'};
    EXPECT_EQ(f, std::string(reinterpret_cast<const char*>(want), sizeof want));
    // Without a path the source ends the address field.
    std::string bare = ax25_ui_frame("APZGPV", "A", "", "");
    ASSERT_EQ(bare.size(), 16u);
    EXPECT_EQ(static_cast<unsigned char>(bare[7]), 'A' << 1);
    EXPECT_EQ(static_cast<unsigned char>(bare[8]), ' ' << 1);
    EXPECT_EQ(static_cast<unsigned char>(bare[13]), 0x61);
}

TEST(AprsFrame, KissEscapesEveryCase) {
    struct Case {
        std::string data, framed;
    } cases[] = {
        {"", std::string("\xC0\x00\xC0", 3)},
        {"ab", std::string("\xC0\x00" "ab\xC0", 5)},
        {"\xC0", std::string("\xC0\x00\xDB\xDC\xC0", 5)},
        {"\xDB", std::string("\xC0\x00\xDB\xDD\xC0", 5)},
        {"\xDB\xDC", std::string("\xC0\x00\xDB\xDD\xDC\xC0", 6)},  // a TFEND after FESC stays
        {"\xC0\xDB\xC0", std::string("\xC0\x00\xDB\xDC\xDB\xDD\xDB\xDC\xC0", 9)},
        {"a\xDCz\xDD", std::string("\xC0\x00" "a\xDCz\xDD\xC0", 7)},  // TFEND and TFESC alone stay
    };
    for (const Case& c : cases) EXPECT_EQ(kiss_data_frame(c.data), c.framed);
}

TEST(SmartBeacon, RateBetweenTheSlowAndTheFast) {
    SmartBeaconSettings s;  // 60 mph / 180 s, 5 mph / 1800 s
    struct Case {
        float mph;
        int rate;
    } cases[] = {{0, 1800}, {4.9f, 1800}, {5, 2160}, {6, 1800}, {10, 1080}, {30, 360},
                 {59, 183}, {60, 180}, {60.1f, 180}, {100, 180},
                 // Just above the slow speed the rule beacons less often than standing: no cap.
                 {5.5f, 1964}, {5.01f, 2156}};
    for (const Case& c : cases) EXPECT_EQ(smart_beacon_rate_s(s, c.mph), c.rate) << c.mph;
    s.slow_rate_s = 30;  // a short slow rate caps nothing either
    EXPECT_EQ(smart_beacon_rate_s(s, 4), 30);
    EXPECT_EQ(smart_beacon_rate_s(s, 10), 1080);
    EXPECT_EQ(smart_beacon_rate_s(s, 100), 180);
}

TEST(SmartBeacon, CornersByTheTurnThatDependsOnTheSpeed) {
    SmartBeaconSettings s;  // 30 degrees + 255 / mph, after 15 s
    struct Case {
        float mph, course, last, elapsed;
        bool corner;
    } cases[] = {
        {51, 66, 30, 15, true},    // threshold 35: 36 turns
        {51, 65, 30, 15, false},   // 35 does not
        {51, 66, 30, 14, false},   // too soon
        {51, 354, 30, 20, true},   // across north: 36
        {51, 30, 354, 20, true},
        {51, 210, 30, 20, true},   // about turn
        {0.9f, 210, 30, 20, false},  // standing still
        {5.1f, 110, 30, 20, false},  // threshold 80
        {5.1f, 111, 30, 20, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(smart_beacon_corner(s, c.mph, c.course, c.last, c.elapsed), c.corner)
            << c.mph << " " << c.course << " " << c.last << " " << c.elapsed;
}

TEST(SmartBeacon, DireWolfsSettingsText) {
    SmartBeaconSettings s;
    std::string why;
    ASSERT_TRUE(parse_smart_beacon("50 1:30 3 20:00 0:10 20 200", s, why)) << why;
    EXPECT_EQ(s.fast_speed_mph, 50);
    EXPECT_EQ(s.fast_rate_s, 90);
    EXPECT_EQ(s.slow_speed_mph, 3);
    EXPECT_EQ(s.slow_rate_s, 1200);
    EXPECT_EQ(s.turn_time_s, 10);
    EXPECT_EQ(s.turn_angle_deg, 20);
    EXPECT_EQ(s.turn_slope, 200);
    ASSERT_TRUE(parse_smart_beacon("60,3,5,30,0:15,30,255", s, why)) << why;  // minutes, as Dire Wolf
    EXPECT_EQ(s.fast_rate_s, 180);
    EXPECT_EQ(s.slow_rate_s, 1800);
    for (const char* bad : {"", "60 3:00 5 30:00 0:15 30", "60 3:00 5 30:00 0:15 30 255 1", "x 3:00 5 30:00 0:15 30 255",
                            "60 3:0x 5 30:00 0:15 30 255", "60 0:00 5 30:00 0:15 30 255", "5 3:00 60 30:00 0:15 30 255",
                            "-60 3:00 5 30:00 0:15 30 255"})
        EXPECT_FALSE(parse_smart_beacon(bad, s, why)) << bad;
}

TEST(SmartBeacon, DecidesTheRelaysBeaconOnAKissLink) {
    Program p;
    p.aprs.kiss = p.aprs.smart_beacon = true;
    p.link.beacon_interval_s = 600;  // the slow rate
    p.rec.field[7] = "090";
    struct Case {
        const char* kmh;
        float elapsed;
        bool sent_before;
        float last_course;
        bool due;
    } cases[] = {
        {"  0", 599, true, 90, false},  // standing: the slow rate
        {"  0", 600, true, 90, true},
        {"161", 179, true, 90, false},  // 100 mph: the fast rate
        {"161", 180, true, 90, true},
        {" 80", 100, true, 30, true},   // 49.7 mph turning 60 degrees (threshold 35)
        {" 80", 100, false, 30, false}, // no beacon before: no course to turn from
        {" 80", 10, true, 30, false},   // before the turn time
    };
    for (const Case& c : cases) {
        p.rec.field[6] = c.kmh;
        p.link.beacon_elapsed_s = c.elapsed;
        p.aprs.sent_before = p.aprs.last_course_known = c.sent_before;
        p.aprs.last_course_deg = c.last_course;
        EXPECT_EQ(beacon_due(p), c.due) << c.kmh << " " << c.elapsed;
    }
    // Without SmartBeaconing, or on a command-mode link, the interval alone decides.
    p.rec.field[6] = "161";
    p.link.beacon_elapsed_s = 300;
    p.aprs.smart_beacon = false;
    EXPECT_FALSE(beacon_due(p));
    p.aprs.smart_beacon = true;
    p.aprs.kiss = false;
    EXPECT_FALSE(beacon_due(p));
}

TEST(SmartBeacon, TheSlowRateGivenIsKeptTheIntervalAnswerStandsInOnlyWithout) {
    struct Case {
        const char* settings;  // --smart-beacon=..., or nullptr for --smart-beacon alone
        int interval_answer;
        float elapsed;
        bool due;
    } cases[] = {
        {"60 1:00 5 5:00 0:15 30 255", 30, 30, false},  // the answer does not replace 5:00
        {"60 1:00 5 5:00 0:15 30 255", 30, 299, false},
        {"60 1:00 5 5:00 0:15 30 255", 30, 300, true},
        {"60 1:00 5 5:00 0:15 30 255", 900, 300, true},
        {nullptr, 600, 599, false},                     // without settings the answer is the slow rate
        {nullptr, 600, 600, true},
    };
    for (const Case& c : cases) {
        Program p;
        p.aprs.kiss = p.aprs.smart_beacon = true;
        std::string why;
        if (c.settings) ASSERT_TRUE(parse_smart_beacon(c.settings, p.aprs.smart, why)) << why;
        p.link.beacon_interval_s = static_cast<int16_t>(c.interval_answer);
        p.rec.field[6] = "  0";
        p.rec.field[7] = "090";
        p.link.beacon_elapsed_s = c.elapsed;
        EXPECT_EQ(beacon_due(p), c.due) << (c.settings ? c.settings : "-") << " " << c.elapsed;
    }
}

TEST(SmartBeacon, NoCornerAgainstAnUnknownCourse) {
    Program p;
    p.aprs.kiss = p.aprs.smart_beacon = true;
    p.link.beacon_interval_s = 1800;
    p.rec.field[6] = " 40";  // 24.9 mph: threshold 40 degrees
    p.link.beacon_elapsed_s = 20;
    struct Case {
        bool last_known;
        float last_course;
        const char* course;
        bool corner;
    } cases[] = {
        {true, 0, "090", true},     // a course of north that was known, and east now
        {false, 0, "090", false},   // the last beacon stood still before any moving fix
        {true, 0, "   ", false},    // no course now
        {false, 0, "   ", false},
    };
    for (const Case& c : cases) {
        p.aprs.sent_before = true;
        p.aprs.last_course_known = c.last_known;
        p.aprs.last_course_deg = c.last_course;
        p.rec.field[7] = c.course;
        EXPECT_EQ(beacon_due(p), c.corner) << c.last_known << " '" << c.course << "'";
    }
}

namespace {

// A TNC in memory: takes every byte at once and keeps it.
class MemoryTnc : public Port {
public:
    explicit MemoryTnc(std::string& to) : Port(PortData::kiss, "memory"), taken(to) {}
    bool read_now(std::string&, size_t, std::string&) override { return true; }
    long write_now(const char* bytes, size_t n, std::string&) override {
        taken.append(bytes, n);
        return static_cast<long>(n);
    }

private:
    std::string& taken;
};

// The beacon relay on a KISS link that is up, record by record.
struct KissRelay : ::testing::Test {
    Program p;
    std::string taken;

    void SetUp() override {
        p.aprs.kiss = true;
        p.aprs.callsign = "N0CALL-7";
        p.aprs.link.port = std::make_unique<MemoryTnc>(taken);
        p.aprs.link.up = true;
        p.link.beacon_interval_s = 10;
    }
    // A record at hh:mm:ss with the speed (km/h) and course fields given; the beacons sent.
    int relay(const char* hhmmss, const char* kmh, const char* course) {
        p.rec.field[2] = std::string("9501033") + hhmmss;
        p.rec.field[3] = "N3539291";
        p.rec.field[4] = "E13944288";
        p.rec.field[5] = "  123";
        p.rec.field[6] = kmh;
        p.rec.field[7] = course;
        p.rec.field[10] = "4";
        size_t before = taken.size();
        relay_record(p);
        int frames = 0;
        for (size_t i = before; i < taken.size(); ++i) frames += taken[i] == '\xC0';
        return frames / 2;
    }
};

}  // namespace

TEST_F(KissRelay, OneBeaconPerFixARepeatedEpochOrSecondSendsNothingMore) {
    struct Step {
        const char* hhmmss;
        int beacons;
    } steps[] = {
        {"120000", 1},
        {"120000", 0},  // gpsd gave the cycle again
        {"120000", 0},  // a third epoch in the same second
        {"120005", 0},
        {"120010", 1},  // the interval
        {"120010", 0},
        {"000001", 1},  // a day that has rolled over still counts as a full interval
    };
    for (const Step& s : steps) EXPECT_EQ(relay(s.hhmmss, " 12", "090"), s.beacons) << s.hhmmss;
}

TEST_F(KissRelay, PullingAwayIsNoCornerFromTheCourseNotYetKnown) {
    p.aprs.smart_beacon = true;
    p.link.beacon_interval_s = 1800;
    struct Step {
        const char* hhmmss;
        const char* kmh;
        const char* course;
        int beacons;
    } steps[] = {
        {"120000", "  0", "   ", 1},  // standing, never moved: no course
        {"120020", " 20", "090", 0},  // setting off eastwards: no turn from anything
        {"120040", " 20", "180", 1},  // a turn from east, the first course known, is a corner
        {"120050", " 20", "180", 0},
    };
    for (const Step& s : steps) EXPECT_EQ(relay(s.hhmmss, s.kmh, s.course), s.beacons) << s.hhmmss;
}

TEST(SmartBeacon, TheThresholdsTakeTheSpeedAsTheFixGaveIt) {
    // 5 mph is 8.05 km/h: the record's whole km/h would call 8.3 km/h (5.16 mph) standing.
    struct Case {
        double fix_kmh;
        bool from_fix;    // the record read is the one built from the fix
        float elapsed;
        bool due;
    } cases[] = {
        {8.3, true, 1800, false},    // 5.16 mph: every 2,094 s
        {8.3, true, 2094, true},
        {8.3, false, 1800, true},    // a record from elsewhere: its field, 8 km/h, standing
        {7.9, true, 1800, true},     // 4.91 mph stands
        {96.6, true, 180, true},     // 60.02 mph: the fast rate; the field's 97 km/h agrees
    };
    for (const Case& c : cases) {
        Program p;
        p.aprs.kiss = p.aprs.smart_beacon = true;
        p.link.beacon_interval_s = 1800;
        FixReport f;
        f.has_time = true;
        f.hour = 12;
        f.has_date = true;
        f.year = 2024, f.month = 1, f.day = 7;
        f.has_position = f.valid = true;
        f.lat_deg = 35.6, f.lon_deg = 139.7;
        f.has_speed = true;
        f.speed_kmh = c.fix_kmh;
        f.has_course = true;
        f.course_deg = 90;
        p.rec.record_line = build_record(p.nmea, f, {});
        cut_fields(p.rec);
        if (!c.from_fix) p.nmea.built = SourceFixes{};
        p.link.beacon_elapsed_s = c.elapsed;
        EXPECT_EQ(beacon_due(p), c.due) << c.fix_kmh << " " << c.from_fix << " " << c.elapsed;
    }
}
