// The feed: every logged record also into one PostgreSQL/PostGIS table, shared by many
// stations, with the log as the queue. A record goes to the table only after it is in the log;
// the place up to which the table holds a log is kept beside it in LOG.fed, moved on only once
// the server has said a batch is stored. The key on station and time, with an insert that
// passes over a row the table already has, makes a batch sent twice (after a kill, or a
// place file lost) harmless, so nothing is lost and nothing is stored twice.
//
// Nothing waits on the server: the connection is libpq's non-blocking one, moved on at every
// record and every wake of a wait, so the display, the log and the relay never notice it.
#pragma once
#include <string>
#include <vector>

#include "program/program.h"

namespace gv {

constexpr const char* feed_table = "gpsview_track";
constexpr long feed_batch_records = 200;     // records in one insert at most
constexpr double feed_batch_gap_s = 0.1;     // and at most ten inserts a second

// ---- A record as a row (row.cpp) ----

struct FeedRow {
    std::string time;      // timestamptz text: "2027-01-01 12:03:10+00", no zone for local time
    double lat = 0, lon = 0, height_m = 0;
    double speed_kmh = 0, course_deg = 0;
    int fix_mode = 1;      // 1 no fix, 2 two-dimensional, 3 three-dimensional (as gpsd counts)
    int sats_used = 0;
    double dop = -1;       // the upper end of the receiver's DOP class; -1 none
    bool has_comment = false;
    std::string comment;   // an F2 entry's
};

// The row of a record line; false (with why) for a line whose time or position cannot be read.
// weeks: how far the date is moved on across the GPS week rollover (receiver/week_fix.h).
bool feed_row(const std::string& line, int weeks, FeedRow& row, std::string& why);
// A text as an SQL string literal (standard_conforming_strings on: quotes doubled).
std::string sql_text(const std::string& s);
// One insert of the rows, passing over those the table has; rows with comments set the
// comment of a row the table has (the last comment of a record wins, sent again or not).
std::string insert_sql(const std::string& station, const std::vector<FeedRow>& rows);
// The table and its key when they are missing, the query of its columns, and once they are
// found right, the indexes that are missing.
std::string create_sql();
std::string columns_sql();
std::string index_sql();
// What is wrong with the table's columns (name, type) as the server lists them; "" when none.
std::string columns_mismatch(const std::vector<std::vector<std::string>>& columns);

// ---- The logs as the queue (queue.cpp) ----

std::string place_path(const std::string& log);
// The place file says station and bytes sent: "STATION BYTES". false when it is missing or
// unreadable (the whole log is sent again, the table passing over what it has) or another
// station's.
bool read_place(const std::string& path, const std::string& station, long long& sent);
bool write_place(const std::string& path, const std::string& station, long long sent, std::string& why);
// The logs in the folder of prefix (the GPS directory) that this station left with records
// not yet in the table, oldest name first; except leaves out the live run's own log.
std::vector<std::string> unfinished_logs(const std::string& prefix, const std::string& station,
                                         const std::string& except);
// A comment file (named as the log with "C" first) rather than a log.
bool is_comment_file(const std::string& path);
// Looks at what the log has gained since scanned: counts its whole record lines (a comment
// file's whole entries).
void scan_log(FeedLog& log);
// Up to max whole record lines from the log's sent place (a comment file's entries, each its
// record line and its comment); end is where the last one ends.
std::vector<std::string> read_batch(const FeedLog& log, long max, long long& end);

// ---- The connection and its rounds (feed.cpp) ----

// The live run's feed, once the log is open: its older logs first, then its own.
void start_feed(Program& p);
// A log or comment file into the queue, at the place its .fed file gives (made when missing).
void queue_log(Program& p, const std::string& path);
// One round: connects, retries, sends the next batch, takes its answer, says it in the title.
void feed_tick(Program& p);
void feed_tick_at(Program& p, double now_s);
long feed_waiting(const Program& p);
// On the way out: a little while for what waits, if the server is there.
void finish_feed(Program& p);
// --replay-feed LOG: the log into the table, then the exit status (0 all stored).
int replay_feed(Program& p, const std::string& log);

// The host's connection (host/database.cpp), or p.feed.maker's: started without waiting;
// nullptr with why when the string cannot be used or the program was built without libpq.
std::unique_ptr<Database> open_database(Program& p, std::string& why);
// Refused (with why) when the connection string cannot be parsed or carries a password: a
// password comes from libpq's own places (~/.pgpass, PGPASSWORD, a service file) only.
bool check_conninfo(const std::string& conninfo, std::string& why);
// The password part alone, for the command line: such a string is refused before anything
// runs (one that cannot be parsed is said by the feed, and the recording goes on).
bool conninfo_has_password(const std::string& conninfo, std::string& why);

}  // namespace gv
