// The feed's connection through libpq, without ever waiting: PQconnectStart and
// PQconnectPoll for the connect (each poll only once the socket is ready the way libpq asked
// for), PQsendQuery, PQflush and PQconsumeInput for a query. A program built without libpq
// keeps everything else and says so when --feed is asked for.
#include <poll.h>

#include <string>

#include "feed/feed.h"

#ifdef GPSVIEW_HAVE_LIBPQ
#include <libpq-fe.h>
#endif

namespace gv {

#ifdef GPSVIEW_HAVE_LIBPQ

namespace {

// libpq's messages end in a line end and may run over several lines: one line for the title.
std::string one_line(const char* message) {
    std::string out;
    // A null message counts as empty. The look at c[1] drops a line end that closes the text:
    // "a\nb\n" becomes "a; b".
    for (const char* c = message ? message : ""; *c; ++c) {
        if (*c != '\n') {
            out += *c;
        } else if (c[1] != '\0') {
            out += "; ";
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out.empty() ? "no reason given" : out;
}

// The server's notices ("relation already exists, skipping") are no news to the operator.
void no_notices(void*, const char*) {}

bool ready_for(int fd, short events) {
    // The timeout of 0 makes this a look, not a wait. An error or hang-up on the socket also
    // counts as ready, so that libpq gets to find it.
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Owns one connection and is driven by repeated calls: connect_step until it gives 1, then start
// and finish for one query at a time. connect_step and finish give 1 when done, 0 to be called
// again and -1 with why filled.
class Postgres : public Database {
public:
    explicit Postgres(PGconn* c) : conn_(c) { PQsetNoticeProcessor(conn_, no_notices, nullptr); }
    ~Postgres() override { PQfinish(conn_); }

    int connect_step(std::string& why) override {
        if (PQstatus(conn_) == CONNECTION_OK) return 1;
        if (PQstatus(conn_) == CONNECTION_BAD) return fail(why);
        const int fd = PQsocket(conn_);
        // wants_ starts as writing because libpq asks that a fresh connection be treated so. The
        // socket is fetched anew at each step, since libpq may change it while connecting.
        if (fd >= 0 && !ready_for(fd, wants_ == PGRES_POLLING_READING ? POLLIN : POLLOUT)) return 0;
        wants_ = PQconnectPoll(conn_);
        if (wants_ == PGRES_POLLING_FAILED) return fail(why);
        if (wants_ != PGRES_POLLING_OK) return 0;
        if (PQsetnonblocking(conn_, 1) != 0) return fail(why);
        return 1;
    }

    bool start(const std::string& sql, std::string& why) override {
        error_.clear();
        rows_.clear();
        if (!PQsendQuery(conn_, sql.c_str())) {
            why = one_line(PQerrorMessage(conn_));
            return false;
        }
        flushing_ = true;
        return true;
    }

    int finish(std::vector<std::vector<std::string>>& rows, std::string& why) override {
        if (flushing_) {
            int r = PQflush(conn_);
            if (r < 0) return fail(why);
            if (r > 0) return 0;
            flushing_ = false;
        }
        if (!PQconsumeInput(conn_)) return fail(why);
        // PQgetResult would block while libpq is busy, hence the test before each call. A null
        // result ends the query, and libpq takes no new one before it; so an error is held in
        // error_ until then instead of being returned at once.
        while (!PQisBusy(conn_)) {
            PGresult* res = PQgetResult(conn_);
            if (!res) {
                if (!error_.empty()) {
                    why = error_;
                    return -1;
                }
                rows = std::move(rows_);
                return 1;
            }
            take(res);
            PQclear(res);
        }
        return 0;
    }

    bool broken() const override { return PQstatus(conn_) == CONNECTION_BAD; }

private:
    int fail(std::string& why) {
        why = one_line(PQerrorMessage(conn_));
        return -1;
    }

    // The rows of the last result that has any; the first error of the query.
    void take(PGresult* res) {
        ExecStatusType s = PQresultStatus(res);
        if (s == PGRES_TUPLES_OK) {
            // A later row set replaces an earlier one, even when it is empty: SELECT 1; SELECT 2
            // leaves the single row 2.
            rows_.clear();
            for (int r = 0; r < PQntuples(res); ++r) {
                std::vector<std::string> row;
                // PQgetvalue gives an empty string for a NULL, so the two look the same in the
                // rows.
                for (int c = 0; c < PQnfields(res); ++c) row.emplace_back(PQgetvalue(res, r, c));
                rows_.push_back(std::move(row));
            }
        } else if (s != PGRES_COMMAND_OK && s != PGRES_EMPTY_QUERY && error_.empty()) {
            error_ = one_line(PQresultErrorMessage(res));
        }
    }

    PGconn* conn_;
    PostgresPollingStatusType wants_ = PGRES_POLLING_WRITING;
    bool flushing_ = false;
    std::string error_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace

bool conninfo_has_password(const std::string& conninfo, std::string& why) {
    // check_conninfo fails for two reasons, told apart here by the start of the message alone, so
    // its words "cannot read" must stay in step with this test.
    return !check_conninfo(conninfo, why) && why.rfind("cannot read", 0) != 0;
}

bool check_conninfo(const std::string& conninfo, std::string& why) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        why = "cannot read the connection string: " + one_line(error ? error : "out of memory");
        PQfreemem(error);
        return false;
    }
    bool password = false;
    // The array ends at a null keyword. An empty password passes; one inside a connection URI is
    // found too, as libpq has already parsed it.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (std::string(o->keyword) == "password" && o->val && *o->val) password = true;
    PQconninfoFree(options);
    if (password) {
        why = "the connection string carries a password, which would show in the process list and the "
              "logs; give it in ~/.pgpass, PGPASSWORD or a service file";
        return false;
    }
    return true;
}

std::unique_ptr<Database> open_database(Program& p, std::string& why) {
    if (p.feed.maker) return p.feed.maker->open(p.feed.conninfo, why);
    if (!check_conninfo(p.feed.conninfo, why)) return nullptr;
    const char* keys[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {p.feed.conninfo.c_str(), "gpsview", nullptr};
    // The last argument, 1, lets libpq expand dbname as a whole connection string; the fallback
    // name applies only where neither that string nor the environment gives one.
    PGconn* c = PQconnectStartParams(keys, values, 1);
    if (!c) {
        why = "out of memory";
        return nullptr;
    }
    return std::make_unique<Postgres>(c);
}

#else

bool conninfo_has_password(const std::string&, std::string&) { return false; }

bool check_conninfo(const std::string&, std::string& why) {
    why = "this gpsview was built without libpq (Debian: libpq-dev), so it has no feed";
    return false;
}

std::unique_ptr<Database> open_database(Program& p, std::string& why) {
    if (p.feed.maker) return p.feed.maker->open(p.feed.conninfo, why);
    // Called for its message; the result is false in this build whatever the string.
    check_conninfo(p.feed.conninfo, why);
    return nullptr;
}

#endif

}  // namespace gv
