// The NMEA converter on its own: sentences in, record lines out.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <functional>

#include "receiver/nmea_in.h"
#include "receiver/sky_line.h"

namespace gv {
namespace {

// "$" body "*" checksum.
std::string nmea(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// Feeds the sentences; the records that came out, each with the index of the sentence after
// which it came.
struct Fed {
    std::vector<std::string> records;
    std::vector<size_t> after;
};
Fed feed(NmeaState& s, const std::vector<std::string>& sentences) {
    Fed out;
    for (size_t k = 0; k < sentences.size(); ++k) {
        std::string record;
        if (nmea_take_line(s, sentences[k], record)) {
            out.records.push_back(record);
            out.after.push_back(k);
        }
    }
    return out;
}

// A u-blox style cycle at 1 Hz: RMC, GGA, GSA, three GSV parts.
std::vector<std::string> cycle(const std::string& time, const std::string& knots, const std::string& course,
                               const std::string& status = "A", const std::string& quality = "1") {
    return {
        nmea("GPRMC," + time + "," + status + ",5321.6802,N,00630.3372,W," + knots + "," + course + ",280511,,,A"),
        nmea("GPGGA," + time + ",5321.6802,N,00630.3372,W," + quality + ",08,1.03,61.7,M,55.2,M,,"),
        nmea("GPGSA,A,3,10,07,05,02,29,04,08,13,,,,,1.72,1.03,1.38"),
        nmea("GPGSV,3,1,11,10,63,137,17,07,61,098,15,05,59,290,20,08,54,157,30"),
        nmea("GPGSV,3,2,11,02,39,223,16,13,28,070,17,26,23,252,,04,14,186,15"),
        nmea("GPGSV,3,3,11,29,09,301,24,16,09,020,,36,,,"),
    };
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Field by field, as checked by hand: 2011-05-28 was a Saturday ("6"); 53 deg 21.6802 min is
// 53:21:40.8, 6 deg 30.3372 min W is 6:30:20.2; 61.7 m; 12.5 knots are 23 km/h; PDOP 1.72 is
// class "B" of a three-dimensional fix ("4"); the eight satellites in use by their signals.
const std::string first_record = std::string("SONY80") + "1105286092750" + "N5321408" + "W00630202" + "   62" +
                                 " 23" + "231" + "0000000000000" + "B4A" + "HFQFO" + "eBfFL" + "EGgFJ" + "JGOFI" +
                                 "MDHFI" + "BEnFH" + "DBqFH" + "GGKFH" + "00000";
// After column 108 every satellite: the eight of the channels in their order, then GPS 16 and
// 26 without a signal and SBAS 123 (NMEA's 36) that the GSV names without a place.
const std::string first_sky = std::string("|GNSS") + " G008+5415730U G029+0930124U G005+5929020U G010+6313717U" +
                              " G013+2807017U G002+3922316U G004+1418615U G007+6109815U G016+09020---" +
                              " G026+23252--- S123---------";

TEST(NmeaChecksum, OnlyAWholeMatchingChecksumPasses) {
    std::string good = nmea("GPGGA,123519,4807.038,N,01131.324,E,1,08,0.9,545.4,M,46.9,M,,");
    std::string lower = good;
    for (size_t k = lower.size() - 2; k < lower.size(); ++k) lower[k] = static_cast<char>(std::tolower(lower[k]));
    struct Case {
        std::string line;
        bool ok;
    } cases[] = {
        {good, true},
        {lower, true},
        {good + "\r\n", true},
        {good.substr(0, good.size() - 3), false},                 // no checksum
        {good.substr(0, good.size() - 1), false},                 // one digit
        {good.substr(0, good.size() - 2) + "00", false},          // wrong
        {good.substr(0, 10) + "9" + good.substr(11), false},      // a changed byte
        {good + "x", false},                                      // something after it
        {"GPGGA" + good.substr(1), false},                        // no "$"
        {"$" + good, true},                                       // "$$": at the second
        {"\x02junk" + good, true},                               // noise before the "$"
        {"$x!" + good.substr(1), true},                           // a "!" after a "$": at the "!"
        {good.substr(0, 20) + "$" + good.substr(20), false},      // a "$" in the body starts it there
    };
    for (const Case& c : cases) EXPECT_EQ(nmea_checksum_ok(c.line), c.ok) << c.line;
}

TEST(NmeaLetters, SatellitePositionsLevelsAndDopClasses) {
    auto gps = [](int n) { return satellite_letter(SkySatellite{gnss_gps, n}); };
    EXPECT_EQ(gps(1), 'A');
    EXPECT_EQ(gps(24), 'X');
    EXPECT_EQ(gps(25), 'a');
    EXPECT_EQ(gps(32), 'h');
    // What the letters cannot hold is satellite 0, never another GPS satellite's number.
    EXPECT_EQ(gps(33), '@');
    EXPECT_EQ(gps(0), '@');
    EXPECT_EQ(satellite_letter(SkySatellite{gnss_glonass, 5}), '@');
    EXPECT_EQ(satellite_letter(SkySatellite{gnss_galileo, 12}), '@');

    struct Pair {
        int in;
        char out;
    };
    for (Pair c : {Pair{0, 'A'}, {4, 'A'}, {5, 'B'}, {90, 'J'}, {44, 'E'}, {45, 'F'}, {-10, 'b'}, {-90, 'j'}})
        EXPECT_EQ(elevation_letter(c.in), c.out) << c.in;
    for (Pair c : {Pair{0, 'A'}, {180, 'S'}, {184, 'S'}, {185, 'q'}, {190, 'q'}, {350, 'a'}, {354, 'a'}, {355, 'A'},
                   {359, 'A'}, {270, 'i'}})
        EXPECT_EQ(azimuth_letter(c.in), c.out) << c.in;
    for (Pair c : {Pair{-1, '@'}, {0, '@'}, {1, 'A'}, {2, 'A'}, {3, 'B'}, {30, 'O'}, {50, 'Y'}, {51, 'Z'}, {52, 'Z'},
                   {99, 'Z'}})
        EXPECT_EQ(level_letter(c.in), c.out) << c.in;

    struct Dop {
        double in;
        char out;
    };
    for (Dop c : {Dop{0.0, 'A'}, {0.8, 'A'}, {1.49, 'A'}, {1.5, 'B'}, {9.9, 'J'}, {10.49, 'J'}, {10.5, 'K'},
                  {12.49, 'K'}, {12.5, 'L'}, {15.4, 'L'}, {15.5, 'M'}, {20.4, 'M'}, {30.4, 'N'}, {50.4, 'O'},
                  {99.4, 'P'}, {99.5, 'Q'}, {500, 'Q'}, {-1, 'Q'}})
        EXPECT_EQ(dop_letter(c.in), c.out) << c.in;
}

TEST(NmeaEpochs, AnEpochBecomesOneRecordFieldByField) {
    NmeaState s;
    Fed f = feed(s, joined({cycle("092750.00", "12.5", "231.4"), cycle("092751.00", "12.5", "231.4")}));
    ASSERT_GE(f.records.size(), 1u);
    EXPECT_EQ(f.records[0], first_record + first_sky);
}

TEST(NmeaEpochs, TheCycleEndIsLearnedAndTheRecordGoesOutRightAfterIt) {
    NmeaState s;
    Fed f = feed(s, joined({cycle("092750.00", "12.5", "231.4"), cycle("092751.00", "12.5", "231.4"),
                            cycle("092752.00", "12.5", "231.4")}));
    ASSERT_EQ(f.records.size(), 3u);
    // The first epoch goes out when the time changes (the second RMC, sentence 6); from then
    // on each goes out with its own last GSV part (sentences 11 and 17).
    EXPECT_EQ(f.after, (std::vector<size_t>{6, 11, 17}));
    EXPECT_EQ(f.records[1].substr(13, 6), "092751");
    std::string last;
    EXPECT_FALSE(nmea_flush(s, last)) << "the last epoch has gone out already";
}

TEST(NmeaEpochs, TenFixesASecondAndAReceiverWithoutAClock) {
    NmeaState s;
    std::vector<std::string> fast;
    for (const char* t : {"120000.00", "120000.10", "120000.20", "120000.30"}) {
        fast.push_back(nmea(std::string("GPRMC,") + t + ",A,4807.038,N,01131.000,E,000.0,084.4,230394,003.1,W"));
        fast.push_back(nmea(std::string("GPGGA,") + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    }
    Fed f = feed(s, fast);
    EXPECT_EQ(f.after, (std::vector<size_t>{2, 3, 5, 7})) << "learned after the first tenth: GGA ends the cycle";
    EXPECT_EQ(f.records[3].substr(13, 6), "120000");

    // No time at all yet (a receiver still looking for satellites): each RMC starts a new epoch.
    NmeaState cold;
    std::vector<std::string> lines;
    for (int k = 0; k < 3; ++k) {
        lines.push_back(nmea("GPRMC,,V,,,,,,,,,,N"));
        lines.push_back(nmea("GPGSV,1,1,02,05,,,,12,40,090,"));
    }
    Fed c = feed(cold, lines);
    ASSERT_EQ(c.after, (std::vector<size_t>{2, 3, 5}));
    EXPECT_EQ(c.records[0].substr(6, 13), "000000/000000");
    EXPECT_EQ(c.records[0].substr(19, 17), "n0000000e00000000");
    EXPECT_EQ(c.records[0].substr(60, 3), "Q0A");
    // In view, no signal: state "A", no level bar; satellite 5 has no position yet.
    EXPECT_EQ(c.records[0].substr(63, 10), "EAAA@LEJA@");
}

TEST(NmeaEpochs, ValidityCourseWhileStandingAndDroppedSentences) {
    NmeaState s;
    std::vector<std::string> lines = joined({cycle("092750.00", "12.5", "231.4"), cycle("092751.00", "0.4", "12.0"),
                                             cycle("092752.00", "0.4", "", "V", "0")});
    // A damaged copy of the next RMC, then the good one: the damaged one changes nothing.
    std::string bad = nmea("GPRMC,092753.00,A,1111.1111,S,02222.2222,E,99.0,99.0,010199,,,A");
    bad[10] = '9';
    lines.push_back(bad);
    lines.push_back(cycle("092753.00", "12.5", "100.0")[0]);
    Fed f = feed(s, lines);
    ASSERT_EQ(f.records.size(), 3u);
    EXPECT_EQ(s.bad_checksums, 1);
    // Standing (0.4 knots): the course of the moving fix stays; the speed is 1 km/h.
    EXPECT_EQ(f.records[1].substr(41, 6), "  1231");
    // No fix (RMC V, GGA quality 0): lower-case letters, "0" satellites, the course still kept.
    EXPECT_EQ(f.records[2].substr(19, 1), "n");
    EXPECT_EQ(f.records[2].substr(27, 1), "w");
    EXPECT_EQ(f.records[2].substr(44, 3), "231");
    EXPECT_EQ(f.records[2].substr(61, 1), "0");
    std::string last;
    ASSERT_TRUE(nmea_flush(s, last));
    EXPECT_EQ(last.substr(6, 13), "1105286092753") << "the damaged RMC's date and time are not used";
    EXPECT_EQ(last.substr(19, 17), "N5321408W00630202");
}

TEST(NmeaEpochs, ManySystemsUsedFirstAndOthersAsSatelliteZero) {
    // A multi-GNSS receiver: GN sentences, a GSA per system, GSV per talker, VTG for speed, a
    // two-dimensional fix with its HDOP class, and a date from ZDA only.
    std::vector<std::string> lines = {
        nmea("GNGGA,163433.00,4629.60710,N,00640.91834,E,1,12,2.63,375.2,M,47.2,M,,"),
        nmea("GNVTG,237.70,T,,M,7.105,N,13.159,K,A"),
        nmea("GNGSA,A,2,16,18,,,,,,,,,,,3.20,2.63,1.03,1"),
        nmea("GNGSA,A,2,68,,,,,,,,,,,,3.20,2.63,1.03,2"),
        nmea("GPGSV,1,1,03,16,59,302,39,18,30,138,33,05,01,025,"),
        nmea("GLGSV,1,1,02,68,13,021,37,69,28,073,45"),
        nmea("GNZDA,163433.00,19,06,2015,00,00"),
    };
    NmeaState s;
    Fed f = feed(s, lines);
    std::string r;
    ASSERT_TRUE(nmea_flush(s, r));
    EXPECT_TRUE(f.records.empty());
    EXPECT_EQ(r.substr(6, 13), "1506195163433");  // 2015-06-19, a Friday
    EXPECT_EQ(r.substr(36, 11), "  375 13238");
    EXPECT_EQ(r.substr(60, 3), "C3A");  // HDOP 2.63 of a two-dimensional fix
    // In use: 16, GLONASS 68 (shown as 0) and 18, by signal; then GLONASS 69, then 5.
    EXPECT_EQ(r.substr(63, 25), "PGfFT@BCFSRDOFQ@DHBWEADA@");
    EXPECT_EQ(r.substr(88, 15), "@AAA@@AAA@@AAA@");
}

TEST(NmeaEpochs, NoiseShortAndLongSentencesAreHarmless) {
    NmeaState s;
    std::vector<std::string> lines = {
        "", "$", "$*00", "garbage", nmea(""), nmea("GP"), nmea("GPRMC"), nmea("GPGGA,1"),
        nmea("GPGSV,9,9,99"), nmea("GPGSV,1,1,01,07,99,999,999"), nmea("PUBX,00,1,2,3"),
        nmea("GPRMC,250000,A,9100.0,N,18100.0,E,-5,abc,321399,,,A"),
        nmea("GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,," + std::string(500, ',')),
        nmea("GPGGA,120001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
    };
    Fed f = feed(s, lines);
    // The noise makes one epoch of its own (a second RMC ends it), with nothing of a fix.
    ASSERT_EQ(f.records.size(), 2u);
    std::vector<SkySatellite> sky;
    for (const std::string& r : f.records) EXPECT_TRUE(line_without_sky(r).size() == 108u && read_sky(r, sky)) << r;
    EXPECT_EQ(f.records[0].substr(19, 17), "n0000000e00000000");
    EXPECT_EQ(f.records[1].substr(13, 6), "120000");
    EXPECT_EQ(f.records[1].substr(19, 17), "N4807023E01131000");
}

TEST(NmeaEpochs, TheDateGoesOnPastMidnightWithoutADateSentence) {
    NmeaState s;
    Fed f = feed(s, {nmea("GPRMC,235959.00,A,4807.038,N,01131.000,E,0.0,0.0,311223,,,A"),
                     nmea("GPGGA,000000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
                     nmea("GPGGA,000001.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")});
    ASSERT_EQ(f.records.size(), 2u);
    EXPECT_EQ(f.records[0].substr(6, 13), "2312310235959");  // Sunday 31 December 2023
    EXPECT_EQ(f.records[1].substr(6, 13), "2401011000000");  // Monday 1 January 2024
}

// The channel group ("letter elevation azimuth state level") of GPS satellite n in a record, or "".
std::string channel_of(const std::string& record, int n) {
    char letter = satellite_letter(SkySatellite{gnss_gps, n});
    for (size_t at = 63; at < 103; at += 5)
        if (record[at] == letter) return record.substr(at, 5);
    return "";
}

TEST(NmeaSky, ASetWithAPartMissingLeavesTheLastWholeSet) {
    // A receiver of one talker: its whole set is the sky; a later set that loses its last part
    // (its first part comes again) is not used, and the epochs show the last whole one, until
    // a whole set comes again.
    auto epoch = [](const std::string& time, std::vector<std::string> gsv) {
        std::vector<std::string> lines = {nmea("GPRMC," + time + ",A,4807.038,N,01131.000,E,0.0,0.0,230394,,,A"),
                                          nmea("GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")};
        for (const std::string& part : gsv) lines.push_back(nmea(part));
        lines.push_back(nmea("GPGSA,A,3,,,,,,,,,,,,,1.5,0.9,1.2"));  // the cycle's last
        return lines;
    };
    const std::string a1 = "GPGSV,2,1,05,02,45,090,41,05,30,200,35,12,60,300,44,14,10,010,30";
    const std::string a2 = "GPGSV,2,2,05,17,20,120,33";
    const std::string b1 = "GPGSV,2,1,05,03,45,090,41,07,30,200,35,12,60,300,44,14,10,010,30";
    const std::string b2 = "GPGSV,2,2,05,19,20,120,33";
    NmeaState s;
    std::vector<std::string> lines;
    for (const auto& e : {epoch("120000.00", {a1, a2}), epoch("120001.00", {b1}), epoch("120002.00", {b1}),
                          epoch("120003.00", {b1, b2}), epoch("120004.00", {})})
        lines.insert(lines.end(), e.begin(), e.end());
    const Fed f = feed(s, lines);
    ASSERT_EQ(f.records.size(), 5u);
    auto sky_of = [](const std::string& r) { return r.substr(record_columns_full); };
    const std::string whole_a = sky_of(f.records[0]);
    EXPECT_NE(channel_of(f.records[0], 2), "");
    EXPECT_NE(channel_of(f.records[0], 17), "");
    for (size_t k : {1u, 2u}) {
        EXPECT_EQ(sky_of(f.records[k]), whole_a) << k;
        EXPECT_EQ(channel_of(f.records[k], 3), "") << k;
    }
    for (size_t k : {3u, 4u}) {
        EXPECT_NE(channel_of(f.records[k], 3), "") << k;
        EXPECT_NE(channel_of(f.records[k], 19), "") << k;
        EXPECT_EQ(channel_of(f.records[k], 2), "") << k;
    }
}

TEST(NmeaSky, AGsvSetIsOneSetWhicheverOfItsPartsNameTheSignal) {
    // Three parts; the signal's number on every part, on the last alone (the Quectel LC79D's
    // own last part, verbatim), on the first alone, or two signals in one set.
    const std::string p1 = "GPGSV,3,1,10,02,45,090,41,05,30,200,35,12,60,300,44,14,10,010,30";
    const std::string p2 = "GPGSV,3,2,10,17,20,120,33,19,80,045,47,24,05,250,25,25,15,330,28";
    const std::string p3 = "GPGSV,3,3,10,06,,,40,09,,,27,30,,,39";
    struct Case {
        const char* what;
        std::vector<std::string> parts;
        std::string sat2;  // how satellite 2 is shown
    } cases[] = {
        {"on every part", {p1 + ",1", p2 + ",1", p3 + ",1"}, "BFJFU"},
        {"on the last part alone", {p1, p2, p3 + ",8"}, "BFJFU"},
        {"on the first part alone", {p1 + ",1", p2, p3}, "BFJFU"},
        {"none", {p1, p2, p3}, "BFJFU"},
        // Not one set: satellite 2 is in use, with no place in the sky yet.
        {"two signals", {p1 + ",1", p2 + ",8", p3}, "BAAF@"},
    };
    for (const Case& c : cases) {
        NmeaState s;
        std::vector<std::string> lines = {nmea("GPRMC,120000.00,A,4807.038,N,01131.000,E,0.0,0.0,230394,,,A"),
                                          nmea("GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
                                          nmea("GPGSA,A,3,02,06,,,,,,,,,,,1.5,0.9,1.2")};
        for (const std::string& part : c.parts) lines.push_back(nmea(part));
        feed(s, lines);
        std::string r;
        ASSERT_TRUE(nmea_flush(s, r)) << c.what;
        EXPECT_EQ(channel_of(r, 2), c.sat2) << c.what << ": " << r;
        // Satellite 6 of the last part has no position, and no satellite is made of the signal.
        EXPECT_EQ(channel_of(r, 6), c.sat2 == "BAAF@" ? "FAAF@" : "FAAFT") << c.what << ": " << r;
        EXPECT_EQ(channel_of(r, 8), "") << c.what << ": " << r;
    }
}

TEST(NmeaDop, GsaWithAnyNumberOfSlotsAndASystemNumber) {
    // HDOP 7.0 of GGA, and PDOP 9.2 of GSA for the three-dimensional fix: class "I".
    auto slots = [](int n, const std::string& filled) {
        std::string out = filled;
        for (int k = 2; k < n; ++k) out += ",";
        return out;
    };
    struct Case {
        std::string gsa;
        std::string dop;  // fields 9 and 10
        bool sat17_used;
    } cases[] = {
        {"GPGSA,A,3," + slots(12, "02,17") + ",9.2,6.5,6.5", "I4", true},
        {"GNGSA,A,3," + slots(12, "02,17") + ",9.2,6.5,6.5,1", "I4", true},
        {"GNGSA,A,3," + slots(24, "02,17") + ",9.2,6.5,6.5", "I4", true},
        {"GNGSA,A,3," + slots(24, "02,17") + ",9.2,6.5,6.5,1", "I4", true},
        {"GNGSA,A,3," + slots(16, "02,17") + ",9.2,6.5,6.5,1", "I4", true},
        // Satellite 17 in the twentieth slot.
        {"GNGSA,A,3,02" + std::string(18, ',') + ",17,,,,,9.2,6.5,6.5,1", "I4", true},
        // The system number says the slots are GLONASS: satellite 17 is no GPS satellite.
        {"GNGSA,A,3," + slots(24, "02,17") + ",9.2,6.5,6.5,2", "I4", false},
    };
    for (const Case& c : cases) {
        NmeaState s;
        feed(s, {nmea("GNRMC,120000.00,A,4807.038,N,01131.000,E,0.0,0.0,230394,,,A"),
                 nmea("GNGGA,120000.00,4807.038,N,01131.000,E,1,08,7.0,545.4,M,46.9,M,,"), nmea(c.gsa),
                 nmea("GPGSV,1,1,02,02,45,090,41,17,20,120,33")});
        std::string r;
        ASSERT_TRUE(nmea_flush(s, r)) << c.gsa;
        EXPECT_EQ(r.substr(60, 2), c.dop) << c.gsa;
        EXPECT_EQ(channel_of(r, 17), c.sat17_used ? "QCMFQ" : "QCMBQ") << c.gsa << ": " << r;
    }
}

TEST(NmeaSentenceStart, NoiseAndASecondDollarBeforeTheSentenceAreSkipped) {
    const std::string rmc = nmea("GPRMC,120000.00,A,4807.038,N,01131.000,E,0.0,0.0,230394,,,A");
    const std::string gga = nmea("GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    // Each prefix before the sentence's own "$": none, a second "$" (ST Teseo), noise.
    for (const std::string before : {"", "$", "$$", "\x80\xff", "garbage", "!", "$GP"}) {
        NmeaState s;
        EXPECT_TRUE(nmea_checksum_ok(before + rmc)) << before;
        feed(s, {before + rmc, before + gga});
        std::string r;
        ASSERT_TRUE(nmea_flush(s, r)) << before;
        EXPECT_EQ(r.substr(6, 30), "9403233120000N4807023E01131000") << before;
        EXPECT_EQ(s.bad_checksums, 0) << before;
    }
    // Without a "$" of its own the sentence is not there; the checksum is over it alone.
    NmeaState s;
    feed(s, {"GP" + rmc.substr(1), "$GP," + gga.substr(1)});
    EXPECT_EQ(s.bad_checksums, 2);
    EXPECT_EQ(s.sentences, 0);
    EXPECT_TRUE(is_nmea_line("$$GPGGA"));
    EXPECT_TRUE(is_nmea_line("xx$GPGGA"));
    EXPECT_FALSE(is_nmea_line("SONY80"));
}

TEST(NmeaFields, ANegativeValueAfterAnEmptyFieldAtEveryPlaceInTheSentence) {
    // The HDOP written to more and more decimals moves the empty field and the negative height
    // after it through every place; a "-" next to a comma is not a comma.
    for (int decimals = 1; decimals <= 9; ++decimals) {
        const std::string hdop = "0." + std::string(static_cast<size_t>(decimals), '9');
        NmeaState s;
        feed(s, {nmea("GPRMC,120000.00,A,4807.038,N,01131.000,E,0.0,0.0,230394,,,A"),
                 nmea("GPGGA,120000.00,4807.038,N,01131.000,E,1,," + hdop + ",-5.4,M,46.9,M,,")});
        std::string r;
        ASSERT_TRUE(nmea_flush(s, r)) << hdop;
        EXPECT_EQ(r.substr(36, 5), "   -5") << hdop;
        EXPECT_EQ(r.substr(6, 30), "9403233120000N4807023E01131000") << hdop;
    }
}

TEST(NmeaEpochs, AZdaOrGllOffTheFixJoinsTheEpochItComesIn) {
    // Three cycles of RMC and GGA at 23:59:58 to 00:00:00, with a ZDA or GLL at another time
    // between, after or before them. Each cycle is one record, a full fix at its own time, on
    // its own date.
    const char* times[] = {"235958.00", "235959.00", "000000.00"};
    const char* dates[] = {"311223", "311223", "010124"};
    const char* zda_dates[] = {"31,12,2023", "01,01,2024", "01,01,2024"};
    auto rmc = [&](int k, bool dated) {
        return nmea(std::string("GPRMC,") + times[k] + ",A,4807.038,N,01131.000,E,0.0,0.0," + (dated ? dates[k] : "") + ",,,A");
    };
    auto gga = [&](int k) { return nmea(std::string("GPGGA,") + times[k] + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"); };
    // Two seconds ahead: 23:59:58 comes with 00:00:00 of the next day.
    const char* ahead2[] = {"000000.00", "000001.00", "000002.00"};
    const char* ahead1[] = {"235959.00", "000000.00", "000001.00"};
    auto zda = [&](int k) { return nmea(std::string("GPZDA,") + ahead2[k] + "," + (k == 0 ? "01,01,2024" : "01,01,2024") + ",00,00"); };
    auto gll = [&](int k) { return nmea(std::string("GPGLL,4807.038,N,01131.000,E,") + ahead1[k] + ",A,A"); };
    (void)zda_dates;
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(int)> cycle;
    } cases[] = {
        {"ZDA 2 s ahead, after the fix", [&](int k) { return std::vector<std::string>{rmc(k, false), gga(k), zda(k)}; }},
        {"ZDA 2 s ahead, first", [&](int k) { return std::vector<std::string>{zda(k), rmc(k, false), gga(k)}; }},
        {"GLL 1 s ahead, between", [&](int k) { return std::vector<std::string>{rmc(k, true), gll(k), gga(k)}; }},
        {"GLL 1 s ahead, after", [&](int k) { return std::vector<std::string>{rmc(k, true), gga(k), gll(k)}; }},
    };
    for (const Case& c : cases) {
        NmeaState s;
        std::vector<std::string> lines;
        for (int k = 0; k < 3; ++k)
            for (const std::string& l : c.cycle(k)) lines.push_back(l);
        Fed f = feed(s, lines);
        std::string last;
        if (nmea_flush(s, last)) f.records.push_back(last);
        ASSERT_EQ(f.records.size(), 3u) << c.what << "\n" << testing::PrintToString(f.records);
        const char* shown[] = {"2312310235958", "2312310235959", "2401011000000"};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(f.records[k].substr(6, 13), shown[k]) << c.what << " " << k;
            EXPECT_EQ(f.records[k].substr(19, 17), "N4807023E01131000") << c.what << " " << k;
            EXPECT_EQ(f.records[k].substr(61, 1), "4") << c.what << " " << k;
        }
    }
}

TEST(NmeaEpochs, AZdaFirstInItsCycleAtTheFixsTimeStillLeadsIt) {
    // ZDA, RMC, GGA at one time each cycle: the ZDA of the next cycle is no ZDA off the fix.
    NmeaState s;
    std::vector<std::string> lines;
    for (const char* t : {"120000.00", "120001.00", "120002.00", "120003.00"}) {
        lines.push_back(nmea(std::string("GPZDA,") + t + ",23,03,1994,00,00"));
        lines.push_back(nmea(std::string("GPRMC,") + t + ",A,4807.038,N,01131.000,E,0.0,0.0,,,,A"));
        lines.push_back(nmea(std::string("GPGGA,") + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    }
    Fed f = feed(s, lines);
    // Once the ZDA is known to lead, the GGA is learned as the cycle's end: from the third
    // cycle on, each record goes out right after it.
    ASSERT_EQ(f.records.size(), 4u);
    EXPECT_EQ(f.after[2], 8u);
    EXPECT_EQ(f.after[3], 11u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(f.records[k].substr(13, 6), "12000" + std::to_string(k)) << k;
    EXPECT_EQ(f.records[3].substr(6, 13), "9403233120003");
}

TEST(NmeaEpochs, ACycleWithoutATimeIsAtTheTimeTheReceiverGaveLast) {
    // Before its first fix a receiver may time only its ZDA, once a second, and send two
    // cycles to each (a Hemisphere: HDT, GGA and VTG without a time). Each record of such a
    // cycle is at the time the receiver gave last, as gpsd reads it, never at midnight.
    const std::string gga = nmea("GPGGA,,,,,,0,,,,M,,M,,"), vtg = nmea("GPVTG,,T,,M,,N,,K,N"),
                      rmc = nmea("GPRMC,,V,,,,,,,,,,N");
    auto zda = [](const char* t) { return nmea(std::string("GPZDA,") + t + ",07,09,2018,00,00"); };
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> shown;  // each record's date, weekday and time
    } cases[] = {
        {"ZDA after every second cycle",
         {gga, vtg, zda("193913.00"), gga, vtg, gga, vtg, zda("193914.00"), gga, vtg, gga, vtg},
         {"1809075193913", "1809075193913", "1809075193913", "1809075193914", "1809075193914"}},
        {"ZDA first",
         {zda("193913.00"), gga, vtg, gga, vtg, zda("193914.00"), gga, vtg, gga, vtg},
         {"1809075193913", "1809075193913", "1809075193914", "1809075193914"}},
        {"no time given yet", {rmc, rmc, rmc}, {"000000/000000", "000000/000000", "000000/000000"}},
    };
    for (const Case& c : cases) {
        NmeaState s;
        Fed f = feed(s, c.lines);
        std::string last;
        if (nmea_flush(s, last)) f.records.push_back(last);
        std::vector<std::string> shown;
        for (const std::string& r : f.records) shown.push_back(r.substr(6, 13));
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

TEST(NmeaGns, GnsGivesThePositionHeightHdopAndTheFixOfAnySystem) {
    struct Case {
        const char* mode;
        std::string fix;  // latitude letter, DOP class and fix dimension
    } cases[] = {
        {"AN", "NC4"}, {"NA", "NC4"}, {"DDN", "NC4"}, {"NNNN", "nC0"}, {"N", "nC0"}, {"R", "NC4"}, {"E", "NC4"},
    };
    for (const Case& c : cases) {
        NmeaState s;
        feed(s, {nmea(std::string("GNGNS,120000.00,4807.038,N,01131.000,E,") + c.mode + ",11,2.6,545.4,46.9,,,V"),
                 nmea("GNRMC,120000.00,,4807.038,N,01131.000,E,0.0,0.0,230394,,,A")});
        std::string r;
        ASSERT_TRUE(nmea_flush(s, r)) << c.mode;
        EXPECT_EQ(r.substr(19, 1) + r.substr(60, 2), c.fix) << c.mode;
        EXPECT_EQ(r.substr(28, 13), "01131000  545") << c.mode;
    }
}

// A Furuno GT-88's capture with its GGA taken out, as a receiver that gives its height and DOP
// by GNS alone: each epoch against gpsd's own reading of the whole capture (its .chk), for the
// time, position, height and DOP class.
TEST(NmeaGns, ACaptureWithoutGgaAgreesWithGpsd) {
    const std::string dir = std::string(GPSVIEW_SOURCE_DIR) + "/tests/receiver/";
    std::ifstream capture(dir + "furuno-gt88.nmea"), chk(dir + "furuno-gt88.nmea.chk");
    ASSERT_TRUE(capture && chk);
    NmeaState s;
    std::vector<std::string> records;
    std::string line, record;
    while (std::getline(capture, line))
        if (line.rfind("$GNGGA", 0) != 0 && nmea_take_line(s, line, record)) records.push_back(record);
    if (nmea_flush(s, record)) records.push_back(record);
    // gpsd's three-dimensional fixes, by time of day: "hhmmss" to latitude, longitude, height.
    std::map<std::string, std::array<double, 3>> fixes;
    auto number = [](const std::string& l, const std::string& key) {
        size_t at = l.find("\"" + key + "\":");
        return at == std::string::npos ? std::nan("") : std::stod(l.substr(at + key.size() + 3));
    };
    while (std::getline(chk, line)) {
        size_t at = line.find("\"time\":\"");
        if (line.rfind("{\"class\":\"TPV\"", 0) != 0 || line.find("\"mode\":3") == std::string::npos || at == std::string::npos)
            continue;
        std::string t = line.substr(at + 19, 2) + line.substr(at + 22, 2) + line.substr(at + 25, 2);
        fixes[t] = {number(line, "lat"), number(line, "lon"), number(line, "altMSL")};
    }
    auto angle = [](double deg, int digits) {
        long long tenths = std::llround(std::fabs(deg) * 36000.0);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%0*lld%02lld%03lld", digits, tenths / 36000, tenths / 600 % 60, tenths % 600);
        return std::string(buf);
    };
    ASSERT_EQ(records.size(), fixes.size());
    for (const std::string& r : records) {
        auto f = fixes.find(r.substr(13, 6));
        ASSERT_NE(f, fixes.end()) << r;
        EXPECT_EQ(r.substr(6, 6), "220731") << r;
        EXPECT_EQ(r.substr(19, 17), "N" + angle(f->second[0], 2) + "E" + angle(f->second[1], 3)) << r;
        EXPECT_EQ(std::stol(r.substr(36, 5)), std::lround(f->second[2])) << r;
        EXPECT_EQ(r.substr(60, 2), "B4") << "PDOP 1.5 of a three-dimensional fix: " << r;
    }
}

}  // namespace
}  // namespace gv
