// NMEA 0183 from records: checksums, the sentences of a known record, invalid fixes,
// hemisphere signs, the DOP class as one value, GSV pages, and the port that never waits and
// is held alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "display/sample_record.h"
#include "export/nmea.h"

namespace gv {
namespace {

RecordState record_of(const std::string& line) {
    RecordState rec;
    rec.record_line = line;
    cut_fields(rec);
    return rec;
}

std::vector<std::string> sentences_of(const std::string& line) {
    return nmea_sentences(decode_export_fix(record_of(line)));
}

// The sentence of the given type ("GPRMC"), or "" when there is none.
std::string find(const std::vector<std::string>& all, const std::string& type) {
    for (const std::string& s : all)
        if (s.compare(1, type.size(), type) == 0) return s;
    return "";
}

// The comma-separated fields of a sentence, without "$", checksum and line end.
std::vector<std::string> fields_of(const std::string& s) {
    std::string body = s.substr(1, s.find('*') - 1);
    std::vector<std::string> out;
    for (size_t at = 0;;) {
        size_t comma = body.find(',', at);
        out.push_back(body.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) return out;
        at = comma + 1;
    }
}

bool well_formed(const std::string& s) {
    if (s.size() < 6 || s.size() > 82 || s[0] != '$' || s.substr(s.size() - 2) != "\r\n") return false;
    size_t star = s.find('*');
    if (star == std::string::npos || star + 5 != s.size()) return false;
    return nmea_sentence(s.substr(1, star - 1)) == s;
}

TEST(NmeaSentence, ChecksumIsTheXorOfTheBodyInUpperCaseHex) {
    struct Case {
        const char* body;
        const char* sentence;
    } cases[] = {
        // Sentences as published with receivers' manuals, with their checksums.
        {"GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
         "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W",
         "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"},
        {"GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"},
        {"GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45",
         "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n"},
        {"", "$*00\r\n"},
        {"\x7f", "$\x7f*7F\r\n"},  // a single digit is padded to two
    };
    for (const Case& c : cases) EXPECT_EQ(nmea_sentence(c.body), c.sentence);
}

TEST(NmeaSentences, AKnownRecordGivesTheseSentencesInOrder) {
    // 1995-01-03 09:05:07 UTC, N 35 39 29.1, E 139 44 28.8, -25 m, 100 km/h, heading 45,
    // DOP class C with 4 satellites, groups DJSFM, bbaAB and six empty ones ("AAAAA").
    std::vector<std::string> s = sentences_of(test::sample_line());
    std::vector<std::string> expected = {
        "$GPZDA,090507.00,03,01,1995,,*6B\r\n",
        "$GPRMC,090507.00,A,3539.48500,N,13944.48000,E,53.996,45.0,030195,,,A*58\r\n",
        "$GPGGA,090507.00,3539.48500,N,13944.48000,E,1,04,3.0,-25.0,M,,M,,*66\r\n",
        "$GPGSA,A,3,04,,,,,,,,,,,,3.0,3.0,*18\r\n",
        "$GPGSV,1,1,03,04,90,180,13,26,-10,350,02,01,00,000,01*60\r\n",
    };
    EXPECT_EQ(s, expected);
}

TEST(NmeaSentences, EverySentenceIsWellFormedWhateverTheRecordHolds) {
    // Records with odd bytes in every field: each sentence still has its checksum, CR LF and
    // at most 82 characters.
    std::string line = test::sample_line();
    for (int k = 6; k < static_cast<int>(line.size()); k += 3) {
        for (int b : {0x00, 0x1a, 0x7f, 0xff, int{'*'}, int{','}, int{'$'}}) {
            std::string bad = line;
            bad[k] = static_cast<char>(b);
            for (const std::string& s : sentences_of(bad)) EXPECT_TRUE(well_formed(s)) << s;
        }
    }
    for (const std::string& s : sentences_of("SONY73")) EXPECT_TRUE(well_formed(s)) << s;
}

TEST(NmeaSentences, HemisphereLettersGiveTheSigns) {
    struct Case {
        const char* lat;
        const char* lon;
        const char* rmc_position;  // fields 3 to 6 of RMC
        double lat_deg, lon_deg;
    } cases[] = {
        {"N3539291", "E13944288", "3539.48500,N,13944.48000,E", 35.6580833, 139.7413333},
        {"S3539291", "W13944288", "3539.48500,S,13944.48000,W", -35.6580833, -139.7413333},
        {"N0000001", "W00000001", "0000.00167,N,00000.00167,W", 0.0000278, -0.0000278},
        {"S9000000", "E18000000", "9000.00000,S,18000.00000,E", -90.0, 180.0},
        {"N5122362", "e00043528", "5122.60333,N,00043.88000,E", 51.3767222, 0.7313333},
        {"N5122362", "w00043528", "5122.60333,N,00043.88000,W", 51.3767222, -0.7313333},
    };
    for (const Case& c : cases) {
        std::string line = test::with_field(4, c.lon);
        line.replace(19, 8, c.lat);
        ExportFix f = decode_export_fix(record_of(line));
        EXPECT_TRUE(f.valid) << c.lat << " " << c.lon;
        EXPECT_NEAR(f.lat_deg, c.lat_deg, 5e-8) << c.lat;
        EXPECT_NEAR(f.lon_deg, c.lon_deg, 5e-8) << c.lon;
        std::vector<std::string> rmc = fields_of(find(nmea_sentences(f), "GPRMC"));
        ASSERT_EQ(rmc.size(), 13u);
        EXPECT_EQ(rmc[3] + "," + rmc[4] + "," + rmc[5] + "," + rmc[6], c.rmc_position);
        std::vector<std::string> gga = fields_of(find(nmea_sentences(f), "GPGGA"));
        EXPECT_EQ(gga[2] + "," + gga[3] + "," + gga[4] + "," + gga[5], c.rmc_position);
    }
}

TEST(NmeaSentences, AFixThatIsNotOneIsMarkedInvalid) {
    struct Case {
        int field;
        const char* value;
        bool time_kept;  // the time of day still goes out
    } cases[] = {
        {3, "n3539291", true},    // the receiver's own mark: no valid position
        {3, "X3539291", true},    // any other letter
        {3, " 3539291", true},
        {3, "N9500000", true},    // 95 degrees
        {3, "N3560291", true},    // 60 minutes
        {3, "N353929x", true},    // not a digit
        {3, "N353929", true},     // cut short (the rest of the line is shifted)
        {4, "E18100000", true},   // 181 degrees
        {4, "Q13944288", true},   // no longitude letter
        {2, "9513033090507", false},  // month 13: no date, no time
        {2, "9502303090507", false},  // 30 February
        {2, "9501033250507", false},  // hour 25
    };
    for (const Case& c : cases) {
        std::string line = test::sample_line();
        // Field 3 is put in whatever its length; a short one shifts the rest of the line.
        if (c.field == 3) line = line.substr(0, 19) + c.value + line.substr(27);
        else line = test::with_field(c.field, c.value);
        std::vector<std::string> s = sentences_of(line);
        std::vector<std::string> rmc = fields_of(find(s, "GPRMC")), gga = fields_of(find(s, "GPGGA")),
                                 gsa = fields_of(find(s, "GPGSA"));
        bool position_bad = c.field != 2;
        SCOPED_TRACE(c.value);
        ASSERT_EQ(rmc.size(), 13u);
        if (position_bad) {
            EXPECT_EQ(rmc[2], "V");
            EXPECT_EQ(rmc[12], "N");
            EXPECT_EQ(rmc[3] + rmc[4] + rmc[5] + rmc[6], "");
            EXPECT_EQ(gga[6], "0");
            EXPECT_EQ(gga[9], "");  // no height without a fix
            EXPECT_EQ(gsa[2], "1");
            EXPECT_EQ(gsa[3], "");  // no satellite is used for a fix that is none
        } else {
            EXPECT_EQ(rmc[2], "A");  // the position itself is fine
        }
        EXPECT_EQ(rmc[1] != "", c.time_kept);
        EXPECT_EQ(rmc[9] != "", c.time_kept);
        EXPECT_EQ(find(s, "GPZDA") != "", c.time_kept);
        for (const std::string& one : s) EXPECT_TRUE(well_formed(one)) << one;
    }
}

TEST(NmeaSentences, TheDopClassGoesOutAsItsNearestValue) {
    struct Case {
        const char* letter;
        const char* sats;
        const char* hdop;  // GGA field 8 and GSA field 16
        const char* pdop;  // GSA field 15
    } cases[] = {
        {"A", "4", "1.0", "1.0"},   {"J", "4", "10.0", "10.0"}, {"K", "4", "11.5", "11.5"},
        {"L", "3", "14.0", ""},     {"M", "3", "18.0", ""},     {"N", "3", "25.5", ""},
        {"O", "3", "40.5", ""},     {"P", "3", "75.0", ""},     {"Q", "3", "99.9", ""},
        {"R", "4", "", ""},         {"a", "4", "", ""},         {"C", "5", "3.0", ""},
    };
    for (const Case& c : cases) {
        std::string line = test::with_field(9, c.letter);
        line[61] = c.sats[0];
        std::vector<std::string> s = sentences_of(line);
        std::vector<std::string> gga = fields_of(find(s, "GPGGA")), gsa = fields_of(find(s, "GPGSA"));
        EXPECT_EQ(gga[8], c.hdop) << c.letter;
        ASSERT_EQ(gsa.size(), 18u);
        EXPECT_EQ(gsa[16], c.hdop) << c.letter;
        EXPECT_EQ(gsa[15], c.pdop) << c.letter;
        // "3" is a two-dimensional fix, "4" three-dimensional, any other count two-dimensional.
        EXPECT_EQ(gsa[2], c.sats[0] == '4' ? "3" : "2") << c.letter;
    }
}

TEST(NmeaSentences, SatellitesGoOutInGsvPagesOfFour) {
    // Channel groups: satellite letter, elevation, azimuth, state, level.
    const char* groups[8] = {"AGPFO", "WGJEM", "aBcFJ", "JCcFJ", "PHLFO", "VFCFL", "NBbEI", "CFMFL"};
    struct Case {
        int channels;  // how many groups the line holds
        std::vector<int> sentence_sizes;
    } cases[] = {
        {8, {4, 4}}, {5, {4, 1}}, {4, {4}}, {1, {1}}, {0, {0}},
    };
    std::string base = test::sample_line().substr(0, 63);
    for (const Case& c : cases) {
        std::string line = base;
        for (int k = 0; k < c.channels; ++k) line += groups[k];
        std::vector<std::string> gsv;
        for (const std::string& s : sentences_of(line))
            if (s.compare(1, 5, "GPGSV") == 0) gsv.push_back(s);
        ASSERT_EQ(gsv.size(), c.sentence_sizes.size()) << c.channels;
        for (size_t n = 0; n < gsv.size(); ++n) {
            std::vector<std::string> f = fields_of(gsv[n]);
            EXPECT_EQ(f[1], std::to_string(gsv.size()));
            EXPECT_EQ(f[2], std::to_string(n + 1));
            EXPECT_EQ(std::stoi(f[3]), c.channels);
            EXPECT_EQ(f.size(), 4u + 4u * c.sentence_sizes[n]) << gsv[n];
        }
    }
    // The first page of eight: satellite, elevation, azimuth (west of south turned to 0..359),
    // level.
    std::string line = base;
    for (const char* g : groups) line += g;
    std::vector<std::string> s = sentences_of(line);
    EXPECT_EQ(find(s, "GPGSV"), nmea_sentence("GPGSV,2,1,08,01,60,150,15,23,60,090,13,25,10,330,10,10,20,330,10"));
    // In use ("F") are all but the second and the seventh channel (state "E").
    EXPECT_EQ(find(s, "GPGSA"), nmea_sentence("GPGSA,A,3,01,25,10,16,22,03,,,,,,,3.0,3.0,"));
}

TEST(NmeaSentences, SatelliteGroupsThatGiveNoSatelliteAreLeftOut) {
    std::string base = test::sample_line().substr(0, 63);
    struct Case {
        std::string groups;
        const char* gsv;
    } cases[] = {
        {"DJSFMDJSFM", "GPGSV,1,1,01,04,90,180,13"},        // the same satellite twice
        {"@JSFMiJSFM", "GPGSV,1,1,00"},                     // numbers 0 and 33
        {"DJSFMDJS", "GPGSV,1,1,01,04,90,180,13"},           // a group cut short
        {"D!SFMDJ!FM", "GPGSV,1,1,00"},                      // elevation and azimuth impossible
        {"DJSF@", "GPGSV,1,1,01,04,90,180,00"},              // level below "A"
    };
    for (const Case& c : cases) EXPECT_EQ(find(sentences_of(base + c.groups), "GPGSV"), nmea_sentence(c.gsv)) << c.groups;
}

TEST(NmeaTime, GpsTimeBecomesUtcAndYearsHaveTheirCentury) {
    struct Case {
        const char* field2;
        const char* zda;  // time, day, month, year
    } cases[] = {
        {"9501033090507", "090507.00,03,01,1995"},  // UTC
        {"950103D090507", "090457.00,03,01,1995"},  // GPS time, 10 leap seconds in 1995
        {"170101A000010", "235953.00,31,12,2016"},  // GPS time 17 s before the leap second of that midnight
        {"800106A000000", "000000.00,06,01,1980"},  // the start of GPS time
        {"140510d072055", "072055.00,10,05,2014"},  // local time: as it is
        {"000229g120000", "120000.00,29,02,2000"},  // a leap day
        {"790101a000000", "000000.00,01,01,2079"},  // below 80: this century
    };
    for (const Case& c : cases) {
        std::string zda = find(sentences_of(test::with_field(2, c.field2)), "GPZDA");
        EXPECT_EQ(zda, nmea_sentence(std::string("GPZDA,") + c.zda + ",,")) << c.field2;
    }
}

TEST(NmeaOption, PathAndSpeed) {
    struct Case {
        const char* text;
        bool ok;
        const char* path;
        int baud;
    } cases[] = {
        {"/dev/ttyUSB0", true, "/dev/ttyUSB0", 4800}, {"/dev/pts/3,9600", true, "/dev/pts/3", 9600},
        {"/dev/pts/3,4800", true, "/dev/pts/3", 4800}, {"/dev/pts/3,19200", false, "", 0},
        {"/dev/pts/3,", false, "", 0},                  {",9600", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string path, error;
        int baud = 0;
        EXPECT_EQ(parse_nmea_out(c.text, path, baud, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(baud, c.baud);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

struct PtyPair {
    int master = -1, slave = -1;
    std::string name;
    PtyPair() {
        char buf[128];
        if (openpty(&master, &slave, buf, nullptr, nullptr) == 0) name = buf;
    }
    ~PtyPair() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    std::string drain() {
        std::string out;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        char buf[4096];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) break;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
};

TEST(NmeaPort, SendsTheSentencesOfTheCurrentRecord) {
    PtyPair pty;
    ASSERT_FALSE(pty.name.empty());
    Program p;
    p.con.options.nmea_out = pty.name;
    p.con.options.nmea_baud = 9600;
    std::string error;
    ASSERT_TRUE(open_nmea_port(p.con.options, error)) << error;
    test::load_record(p);
    nmea_record(p);
    std::string expected;
    for (const std::string& s : sentences_of(test::sample_line())) expected += s;
    EXPECT_EQ(pty.drain(), expected);
    EXPECT_EQ(nmea_sentences_written(p.con.options), 5);
    EXPECT_EQ(nmea_sentences_dropped(p.con.options), 0);
}

// A live receiver past its week rollover: the sentences carry the date moved on.
TEST(NmeaPort, ARolledBackDateGoesOutMovedOn) {
    PtyPair pty;
    ASSERT_FALSE(pty.name.empty());
    Program p;
    p.con.options.nmea_out = pty.name;
    std::string error;
    ASSERT_TRUE(open_nmea_port(p.con.options, error)) << error;
    p.setup.input_mode = 1;
    ASSERT_TRUE(set_virtual_clock(p.con.clock, "2019-04-07T00:00:05"));
    std::string line = test::sample_line();
    line.replace(6, 13, "9908220120000");
    test::load_record(p, line);
    nmea_record(p);
    const std::string sent = pty.drain();
    EXPECT_NE(sent.find("ZDA,120000.00,07,04,2019,"), std::string::npos) << sent;
    EXPECT_NE(sent.find(",070419,"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("1999"), std::string::npos) << sent;
}

TEST(NmeaPort, ANonTerminalOrMissingPathIsRefused) {
    for (const char* path : {"/nonexistent/tty", "/dev/null"}) {
        Options o;
        o.nmea_out = path;
        std::string error;
        EXPECT_FALSE(open_nmea_port(o, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

// One program per port: a port another program holds is refused, naming it; while the NMEA
// port holds it nobody else gets it, and the hold goes with the port.
TEST(NmeaPort, APortIsHeldAlone) {
    PtyPair pty;
    ASSERT_FALSE(pty.name.empty());
    auto excl = [&] {
        int e = -1;
        return ioctl(pty.slave, TIOCGEXCL, &e) == 0 ? e : -1;
    };
    const std::string held = "--nmea-out " + pty.name + " is in use by another program";
    Console receiver;
    receiver.options.com1 = pty.name;
    open_serial(receiver, "COM1:9600,N,8,1,BIN,CD0,CS0,DS0", 2);
    Options o;
    o.nmea_out = pty.name;
    std::string error;
    EXPECT_FALSE(open_nmea_port(o, error));
    EXPECT_EQ(error, held);
    close_all(receiver);
    ASSERT_TRUE(open_nmea_port(o, error)) << error;
    EXPECT_EQ(excl(), 1);
    Options second;
    second.nmea_out = pty.name;
    EXPECT_FALSE(open_nmea_port(second, error));
    EXPECT_EQ(error, held);
    o.export_state.reset();
    EXPECT_EQ(excl(), 0);
    ASSERT_TRUE(open_nmea_port(second, error)) << error;
}

TEST(NmeaPort, AReaderThatDoesNotReadNeverHoldsTheProgramAndNoSentenceIsCut) {
    PtyPair pty;
    ASSERT_FALSE(pty.name.empty());
    Program p;
    p.con.options.nmea_out = pty.name;
    std::string error;
    ASSERT_TRUE(open_nmea_port(p.con.options, error)) << error;
    test::load_record(p);
    // Far more than a pseudo-terminal buffers: the writes fill it, then sentences are dropped.
    for (int n = 0; n < 3000; ++n) nmea_record(p);
    EXPECT_GT(nmea_sentences_dropped(p.con.options), 0);
    EXPECT_GT(nmea_sentences_written(p.con.options), 0);
    // What arrived is whole sentences only: a sentence that went out in part was finished
    // before the next one, never cut by a dropped one.
    nmea_record(p);
    std::string got = pty.drain();
    for (int n = 0; n < 20; ++n) nmea_record(p), got += pty.drain();
    ASSERT_FALSE(got.empty());
    size_t at = 0, count = 0;
    while (at < got.size()) {
        size_t end = got.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "an unfinished sentence at the end";
        std::string s = got.substr(at, end + 2 - at);
        EXPECT_TRUE(well_formed(s)) << s;
        at = end + 2;
        ++count;
    }
    EXPECT_EQ(count, static_cast<size_t>(nmea_sentences_written(p.con.options)));
}

TEST(NmeaPort, AClosedOtherEndDropsTheSentences) {
    auto pty = std::make_unique<PtyPair>();
    ASSERT_FALSE(pty->name.empty());
    Program p;
    p.con.options.nmea_out = pty->name;
    std::string error;
    ASSERT_TRUE(open_nmea_port(p.con.options, error)) << error;
    close(pty->master);
    pty->master = -1;
    test::load_record(p);
    nmea_record(p);
    nmea_record(p);
    EXPECT_EQ(nmea_sentences_written(p.con.options), 0);
    EXPECT_EQ(nmea_sentences_dropped(p.con.options), 10);
}

TEST(NmeaPort, WithoutAPortNothingHappens) {
    Program p;
    test::load_record(p);
    nmea_record(p);
    EXPECT_EQ(nmea_sentences_written(p.con.options), 0);
}

}  // namespace
}  // namespace gv
