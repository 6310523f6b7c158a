// gpsview --gpx: the points, segments and left-out records of a fixture log, read back by
// gpsbabel and checked against the GPX 1.1 schema by xmllint.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "export/gpx.h"
#include "support/run_gpsview.h"

namespace gv {
namespace {

// Runs the GPX export two ways, by calling write_gpx on streams and by starting gpsview with
// --gpx, and compares the result with one table of expected points. The table serves both the
// direct XML check and the gpsbabel check, so a change to gaps.log has to be matched there and in
// the counts. Tests that start gpsview for a good export do so through Export, which owns a
// temporary directory for its lifetime. Checks that need gpsbabel or xmllint are left out when the
// tool is missing.
const std::string fixture = std::string(GPSVIEW_SOURCE_DIR) + "/tests/export/gaps.log";
const std::string schema = std::string(GPSVIEW_SOURCE_DIR) + "/tests/export/gpx-1.1.xsd";
const std::string sample = std::string(GPSVIEW_SOURCE_DIR) + "/samples/kent-run.log";

// Coordinates are numbers and compared with a tolerance; the other values are text, so the direct
// XML check also pins their formatting, such as "0.000" against "0".
struct Point {
    double lat, lon;
    const char* ele;     // "" when none
    const char* time;
    const char* fix;
    const char* dop;     // "hdop=14.0", "pdop=3.0"
    const char* speed;   // m/s, "" when none
    const char* course;
    // In the table the step from 07:21:00 to 07:22:01, 61 s, begins segment 2, while the 59 s to
    // 07:23:00 stays in it although the position jumps to another continent.
    int segment;         // 1-based
};

// The track points of gaps.log, as its header describes it.
const Point expected_points[] = {
    {51.3767222, 0.7313333, "8", "2014-05-10T07:20:55Z", "3d", "pdop=3.0", "0.000", "0", 1},
    {51.3767500, 0.7313333, "19", "2014-05-10T07:20:56Z", "3d", "pdop=3.0", "3.056", "5", 1},
    {51.3768056, 0.7313056, "-25", "2014-05-10T07:21:00Z", "2d", "hdop=14.0", "27.778", "359", 1},
    {51.3768333, 0.7312778, "8", "2014-05-10T07:22:01Z", "3d", "pdop=3.0", "0.000", "0", 2},
    {-33.8666667, -70.6333333, "520", "2014-05-10T07:23:00Z", "3d", "pdop=3.0", "0.000", "0", 2},
    {-33.8666944, -70.6333611, "", "2014-05-10T07:23:01Z", "3d", "pdop=3.0", "", "", 2},
    // GPS time 07:25:00 is UTC 07:24:44 in 2014 (16 leap seconds).
    {51.3767222, 0.7313333, "8", "2014-05-10T07:24:44Z", "3d", "pdop=3.0", "0.000", "0", 3},
};

// Returns what the command prints to standard output. The exit status is dropped and a failed
// popen gives "", so callers judge by the text and add 2>&1 where error messages should show up in
// it.
std::string run_command(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

using gvtest::have;

// Enough for gpsbabel's plain output: quotes are dropped, not interpreted, so a comma inside
// quotes still splits. Empty fields are kept, and the push after the loop adds the last one:
// "a,,b" gives three fields.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == ',') out.push_back(cur), cur.clear();
        else if (c != '"' && c != '\r') cur += c;
    }
    out.push_back(cur);
    return out;
}

// dir must stay declared before out, because members are initialised in declaration order and out
// is built from dir. The destructor deletes the directory, so read the file while the object
// lives.
struct Export {
    std::string dir, out;
    gvtest::RunResult run;
    explicit Export(const std::string& log) : dir(gvtest::make_temp_dir("gpx")), out(dir + "/out.gpx") {
        run = gvtest::run_gpsview({"--gpx", log, out}, dir);
    }
    ~Export() { gvtest::remove_tree(dir); }
};

TEST(Gpx, PointsSegmentsAndWhatIsLeftOut) {
    std::ifstream in(fixture, std::ios::binary);
    ASSERT_TRUE(in) << fixture;
    std::stringstream out;
    GpxCounts c = write_gpx(in, out, "gaps.log");
    // The counts must add up: 7 points + 2 without a fix + 1 bad position + 1 bad time = 11
    // records.
    EXPECT_EQ(c.records, 11);
    EXPECT_EQ(c.points, 7);
    EXPECT_EQ(c.segments, 3);
    EXPECT_EQ(c.no_fix, 2);       // "n" and the bare identifier
    EXPECT_EQ(c.bad_position, 1); // 95 degrees
    EXPECT_EQ(c.bad_time, 1);     // month 13

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.str().c_str())) << out.str();
    pugi::xml_node gpx = doc.child("gpx");
    EXPECT_STREQ(gpx.attribute("version").value(), "1.1");
    EXPECT_STREQ(gpx.attribute("xmlns").value(), "http://www.topografix.com/GPX/1/1");
    pugi::xml_node trk = gpx.child("trk");
    EXPECT_STREQ(trk.child_value("name"), "gaps.log");
    // Runs on across segments, since the table is one flat list; segment restarts nothing and is
    // compared with each point's own number.
    size_t n = 0;
    int segment = 0;
    for (pugi::xml_node seg : trk.children("trkseg")) {
        ++segment;
        for (pugi::xml_node pt : seg.children("trkpt")) {
            ASSERT_LT(n, std::size(expected_points));
            const Point& e = expected_points[n++];
            SCOPED_TRACE(e.time);
            EXPECT_EQ(segment, e.segment);
            EXPECT_NEAR(pt.attribute("lat").as_double(), e.lat, 1e-7);
            EXPECT_NEAR(pt.attribute("lon").as_double(), e.lon, 1e-7);
            // pugixml gives "" for a child that is absent, so an empty string in the table matches
            // a left-out element.
            EXPECT_STREQ(pt.child_value("ele"), e.ele);
            EXPECT_STREQ(pt.child_value("time"), e.time);
            EXPECT_STREQ(pt.child_value("fix"), e.fix);
            std::string dop = e.dop;
            // "pdop=3.0" splits into the element name "pdop" and, from position 5, the value
            // "3.0".
            std::string name = dop.substr(0, 4);
            EXPECT_STREQ(pt.child_value(name.c_str()), dop.substr(5).c_str());
            // pugixml does not resolve namespaces, so the prefix is part of the name and has to
            // match literally.
            pugi::xml_node tpx = pt.child("extensions").child("gpxtpx:TrackPointExtension");
            EXPECT_STREQ(tpx.child_value("gpxtpx:speed"), e.speed);
            EXPECT_STREQ(tpx.child_value("gpxtpx:course"), e.course);
        }
    }
    // The assertion in the loop stops surplus points; this one catches missing ones.
    EXPECT_EQ(n, std::size(expected_points));
}

TEST(Gpx, TheCommandSaysWhatItLeftOut) {
    Export e(fixture);
    EXPECT_EQ(e.run.status, 0) << e.run.err;
    // The whole message is compared, so any change of wording or order in the summary has to be
    // made here too.
    EXPECT_EQ(e.run.err,
              "gpsview: 11 records, 7 track points in 3 segments, 4 left out (2 without a fix, 1 with an "
              "impossible date or time, 1 with an impossible position)\n");
    EXPECT_NE(gvtest::read_file(e.out).find("<trkpt"), std::string::npos);

    // Without OUT the track goes to standard output.
    gvtest::RunResult r = gvtest::run_gpsview({"--gpx", fixture}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, gvtest::read_file(e.out));
}

TEST(Gpx, GpsbabelReadsBackTheSamePoints) {
    if (!have("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    Export e(fixture);
    ASSERT_EQ(e.run.status, 0) << e.run.err;
    // Converts the tracks (-t) to CSV with a header line, written to standard output by "-F -".
    std::string csv = run_command("gpsbabel -t -i gpx -f '" + e.out + "' -o unicsv -F - 2>&1");
    std::istringstream lines(csv);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<std::string> head = csv_fields(line);
    // Finds columns by header name, so their order is free. A missing name records a failure and
    // falls back to column 0, since the lambda has to return an index.
    auto column = [&](const char* name) {
        for (size_t k = 0; k < head.size(); ++k)
            if (head[k] == name) return k;
        ADD_FAILURE() << "no column " << name << " in " << line;
        return size_t{0};
    };
    size_t lat = column("Latitude"), lon = column("Longitude"), alt = column("Altitude"), date = column("Date"),
           time = column("Time"), fix = column("FIX");
    size_t n = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> f = csv_fields(line);
        ASSERT_LT(n, std::size(expected_points)) << line;
        const Point& p = expected_points[n++];
        SCOPED_TRACE(line);
        EXPECT_NEAR(std::stod(f[lat]), p.lat, 1e-6);  // unicsv writes six decimals
        EXPECT_NEAR(std::stod(f[lon]), p.lon, 1e-6);
        // The branch keeps std::stod from throwing on the empty height; heights are compared as
        // numbers because gpsbabel may format them differently.
        if (*p.ele) EXPECT_DOUBLE_EQ(std::stod(f[alt]), std::stod(p.ele));
        else EXPECT_EQ(f[alt], "");
        std::string t = p.time;  // 2014-05-10T07:20:55Z
        // Rearranges the ISO time to unicsv's form: 2014-05-10T07:20:55Z becomes 2014/05/10 and
        // 07:20:55.
        EXPECT_EQ(f[date], t.substr(0, 4) + "/" + t.substr(5, 2) + "/" + t.substr(8, 2));
        EXPECT_EQ(f[time], t.substr(11, 8));
        EXPECT_EQ(f[fix], p.fix);
    }
    EXPECT_EQ(n, std::size(expected_points));

    // The segments survive the round trip too.
    std::string back = run_command("gpsbabel -t -i gpx -f '" + e.out + "' -o gpx -F - 2>&1");
    size_t segments = 0;
    for (size_t at = back.find("<trkseg>"); at != std::string::npos; at = back.find("<trkseg>", at + 1)) ++segments;
    EXPECT_EQ(segments, 3u) << back;
}

TEST(Gpx, TheDocumentsFollowTheGpx11Schema) {
    if (!have("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    for (const std::string& log : {fixture, sample}) {
        Export e(log);
        ASSERT_EQ(e.run.status, 0) << e.run.err;
        std::string result = run_command("xmllint --noout --schema '" + schema + "' '" + e.out + "' 2>&1");
        // xmllint prints "... validates" on success and "... fails to validate" otherwise, which
        // lacks the final s and so does not match.
        EXPECT_NE(result.find(" validates"), std::string::npos) << log << ":\n" << result;
    }
}

TEST(Gpx, AnyBytesGiveAWellFormedDocument) {
    // Record lines with random bytes in every column, and random lines between them.
    std::mt19937 rng(7);
    std::string log;
    std::ifstream in(fixture, std::ios::binary);
    std::string base;
    // Takes the first record of 2014-05-10 07:20:55, cut to 108 characters without its line end.
    // The size check below also fails when no such line is found.
    for (std::string l; std::getline(in, l);)
        if (base.empty() && l.rfind("SONY731405106072055", 0) == 0) base = l.substr(0, 108);
    ASSERT_EQ(base.size(), 108u);
    for (int n = 0; n < 400; ++n) {
        std::string line = base;
        // Positions run from 6 to 107, so the identifier "SONY73" stays whole and the damage falls
        // on the fields behind it.
        for (int k = 0; k < 4; ++k) line[6 + rng() % 102] = static_cast<char>(rng() % 256);
        // Every seventh line is cut to 0 to 107 characters, after the bytes are changed so that
        // the indexes above stay in range.
        if (n % 7 == 0) line.resize(rng() % 108);
        log += line + (n % 3 ? "\r\n" : "\n");
        if (n % 11 == 0) {
            for (int k = 0; k < 50; ++k) log += static_cast<char>(rng() % 256);
            log += "\r\n";
        }
    }
    std::istringstream is(log);
    std::stringstream out;
    GpxCounts c = write_gpx(is, out, std::string("odd\x01\xff name"));
    // Random bytes may include line feeds that split a line, so the number of records is not known
    // beforehand; only the balance is checked. The next two checks make sure both outcomes really
    // occurred.
    EXPECT_EQ(c.points + c.left_out(), c.records);
    EXPECT_GT(c.points, 0);
    EXPECT_GT(c.left_out(), 0);
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_string(out.str().c_str());
    EXPECT_TRUE(parsed) << parsed.description();
    // Neither byte may stand in a UTF-8 XML 1.0 document: 0x01 is a forbidden control character
    // and 0xff never occurs in UTF-8. Each becomes one "?".
    EXPECT_STREQ(doc.child("gpx").child("trk").child_value("name"), "odd?? name");
    // A plain return, not a skip, because the checks above have already run and should count.
    if (!have("xmllint")) return;
    std::string dir = gvtest::make_temp_dir("gpx");
    gvtest::write_file(dir + "/odd.gpx", out.str());
    std::string result = run_command("xmllint --noout --schema '" + schema + "' '" + dir + "/odd.gpx' 2>&1");
    EXPECT_NE(result.find(" validates"), std::string::npos) << result;
    gvtest::remove_tree(dir);
}

TEST(Gpx, ALogThatCannotBeReadOrAnOutThatCannotBeWritten) {
    std::string dir = gvtest::make_temp_dir("gpx");
    gvtest::RunResult r = gvtest::run_gpsview({"--gpx", dir + "/missing.log", dir + "/out.gpx"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    r = gvtest::run_gpsview({"--gpx", fixture, dir + "/no/such/dir/out.gpx"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    // Nothing is left behind by a failed export.
    EXPECT_EQ(run_command("ls -A '" + dir + "'"), "");
    // Without a log name the status is 2, distinct from the 1 for files that cannot be opened.
    r = gvtest::run_gpsview({"--gpx"}, dir);
    EXPECT_EQ(r.status, 2);
    gvtest::remove_tree(dir);
}

}  // namespace
}  // namespace gv
