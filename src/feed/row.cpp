// A logged record as a row of the table, and the SQL that makes, checks and fills the table.
// The table is plain enough for QGIS to open as it is: an integer key, one PointZ geometry
// column in WGS 84 with a spatial index, the station and the time beside it.
#include <cmath>
#include <cstdio>

#include "feed/feed.h"
#include "machine/calendar.h"
#include "machine/numbers.h"
#include "program/hemisphere.h"
#include "receiver/week_fix.h"

namespace gv {

namespace {

bool digits(const std::string& s, size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

std::string piece(const std::string& s, size_t pos, size_t n) {
    return pos < s.size() ? s.substr(pos, n) : std::string();
}

// Degrees, minutes and seconds in tenths from pos, signed by the letter before them.
bool angle(const std::string& line, size_t pos, int degree_digits, int limit, double& out) {
    int d, m, t;
    if (!digits(line, pos + 1, degree_digits, d) || !digits(line, pos + 1 + degree_digits, 2, m) ||
        !digits(line, pos + 3 + degree_digits, 3, t) || m >= 60 || t >= 600)
        return false;
    out = d + m / 60.0 + t / 36000.0;
    if (out > limit) return false;
    const std::string letter = piece(line, pos, 1);
    if (is_south(letter) || is_west(letter)) out = -out;
    return true;
}

// The upper end of each DOP class, A to Q (Q is "over 100").
constexpr double dop_class_top[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 20, 30, 50, 99, 100};

// The columns the feed writes and QGIS reads, with the types the server names them by.
constexpr const char* wanted[][2] = {
    {"id", "int8"},          {"station", "text"},      {"time", "timestamptz"}, {"geom", "geometry"},
    {"speed_kmh", "float4"}, {"course_deg", "float4"}, {"fix_mode", "int2"},    {"sats_used", "int2"},
    {"dop", "float4"},       {"comment", "text"},
};

}  // namespace

bool feed_row(const std::string& line, int weeks, FeedRow& row, std::string& why) {
    // Field 2: YYMMDD, the time reference, HHMMSS.
    int yy, mo, dd, h, mi, s;
    if (!digits(line, 6, 2, yy) || !digits(line, 8, 2, mo) || !digits(line, 10, 2, dd) ||
        !digits(line, 13, 2, h) || !digits(line, 15, 2, mi) || !digits(line, 17, 2, s) || mo < 1 || mo > 12 ||
        dd < 1 || h > 23 || mi > 59 || s > 60) {
        why = "no date and time";
        return false;
    }
    long long year = yy >= 80 ? 1900 + yy : 2000 + yy;
    if (dd > days_in_month(year, mo)) {
        why = "no date and time";
        return false;
    }
    long long t = (days_from_civil(year, mo, dd) + weeks * 7LL) * 86400 + h * 3600 + mi * 60 + s;
    const char ref = line[12];
    // GPS time runs ahead of UTC by the leap seconds of its date; a receiver on local time
    // gives no zone, so the server's session zone (PGTZ, or the server's) reads it.
    const bool gps = ref >= 'A' && ref <= 'G';
    const bool local = ref >= 'a' && ref <= 'g';
    if (gps) {
        long long y;
        int m, d;
        civil_from_days(t / 86400, y, m, d);
        t -= gps_minus_utc_s(y, m);
    }
    long long y;
    int m, d;
    civil_from_days(t / 86400, y, m, d);
    long long sod = t % 86400;
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld%s", y, m, d, sod / 3600, sod / 60 % 60,
                  sod % 60, local ? "" : "+00");
    row.time = text;
    if (!angle(line, 19, 2, 90, row.lat) || !angle(line, 27, 3, 180, row.lon)) {
        why = "no position";
        return false;
    }
    row.height_m = to_number(piece(line, 36, 5));
    row.speed_kmh = to_number(piece(line, 41, 3));
    row.course_deg = to_number(piece(line, 44, 3));
    const std::string sats = piece(line, 61, 1);
    row.sats_used = sats.size() == 1 && sats[0] >= '0' && sats[0] <= '9' ? sats[0] - '0' : 0;
    row.fix_mode = !valid_fix_letter(piece(line, 19, 1)) ? 1 : sats == "4" ? 3 : 2;
    const char dop = line.size() > 60 ? line[60] : ' ';
    row.dop = dop >= 'A' && dop <= 'Q' ? dop_class_top[dop - 'A'] : -1;
    return true;
}

std::string sql_text(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\0') continue;
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

std::string insert_sql(const std::string& station, const std::vector<FeedRow>& rows) {
    const bool comments = !rows.empty() && rows[0].has_comment;
    std::string sql = std::string("INSERT INTO ") + feed_table + " (station, time, geom, speed_kmh, course_deg, fix_mode, sats_used, dop" +
                      (comments ? ", comment" : "") + ") VALUES ";
    const std::string who = sql_text(station);
    char buf[256];
    for (size_t i = 0; i < rows.size(); ++i) {
        const FeedRow& r = rows[i];
        char dop[32] = "NULL";
        if (r.dop >= 0) std::snprintf(dop, sizeof dop, "%g", r.dop);
        std::snprintf(buf, sizeof buf, "'%s', 'SRID=4326;POINT Z (%.9f %.9f %g)', %g, %g, %d, %d, %s", r.time.c_str(),
                      r.lon, r.lat, r.height_m, r.speed_kmh, r.course_deg, r.fix_mode, r.sats_used, dop);
        sql += (i ? ", (" : "(") + who + ", " + buf + (comments ? ", " + sql_text(r.comment) : std::string()) + ")";
    }
    return sql + (comments ? " ON CONFLICT (station, time) DO UPDATE SET comment = EXCLUDED.comment"
                           : " ON CONFLICT (station, time) DO NOTHING");
}

// Stations that start together make the extension, the table and its indexes one after the
// other: each query string is one transaction, and the lock is held to its end. Without it the
// second CREATE ... IF NOT EXISTS can fail on the first one's row that is not committed yet.
std::string setup_lock_sql() { return std::string("SELECT pg_advisory_xact_lock(hashtext('") + feed_table + "')); "; }

std::string create_sql() {
    const std::string t = feed_table;
    return setup_lock_sql() + "SET standard_conforming_strings = on; "
           "CREATE EXTENSION IF NOT EXISTS postgis; "
           "CREATE TABLE IF NOT EXISTS " + t + " ("
           "id bigserial PRIMARY KEY, "
           "station text NOT NULL, "
           "time timestamptz NOT NULL, "
           "geom geometry(PointZ, 4326) NOT NULL, "
           "speed_kmh real, course_deg real, fix_mode smallint, sats_used smallint, dop real, "
           "comment text, "
           "CONSTRAINT " + t + "_station_time UNIQUE (station, time))";
}

std::string index_sql() {
    const std::string t = feed_table;
    return setup_lock_sql() + "CREATE INDEX IF NOT EXISTS " + t + "_geom ON " + t + " USING gist (geom); "
           "CREATE INDEX IF NOT EXISTS " + t + "_time ON " + t + " (time)";
}

std::string columns_sql() {
    return std::string("SELECT column_name, udt_name FROM information_schema.columns WHERE table_schema = "
                       "current_schema() AND table_name = '") + feed_table + "' ORDER BY ordinal_position";
}

std::string columns_mismatch(const std::vector<std::vector<std::string>>& columns) {
    std::string wrong;
    for (const auto& w : wanted) {
        std::string found;
        for (const auto& c : columns)
            if (c.size() == 2 && c[0] == w[0]) found = c[1];
        if (found == w[1]) continue;
        wrong += std::string(wrong.empty() ? "" : ", ") + w[0] +
                 (found.empty() ? std::string(" missing") : " is " + found + ", not " + w[1]);
    }
    return wrong;
}

}  // namespace gv
