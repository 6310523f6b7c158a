// The feed against a real PostgreSQL with PostGIS, private to the test: initdb into a
// temporary folder, a Unix socket there and no TCP. postgres refuses to run as root, so under
// root (as CI runs make test) the server runs as nobody, through runuser. Two stations record
// at once through pseudo-terminals while the server is stopped and started again and one of
// them is killed and started again; then the table holds each station's logged records once.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

#include "serial/rig.h"
#include "support/run_gpsview.h"

using namespace serialtest;

namespace {

const std::string pg_bin = "/usr/lib/postgresql/15/bin/";

// A word for sh -c.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class Postgres {
public:
    std::string dir = gvtest::make_temp_dir("pg");

    Postgres() {
        chmod(dir.c_str(), 0777);
        run_as_owner(pg_bin + "initdb -D " + quoted(dir + "/data") + " -A trust -U gv -E UTF8 > " +
                     quoted(dir + "/initdb.out") + " 2>&1");
        start();
    }
    ~Postgres() {
        stop();
        gvtest::remove_tree(dir);
    }
    void start() {
        ok = run_as_owner(pg_bin + "pg_ctl -D " + quoted(dir + "/data") + " -l " + quoted(dir + "/server.log") +
                          " -o \"-k " + dir + " -c listen_addresses=''\" -w -t 30 start > /dev/null 2>&1") == 0;
    }
    void stop() { run_as_owner(pg_bin + "pg_ctl -D " + quoted(dir + "/data") + " -m fast -w stop > /dev/null 2>&1"); }
    std::string conninfo(const std::string& db = "postgres", const std::string& user = "gv") const {
        return "host=" + dir + " user=" + user + " dbname=" + db;
    }
    // The rows of a query, fields joined by '|'.
    std::vector<std::string> query(const std::string& sql, const std::string& db = "postgres") const {
        std::string cmd = "psql -X -q -At -h " + quoted(dir) + " -U gv -d " + db + " -c " + quoted(sql) + " 2>&1";
        std::vector<std::string> rows;
        if (FILE* f = popen(cmd.c_str(), "r")) {
            char buf[4096];
            while (fgets(buf, sizeof buf, f)) {
                std::string line = buf;
                if (!line.empty() && line.back() == '\n') line.pop_back();
                rows.push_back(line);
            }
            pclose(f);
        }
        return rows;
    }
    bool ok = false;

private:
    int run_as_owner(const std::string& cmd) const {
        if (geteuid() != 0) return std::system(cmd.c_str());
        chown_tree();
        return std::system(("runuser -u nobody -- sh -c " + quoted(cmd)).c_str());
    }
    void chown_tree() const { std::system(("chown -R nobody " + quoted(dir)).c_str()); }
};

bool have_postgis() {
    return access((pg_bin + "initdb").c_str(), X_OK) == 0 &&
           access("/usr/share/postgresql/15/extension/postgis.control", R_OK) == 0;
}

// The logs a station's runs left in its folder (8.3 names of digits), oldest first.
std::vector<std::string> logs_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() == 12 && n[8] == '.' && std::all_of(n.begin(), n.end(), [](char c) { return c == '.' || isdigit(c); }))
                out.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What the table should hold of a station: each logged record's time, latitude, longitude and
// height, in the form the query below gives them.
std::vector<std::string> expected_rows(const std::string& dir) {
    std::vector<std::string> rows;
    for (const std::string& log : logs_in(dir)) {
        std::istringstream in(slurp(log));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("SONY", 0) != 0) continue;
            auto num = [&](size_t pos, size_t n) { return std::stod(line.substr(pos, n)); };
            double lat = num(20, 2) + num(22, 2) / 60 + num(24, 3) / 36000;
            double lon = num(28, 3) + num(31, 2) / 60 + num(33, 3) / 36000;
            char row[128];
            std::snprintf(row, sizeof row, "%s|%.6f|%.6f|%g|t", line.substr(13, 6).c_str(), lat, lon, num(36, 5));
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> table_rows(const Postgres& pg, const std::string& station) {
    auto rows = pg.query("SELECT to_char(time AT TIME ZONE 'UTC', 'HH24MISS'), round(ST_Y(geom)::numeric, 6), "
                         "round(ST_X(geom)::numeric, 6), ST_Z(geom), ST_IsValid(geom) FROM gpsview_track "
                         "WHERE station = '" + station + "' ORDER BY 1");
    return rows;
}

long table_count(const Postgres& pg, const std::string& station) {
    auto rows = pg.query("SELECT count(*) FROM gpsview_track WHERE station = '" + station + "'");
    return rows.size() == 1 && !rows[0].empty() && isdigit(rows[0][0]) ? std::stol(rows[0]) : -1;
}

long lines_in(const std::string& dir) {
    long n = 0;
    for (const std::string& log : logs_in(dir)) {
        std::string s = slurp(log);
        n += std::count(s.begin(), s.end(), '\n');
    }
    return n;
}

// A station on the real clock (the feed's retries and rate are the steady clock's), headless,
// its receiver on a pseudo-terminal playing records at 20 a second.
void start_station(Rig& rig, const std::string& station, const Postgres& pg, int t0, int count,
                   const std::string& conninfo = "", int linger_s = 4) {
    rig.start_receiver(track(t0, count), {"--rate", "20"});
    // The receiver alone (no link device, so no beacon prompt): COM1, the centre preset, the ellipsoid.
    spit(rig.path("test.script"), "wait prompt\nline 1\nwait prompt\nkey F3\nwait prompt\nline\nwait records " + std::to_string(count) +
                                      "\nwait seconds " + std::to_string(linger_s) + "\nkey F10\n");
    std::vector<std::string> argv = rig.program_argv(rig.path("test.script"), rig.path("events"),
                                                     {"--feed", conninfo.empty() ? pg.conninfo() : conninfo,
                                                      "--station", station, "--com2", "none"});
    auto clock = std::find(argv.begin(), argv.end(), "--clock");
    argv.erase(clock, clock + 2);
    rig.program.start(argv, rig.dir, {"GPS=" + rig.dir + "/"}, rig.path("program.out"), rig.path("program.err"));
}

}  // namespace

TEST(FeedPostgres, TwoStationsThroughAnOutageAndAKillLeaveTheTableEqualToTheLogs) {
    if (!have_postgis()) GTEST_SKIP() << "PostgreSQL 15 with PostGIS is not installed (make test installs it)";
    Postgres pg;
    ASSERT_TRUE(pg.ok) << slurp(pg.dir + "/server.log");
    Rig a, b;
    start_station(a, "alpha", pg, 8 * 3600, 300);
    start_station(b, "bravo", pg, 9 * 3600, 200);
    // The server goes away once records are in the table, and comes back while both record.
    ASSERT_TRUE(wait_until([&] { return table_count(pg, "alpha") >= 20; }, 30)) << slurp(a.path("program.err"));
    pg.stop();
    ASSERT_TRUE(wait_until([&] { return lines_in(a.dir) >= 120; }, 30));
    // Bravo is killed while the server is away, and started again with records of its own.
    b.program.kill_now();
    b.receiver.stop();
    sleep(1);   // a second later, so its new log has a name of its own
    start_station(b, "bravo", pg, 10 * 3600, 150);
    ASSERT_TRUE(wait_until([&] { return lines_in(a.dir) >= 160; }, 30));
    pg.start();
    ASSERT_TRUE(pg.ok) << slurp(pg.dir + "/server.log");
    EXPECT_EQ(a.program.wait(60), 0) << slurp(a.path("program.err"));
    EXPECT_EQ(b.program.wait(60), 0) << slurp(b.path("program.err"));
    EXPECT_NE(slurp(a.path("program.err")).find("db: unreachable"), std::string::npos) << slurp(a.path("program.err"));

    ASSERT_EQ(logs_in(b.dir).size(), 2u);
    for (auto [rig, station] : {std::pair<Rig*, std::string>{&a, "alpha"}, {&b, "bravo"}}) {
        const auto want = expected_rows(rig->dir);
        EXPECT_GE(want.size(), station == "alpha" ? 300u : 100u) << station;
        EXPECT_EQ(table_rows(pg, station), want) << station;
        EXPECT_EQ(table_count(pg, station), static_cast<long>(want.size())) << station;
    }
    // The table as QGIS finds it: its geometry column registered with its type and SRID.
    EXPECT_EQ(pg.query("SELECT type, srid, coord_dimension FROM geometry_columns WHERE f_table_name = 'gpsview_track'"),
              std::vector<std::string>{"POINT|4326|3"});
}

TEST(FeedPostgres, BadInputIsSaidAndTheRecordingGoesOn) {
    if (!have_postgis()) GTEST_SKIP() << "PostgreSQL 15 with PostGIS is not installed (make test installs it)";
    Postgres pg;
    ASSERT_TRUE(pg.ok) << slurp(pg.dir + "/server.log");
    pg.query("CREATE DATABASE other");
    pg.query("CREATE TABLE gpsview_track (id integer, station text, time text)", "other");
    struct Case {
        const char* what;
        std::string conninfo;
        const char* said;
    };
    const Case cases[] = {
        {"a string that cannot be parsed", "host='" + pg.dir, "db: cannot read the connection string: unterminated quoted string"},
        {"a login refused", pg.conninfo("postgres", "nobody_here"), "role \"nobody_here\" does not exist"},
        {"a table with other columns", pg.conninfo("other"),
         "db: table gpsview_track has other columns (id is int4, not int8, time is text, not timestamptz, geom missing"},
    };
    for (const Case& c : cases) {
        Rig rig;
        start_station(rig, "charlie", pg, 8 * 3600, 40, c.conninfo, 1);
        EXPECT_EQ(rig.program.wait(60), 0) << c.what;
        EXPECT_NE(slurp(rig.path("program.err")).find(c.said), std::string::npos) << c.what << ": " << slurp(rig.path("program.err"));
        EXPECT_EQ(lines_in(rig.dir), 40) << c.what << ": the log has every record";
    }
    // The club's own table of that name is left as it was.
    EXPECT_EQ(pg.query("SELECT count(*) FROM gpsview_track", "other"), std::vector<std::string>{"0"});
    EXPECT_EQ(pg.query("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns "
                       "WHERE table_name = 'gpsview_track'", "other"),
              std::vector<std::string>{"id,station,time"});
}

TEST(FeedPostgres, ARecordedDriveUploadedAfterwards) {
    if (!have_postgis()) GTEST_SKIP() << "PostgreSQL 15 with PostGIS is not installed (make test installs it)";
    Postgres pg;
    ASSERT_TRUE(pg.ok) << slurp(pg.dir + "/server.log");
    const std::string dir = gvtest::make_temp_dir("upload");
    const std::string log = dir + "/95010308.000";
    spit(log, with_crlf(track(8 * 3600, 1000)));
    // Once, again (nothing left to send), and again with the place lost: all sent, none twice.
    for (int run = 0; run < 3; ++run) {
        if (run == 2) std::remove((log + ".fed").c_str());
        gvtest::RunResult r = gvtest::run_gpsview({"--feed", pg.conninfo(), "--station", "delta", "--replay-feed", log}, dir, 60);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(run == 1 ? ": 0 records sent" : ": 1000 records sent"), std::string::npos) << r.err;
        EXPECT_EQ(table_count(pg, "delta"), 1000) << run;
    }
    EXPECT_EQ(table_rows(pg, "delta"), expected_rows(dir));
    // The comment file of that drive, afterwards: the comments on the records' rows.
    const std::string comments = dir + "/C5010308.000";
    spit(comments, with_crlf({track(8 * 3600 + 10, 1)[0], "it's a ford", track(8 * 3600 + 20, 1)[0], "camp"}));
    gvtest::RunResult r = gvtest::run_gpsview({"--feed", pg.conninfo(), "--station", "delta", "--replay-feed", comments}, dir, 60);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pg.query("SELECT to_char(time, 'HH24MISS'), comment FROM gpsview_track WHERE comment IS NOT NULL ORDER BY 1"),
              (std::vector<std::string>{"080010|it's a ford", "080020|camp"}));
    EXPECT_EQ(table_count(pg, "delta"), 1000);
    gvtest::remove_tree(dir);
}

// Stations that start at the same moment on a database that has neither the extension nor the
// table: each sets them up, none is refused for the other's half-made rows.
TEST(FeedPostgres, StationsStartingTogetherOnAFreshDatabaseAllSetItUp) {
    if (!have_postgis()) GTEST_SKIP() << "PostgreSQL 15 with PostGIS is not installed (make test installs it)";
    Postgres pg;
    ASSERT_TRUE(pg.ok) << slurp(pg.dir + "/server.log");
    constexpr int stations = 4;
    std::vector<gvtest::RunResult> results(stations);
    std::vector<std::thread> runs;
    for (int i = 0; i < stations; ++i) {
        runs.emplace_back([&, i] {
            const std::string dir = gvtest::make_temp_dir("together");
            const std::string log = dir + "/95010308.000";
            spit(log, with_crlf(track(8 * 3600, 50)));
            results[i] = gvtest::run_gpsview(
                {"--feed", pg.conninfo(), "--station", "car" + std::to_string(i), "--replay-feed", log}, dir, 60);
        });
    }
    for (std::thread& t : runs) t.join();
    for (int i = 0; i < stations; ++i) {
        EXPECT_EQ(results[i].status, 0) << results[i].err;
        EXPECT_EQ(table_count(pg, "car" + std::to_string(i)), 50) << results[i].err;
    }
}
