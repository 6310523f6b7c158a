// A database connection that never waits: the feed (src/feed) asks it to move on at each of
// its ticks and looks at what came back. The host carries it out with libpq; tests put a
// fake of their own in its place.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace gv {

class Database {
public:
    virtual ~Database() = default;
    // Moves the connection on: 1 ready for a query, 0 still on the way, -1 failed (why says
    // how, in the server's words where it gave any).
    virtual int connect_step(std::string& why) = 0;
    // Starts one query (several statements may stand in it); false with why when it cannot
    // even be sent.
    virtual bool start(const std::string& sql, std::string& why) = 0;
    // The query's outcome: 0 not yet, 1 done (the rows of its last result, as text), -1 failed
    // with why. After a failure broken() says whether the connection itself is gone.
    virtual int finish(std::vector<std::vector<std::string>>& rows, std::string& why) = 0;
    virtual bool broken() const = 0;
};

// Where connections come from: unset, the host's libpq; a test sets its own.
class DatabaseMaker {
public:
    virtual ~DatabaseMaker() = default;
    virtual std::unique_ptr<Database> open(const std::string& conninfo, std::string& why) = 0;
};

}  // namespace gv
