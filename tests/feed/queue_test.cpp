// The feed against a server of the test's own: the logs as the queue, batches in order at a
// bounded rate, a server away and back, an answer lost after the server stored a batch, a run
// killed and started again, a lost place file, and the failures the operator must be told.
// Time is the virtual clock's; the fake server holds its rows by station and time, as the
// table's key does.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

#include "feed/feed.h"
#include "serial/rig.h"
#include "support/run_gpsview.h"

using namespace gv;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// An insert's rows as the fake server reads them: station, time, point.
const std::regex insert_row(R"(\('([^']*)', '([^']*)', '([^']*)')");
// The comment at the end of a row of comments.
const std::regex comment_row(R"(\('([^']*)', '([^']*)', '[^']*', [^']*'((?:[^']|'')*)'\))");

const Rows our_columns = {{"id", "int8"},       {"station", "text"},     {"time", "timestamptz"},
                          {"geom", "geometry"}, {"speed_kmh", "float4"}, {"course_deg", "float4"},
                          {"fix_mode", "int2"}, {"sats_used", "int2"},   {"dop", "float4"},
                          {"comment", "text"}};

struct FakeServer {
    bool up = true;
    std::string login_refused;     // the server's words when it refuses the login
    bool lose_next_answer = false; // stores the next batch, then the connection breaks
    Rows columns = our_columns;
    std::map<std::pair<std::string, std::string>, std::string> rows;  // (station, time): point
    std::map<std::pair<std::string, std::string>, std::string> comments;
    long duplicates = 0;
    std::vector<size_t> batches;   // the rows of each insert, in order
    std::vector<double> batch_at;  // when each came
    std::vector<std::string> first_times;  // the first time of each insert
    const Clock* clock = nullptr;
};

class FakeDatabase : public Database {
public:
    explicit FakeDatabase(FakeServer& s) : s_(s) {}
    int connect_step(std::string& why) override {
        if (!s_.up) return fail(why, "connection refused");
        if (!s_.login_refused.empty()) return fail(why, s_.login_refused);
        return 1;
    }
    bool start(const std::string& sql, std::string& why) override {
        if (!s_.up) return fail(why, "server closed the connection unexpectedly") == 0;
        sql_ = sql;
        return true;
    }
    int finish(Rows& rows, std::string& why) override {
        if (!s_.up) return fail(why, "server closed the connection unexpectedly");
        if (sql_.rfind("INSERT", 0) == 0) {
            // A comment's record is in the table already, as it should be: no duplicate.
            const bool comment = sql_.find("DO UPDATE SET comment") != std::string::npos;
            size_t n = 0;
            for (std::sregex_iterator it(sql_.begin(), sql_.end(), insert_row), end; it != end; ++it, ++n) {
                if (n == 0) s_.first_times.push_back((*it)[2]);
                if (!s_.rows.emplace(std::make_pair((*it)[1].str(), (*it)[2].str()), (*it)[3].str()).second && !comment)
                    ++s_.duplicates;
            }
            if (comment) {
                for (std::sregex_iterator it(sql_.begin(), sql_.end(), comment_row), end; it != end; ++it)
                    s_.comments[{(*it)[1].str(), (*it)[2].str()}] = std::regex_replace((*it)[3].str(), std::regex("''"), "'");
            }
            s_.batches.push_back(n);
            s_.batch_at.push_back(monotonic_seconds(*s_.clock));
            if (s_.lose_next_answer) {
                s_.lose_next_answer = false;
                return fail(why, "server closed the connection unexpectedly");
            }
        } else {
            rows = s_.columns;
        }
        return 1;
    }
    bool broken() const override { return broken_; }

private:
    int fail(std::string& why, const std::string& what) {
        why = what;
        broken_ = what.find("FATAL") == std::string::npos;
        return -1;
    }
    FakeServer& s_;
    std::string sql_;
    bool broken_ = false;
};

class FakeMaker : public DatabaseMaker {
public:
    explicit FakeMaker(FakeServer& s) : s_(s) {}
    std::unique_ptr<Database> open(const std::string& conninfo, std::string& why) override {
        if (conninfo == "host='x") {
            why = "cannot read the connection string: unterminated quoted string";
            return nullptr;
        }
        return std::make_unique<FakeDatabase>(s_);
    }

private:
    FakeServer& s_;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void append(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream(path, std::ios::binary | std::ios::app) << serialtest::with_crlf(lines);
}

class Feed : public ::testing::Test {
protected:
    std::string dir = gvtest::make_temp_dir("feed");
    FakeServer server;
    FakeMaker maker{server};
    std::unique_ptr<Program> p;

    ~Feed() override { gvtest::remove_tree(dir); }

    std::string log_path(const std::string& name = "95010312.000") const { return dir + "/" + name; }

    // A live run's feed on its log, as set-up starts it.
    void start(const std::string& log_name = "95010312.000", const std::string& conninfo = "host=/tmp") {
        p = std::make_unique<Program>();
        ASSERT_TRUE(set_virtual_clock(p->con.clock, "1995-01-03T12:00:00"));
        server.clock = &p->con.clock;
        p->setup.data_dir = dir + "/";
        p->log.log_file_name = log_name;
        p->feed.conninfo = conninfo;
        p->feed.station = "A";
        p->feed.maker = &maker;
        start_feed(*p);
    }
    // The program's rounds over some seconds, at every wake of a wait (a tenth of a second).
    void run_for(double seconds) {
        for (double t = 0; t < seconds; t += 0.1) {
            advance_clock(p->con.clock, 0.1);
            feed_tick(*p);
        }
    }
    std::string title() const { return p->con.title_parts[static_cast<size_t>(TitlePart::feed)]; }
    size_t stored(const std::string& station = "A") const {
        size_t n = 0;
        for (const auto& [key, point] : server.rows) n += key.first == station;
        return n;
    }
    std::string place(const std::string& name = "95010312.000") const { return slurp(log_path(name) + ".fed"); }
};

}  // namespace

TEST_F(Feed, BatchesInOrderAtABoundedRate) {
    append(log_path(), serialtest::track(12 * 3600, 450));
    start();
    run_for(2);
    EXPECT_EQ(server.batches, (std::vector<size_t>{200, 200, 50}));
    EXPECT_EQ(server.first_times,
              (std::vector<std::string>{"1995-01-03 12:00:00+00", "1995-01-03 12:03:20+00", "1995-01-03 12:06:40+00"}));
    for (size_t i = 1; i < server.batch_at.size(); ++i)
        EXPECT_GE(server.batch_at[i] - server.batch_at[i - 1], feed_batch_gap_s - 1e-9);
    EXPECT_EQ(stored(), 450u);
    EXPECT_EQ(server.duplicates, 0);
    EXPECT_EQ(place(), std::to_string(450 * 110) + " A\n");
    EXPECT_EQ(title(), "db: all records stored");
    EXPECT_EQ(window_title(p->con), "gpsview - db: all records stored");
}

TEST_F(Feed, RecordsLoggedWhileTheServerIsAwayFollowWhenItIsBack) {
    const auto lines = serialtest::track(12 * 3600, 40);
    append(log_path(), {lines.begin(), lines.begin() + 10});
    start();
    run_for(0.5);
    EXPECT_EQ(stored(), 10u);
    server.up = false;
    advance_clock(p->con.clock, 189.5);   // 12:03:10
    append(log_path(), {lines.begin() + 10, lines.end()});
    run_for(20);
    EXPECT_EQ(stored(), 10u);
    // Since the batch found it gone, and why the tries since fail.
    EXPECT_EQ(title(), "db: unreachable since 12:03:10 (connection refused), 30 records waiting");
    EXPECT_EQ(place(), std::to_string(10 * 110) + " A\n") << "the place stays where the table is";
    server.up = true;
    run_for(9);   // the longest wait between two tries, and a batch
    EXPECT_EQ(stored(), 40u);
    EXPECT_EQ(server.duplicates, 0);
    EXPECT_EQ(title(), "db: all records stored");
}

TEST_F(Feed, ABatchStoredWithoutItsAnswerIsSentAgainAndStoredOnce) {
    append(log_path(), serialtest::track(12 * 3600, 30));
    server.lose_next_answer = true;
    start();
    run_for(5);
    EXPECT_EQ(server.batches, (std::vector<size_t>{30, 30}));
    EXPECT_EQ(server.duplicates, 30) << "the table's key passed over the batch sent again";
    EXPECT_EQ(stored(), 30u);
    EXPECT_EQ(place(), std::to_string(30 * 110) + " A\n");
}

TEST_F(Feed, ARunStartedAgainSendsWhatTheLastOneLeftFirst) {
    // The run before was killed with 20 of its 50 records in the table.
    const auto before = serialtest::track(12 * 3600, 50);
    append(log_path("95010311.000"), before);
    std::ofstream(log_path("95010311.000") + ".fed") << "2200 A\n";
    append(log_path("95010311.500"), serialtest::track(11 * 3600, 5));
    std::ofstream(log_path("95010311.500") + ".fed") << "550 B\n";   // another station's, in the same folder
    for (int i = 0; i < 20; ++i)
        server.rows[{"A", "1995-01-03 12:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "+00"}] = "";
    append(log_path(), serialtest::track(13 * 3600, 10));
    start();
    run_for(2);
    EXPECT_EQ(server.first_times, (std::vector<std::string>{"1995-01-03 12:00:20+00", "1995-01-03 13:00:00+00"}));
    EXPECT_EQ(stored(), 60u);
    EXPECT_EQ(server.duplicates, 0);
    EXPECT_EQ(place("95010311.000"), std::to_string(50 * 110) + " A\n");
    EXPECT_EQ(place("95010311.500"), "550 B\n") << "another station's log is not this one's to send";
    EXPECT_EQ(p->feed.logs.size(), 1u) << "a log that is all in the table leaves the queue";
}

TEST_F(Feed, ALostPlaceIsRebuiltFromTheTable) {
    append(log_path(), serialtest::track(12 * 3600, 30));
    start();
    run_for(1);
    ASSERT_EQ(stored(), 30u);
    std::remove((log_path() + ".fed").c_str());
    start();
    run_for(1);
    EXPECT_EQ(stored(), 30u);
    EXPECT_EQ(server.duplicates, 30);
    EXPECT_EQ(place(), std::to_string(30 * 110) + " A\n");
}

TEST_F(Feed, FailuresAreSaidAndTheLogKeepsEverything) {
    struct Case {
        const char* what;
        std::string conninfo;
        std::string login_refused;
        Rows columns;
        std::string title;
    };
    Rows other = our_columns;
    other[3] = {"geom", "text"};
    const Case cases[] = {
        {"a string that cannot be parsed", "host='x", "", our_columns,
         "db: cannot read the connection string: unterminated quoted string, 5 records waiting"},
        {"a login refused", "host=/tmp", "FATAL:  password authentication failed for user \"gv\"", our_columns,
         "db: unreachable since 12:00:00 (FATAL:  password authentication failed for user \"gv\"), 5 records waiting"},
        {"a table of that name with other columns", "host=/tmp", "", other,
         "db: table gpsview_track has other columns (geom is text, not geometry), 5 records waiting"},
    };
    for (const Case& c : cases) {
        std::remove(log_path().c_str());
        append(log_path(), serialtest::track(12 * 3600, 5));
        server.login_refused = c.login_refused;
        server.columns = c.columns;
        server.rows.clear();
        start("95010312.000", c.conninfo);
        run_for(0.05);
        EXPECT_EQ(title(), c.title) << c.what;
        EXPECT_EQ(stored(), 0u) << c.what;
        // The log goes on; the records it gains are counted as waiting.
        append(log_path(), serialtest::track(12 * 3600 + 5, 2));
        run_for(0.05);
        EXPECT_EQ(feed_waiting(*p), 7) << c.what;
        EXPECT_EQ(place(), "0 A\n") << c.what;
    }
}

TEST_F(Feed, CommentsGoToTheirRecordsRows) {
    const auto lines = serialtest::track(12 * 3600, 10);
    append(log_path(), lines);
    start();
    run_for(0.5);
    // F2 twice on the fourth record, once on the eighth; the run's comment file is made then.
    const std::string comments = dir + "/C5010312.000";
    append(comments, {lines[3], "bridge closed", lines[3], "detour east", lines[7], "O'Brien's farm"});
    p->log.comment_file_open = 1;
    p->log.comment_file_name = comments;
    run_for(0.5);
    EXPECT_EQ(stored(), 10u);
    EXPECT_EQ(server.comments, (std::map<std::pair<std::string, std::string>, std::string>{
                                   {{"A", "1995-01-03 12:00:03+00"}, "bridge closed; detour east"},
                                   {{"A", "1995-01-03 12:00:07+00"}, "O'Brien's farm"}}));
    EXPECT_EQ(slurp(comments + ".fed"), std::to_string(slurp(comments).size()) + " A\n");
    // An entry whose comment has not come yet waits for it.
    append(comments, {lines[9]});
    run_for(0.5);
    EXPECT_EQ(feed_waiting(*p), 0);
    std::ofstream(comments, std::ios::binary | std::ios::app) << "end\r\n";
    run_for(0.5);
    EXPECT_EQ((server.comments[{"A", "1995-01-03 12:00:09+00"}]), "end");
    EXPECT_EQ(title(), "db: all records stored");
}
