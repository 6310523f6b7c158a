// NMEA that this program did not write: the Kent track through gpsbabel, a real boat's log;
// and the round trip of the records through --nmea-out and back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "receiver/nmea_in.h"
#include "receiver/sky_line.h"
#include "receiver/nmea_records.h"
#include "serial/rig.h"
#include "support/run_gpsview.h"

namespace gv {
namespace {

// Turns NMEA text into fixed-column records and compares them with the records of the log it came
// from or with known values, and has gpsview replay NMEA and logs from a script. The two round
// trips (through GPX and gpsbabel, and through --nmea-out on a pseudo-terminal) pair records by
// index, so both sides must give the same number in the same order. The column numbers are shared
// by these tests: 6 starts date, weekday and time, 19 latitude, 27 longitude, 36 height, 41 speed,
// 44 course, 60 DOP class, fix and datum, and 63 the eight satellite groups of five characters.
const std::string source_dir = GPSVIEW_SOURCE_DIR;

using gvtest::have;

using test::records_of_nmea;

// Only the prefix at column 0 is tested, so a log used here must hold no line that begins with
// SONY without being a record: it would upset the count and the pairing by index.
std::vector<std::string> records_of_log(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& l : serialtest::lines_of(gvtest::read_file(path)))
        if (l.rfind("SONY", 0) == 0) out.push_back(l);
    return out;
}

// Tenths of arc seconds of a latitude (field 3) or longitude (field 4).
long tenths(const std::string& r, size_t at, int degree_digits) {
    // std::stol reads base ten, so the leading zeros of 05 or 043 do no harm; a piece without
    // digits throws and fails the test.
    auto n = [&](size_t from, size_t len) { return std::stol(r.substr(from, len)); };
    // N6005043 is 60 degrees, 05 minutes, 04.3 seconds: 60 * 36000 + 5 * 600 + 43 = 2163043. The
    // hemisphere letter at the start is skipped, so callers compare it separately.
    return n(at + 1, degree_digits) * 36000 + n(at + 1 + degree_digits, 2) * 600 + n(at + 3 + degree_digits, 3);
}

TEST(NmeaPeers, TheKentTrackThroughGpsbabelGivesItsRecordsBack) {
    if (!have("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    std::string dir = gvtest::make_temp_dir("kent-nmea");
    std::string log = source_dir + "/samples/kent-run.log";
    gvtest::RunResult gpx = gvtest::run_gpsview({"--gpx", log, dir + "/kent.gpx"}, dir, 60);
    ASSERT_EQ(gpx.status, 0) << gpx.err;
    ASSERT_EQ(std::system(("gpsbabel -i gpx -f " + dir + "/kent.gpx -o nmea -F " + dir + "/kent.nmea").c_str()), 0);
    std::vector<std::string> back = records_of_nmea(gvtest::read_file(dir + "/kent.nmea"));
    std::vector<std::string> original = records_of_log(log);
    // Fatal, because the loop below indexes both lists with the same k.
    ASSERT_EQ(back.size(), original.size());
    for (size_t k = 0; k < back.size(); ++k) {
        const std::string &b = back[k], &o = original[k];
        SCOPED_TRACE(o + "\n" + b);
        ASSERT_EQ(line_without_sky(b).size(), 108u);
        EXPECT_EQ(b.substr(6, 13), o.substr(6, 13)) << "date, weekday and time";
        // The hemisphere letters must match exactly, since tenths() gives the same number for N
        // and S.
        EXPECT_EQ(b.substr(19, 1) + b.substr(27, 1), o.substr(19, 1) + o.substr(27, 1));
        // gpsbabel writes thousandths of a minute, 0.06 seconds of arc: within a tenth.
        EXPECT_LE(std::labs(tenths(b, 19, 2) - tenths(o, 19, 2)), 1);
        EXPECT_LE(std::labs(tenths(b, 27, 3) - tenths(o, 27, 3)), 1);
        EXPECT_EQ(b.substr(36, 5), o.substr(36, 5)) << "height";
        EXPECT_EQ(b.substr(61, 2), "4A");
        // EXPECT failures do not end the loop; stopping at the first bad record keeps one
        // systematic difference from being reported for the whole track.
        if (HasFailure()) break;
    }
    gvtest::remove_tree(dir);
}

TEST(NmeaPeers, ARealBoatsLogOfManyTalkers) {
    std::string path = source_dir + "/tests/receiver/plaka.nmea";
    std::vector<std::string> records = records_of_nmea(gvtest::read_file(path));
    ASSERT_GE(records.size(), 9u);
    for (const std::string& r : records) EXPECT_EQ(line_without_sky(r).size(), 108u) << r;
    // GLL's position and time, no date anywhere (its ZDA leaves the date empty), the speed and
    // course of the instruments' VTG (talker II), no satellites.
    EXPECT_EQ(records[0], std::string("SONY80") + "000000/095559" + "N6005043" + "E02332208" + "     " + " 11" +
                              "225" + "0000000000000" + "Q3A" + "@AAA@@AAA@@AAA@@AAA@@AAA@@AAA@@AAA@@AAA@" + "00000" + "|GNSS");
    // The replay runs to its end.
    std::string dir = gvtest::make_temp_dir("plaka");
    // The script names the log without a directory, so a copy has to lie beside it where the
    // program runs.
    gvtest::write_file(dir + "/plaka.nmea", gvtest::read_file(path));
    // The number of records to wait for comes from the converter run above, so the snapshot is
    // taken once the replay has shown as many.
    gvtest::write_file(dir + "/s.script", "wait prompt\nline 0\nwait prompt\nline plaka.nmea\nwait prompt\nline 259,112\n"
                                          "wait prompt\nline 0\nwait prompt\nline 1\nwait records " +
                                              std::to_string(records.size()) + "\nsnap end\nkey E\n");
    gvtest::RunResult r = gvtest::run_gpsview({"--headless", "--script", "s.script"}, dir, 60);
    EXPECT_EQ(r.status, 0) << r.err;
    serialtest::Snap s = serialtest::read_snap(dir + "/end.txt");
    // The position differs from that of the first record (60:05:04.3 there, 60:5:3.1 here), so the
    // screen must have moved on with the replay.
    EXPECT_EQ(serialtest::cells(s, 3, 1, 34), "Position=N60: 5: 3.1  E 23:32:18.1") << serialtest::row_text(s, 3);
    gvtest::remove_tree(dir);
}

TEST(NmeaPeers, AnNmeaReplayIsPacedByItsOwnClock) {
    // Twelve fixes a second apart: eleven seconds of log, 1.1 s at ten times real time.
    std::string dir = gvtest::make_temp_dir("nmea-pace");
    gvtest::write_file(dir + "/drive.nmea", gvtest::read_file(source_dir + "/tests/receiver/drive.nmea"));
    gvtest::write_file(dir + "/s.script", "wait prompt\nline 0\nwait prompt\nline drive.nmea\nwait prompt\nline 259,112\n"
                                          "wait prompt\nline 0\nwait prompt\nline 1\nwait records 12\nkey E\n");
    auto start = std::chrono::steady_clock::now();
    gvtest::RunResult r = gvtest::run_gpsview({"--headless", "--script", "s.script", "--pace-clock", "10"}, dir, 60);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.err;
    // Only a lower bound: the measured time also holds the program's start and its prompts. 11 s /
    // 10 = 1.1 s, less 0.05 s of tolerance.
    EXPECT_GE(seconds, 1.05);
    gvtest::remove_tree(dir);
}

TEST(NmeaPeers, RecordsThroughNmeaOutAndBack) {
    std::string dir = gvtest::make_temp_dir("roundtrip");
    std::string log = source_dir + "/tests/export/gpsd-drive.log";
    gvtest::write_file(dir + "/drive.log", gvtest::read_file(log));
    gvtest::write_file(dir + "/s.script", "wait prompt\nline 0\nwait prompt\nline drive.log\nwait prompt\nline 259,112\n"
                                          "wait prompt\nline 0\nwait prompt\nline 1\nwait records 12\nkey E\n");
    serialtest::IdlePty port;
    // The pseudo-terminal must exist under this path before the program starts with --nmea-out.
    port.open(dir + "/nmea");
    std::string sent;
    std::atomic<bool> done{false};
    // Drains the port while the program writes. The string has no lock: it belongs to this thread
    // until join(), and the test reads it only afterwards.
    std::thread reader([&] {
        while (!done) {
            sent += port.read_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Picks up what arrived between the last read in the loop and the flag being seen.
        sent += port.read_all();
    });
    gvtest::RunResult r =
        gvtest::run_gpsview({"--headless", "--script", "s.script", "--pace", "20", "--nmea-out", dir + "/nmea"}, dir, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done = true;
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> back = records_of_nmea(sent);
    std::vector<std::string> original = records_of_log(log);
    ASSERT_EQ(back.size(), original.size()) << sent;
    for (size_t k = 0; k < back.size(); ++k) {
        const std::string &b = back[k], &o = original[k];
        SCOPED_TRACE(o + "\n" + b);
        EXPECT_EQ(b.substr(6, 13), o.substr(6, 13));
        // A record without a fix goes out without a position: it comes back as none.
        if (o[19] == 'n') {
            EXPECT_EQ(b.substr(19, 17), "n0000000e00000000");
        } else {
            EXPECT_EQ(b.substr(19, 17), o.substr(19, 17)) << "position, to the tenth of a second";
            // Compared as numbers, because padding may differ: " 11" and "011" are both 11. An
            // entirely blank field would make std::stoi throw.
            EXPECT_EQ(std::stoi(b.substr(36, 5)), std::stoi(o.substr(36, 5)));
            EXPECT_EQ(std::stoi(b.substr(41, 3)), std::stoi(o.substr(41, 3))) << "speed";
            EXPECT_EQ(std::stoi(b.substr(44, 3)), std::stoi(o.substr(44, 3))) << "course";
        }
        if (o[19] != 'n') EXPECT_EQ(b.substr(60, 3), o.substr(60, 3)) << "DOP class, fix, datum";
        // Each satellite comes back with its number, elevation, azimuth and use (a record
        // without a fix goes out with none in use).
        for (size_t g = 63; g < 103; g += 5) {
            std::string want = o.substr(g, 3) + (o[g + 3] == 'F' ? "F" : "");
            bool found = false;
            // The group may come back in another channel, so all eight are searched. LGSFJ is
            // found in a group that starts with LGSF; if the original had no fix, LGS is enough.
            for (size_t h = 63; h < 103; h += 5)
                found = found || (b.substr(h, 3) == o.substr(g, 3) && (o[g + 3] != 'F' || o[19] == 'n' || b[h + 3] == 'F'));
            EXPECT_TRUE(found) << "satellite " << want;
        }
    }
    gvtest::remove_tree(dir);
}

}  // namespace
}  // namespace gv
