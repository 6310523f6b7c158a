// The log behind the player: its records counted a chunk at a time while the first ones are
// shown, and the record a move of so many seconds of the log's own clock leads to. Nothing of
// the log is kept, so a long one costs no memory; a seek by time reads it again.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string_view>

#include "export/export.h"
#include "export/pace.h"
#include "frame/player.h"

namespace gv {

namespace {

constexpr size_t count_chunk = 64 * 1024;

bool is_record(std::string_view line) {
    return line.size() >= 6 && (line.substr(0, 6) == "SONY73" || line.substr(0, 6) == "SONY80");
}

// Reads the log from byte `offset` a chunk at a time, the first piece after `tail` (a line cut
// by the end of the chunk before); calls each(line) for every record line, without its line
// end. False at the end of the file.
template <class Each>
bool read_log_chunk(const std::string& name, long long& offset, std::string& tail, Each each) {
    std::ifstream in(name, std::ios::binary);
    // Not filled before it is read over: the count reads the whole log, a chunk a record.
    const std::unique_ptr<char[]> chunk(new char[count_chunk]);
    size_t got = 0;
    if (in) {
        in.seekg(offset);
        in.read(chunk.get(), static_cast<std::streamsize>(count_chunk));
        got = static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0));
    }
    offset += static_cast<long long>(got);
    const bool last = got < count_chunk;
    const std::string_view all(chunk.get(), got);
    auto take = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (is_record(line)) each(line);
    };
    size_t start = 0;
    if (!tail.empty()) {
        // The line the chunk before ended in: its first part is kept, the rest starts here.
        const size_t nl = all.find('\n');
        tail.append(all.substr(0, nl));
        if (nl == std::string_view::npos && !last) return true;
        take(tail);
        tail.clear();
        if (nl == std::string_view::npos) return false;
        start = nl + 1;
    }
    for (size_t nl; start < all.size(); start = nl + 1) {
        nl = all.find('\n', start);
        if (nl == std::string_view::npos) {
            if (!last) break;
            nl = all.size();
        }
        take(all.substr(start, nl - start));
    }
    if (start < all.size()) tail.assign(all.substr(start));
    return !last;
}

// Calls each(record number, seconds of the log's own clock since the first record) for every
// record from the first, until each returns false. A step back, a gap of more than a minute or
// an unreadable time counts as no time.
template <class Each>
void walk_log_time(const std::string& name, Each each) {
    long long offset = 0;
    std::string tail;
    long n = 0;
    long elapsed = 0;
    int previous = -1;
    bool going = true;
    // A stop signal ends the walk: the program ends instead of seeking.
    while (going && !stop_signalled && read_log_chunk(name, offset, tail, [&](std::string_view line) {
        if (!going) return;
        const int tod = line.size() >= 19 ? record_time_of_day(std::string(line.substr(6, 13))) : -1;
        if (n > 0 && tod >= 0 && previous >= 0) elapsed += std::max(0, log_clock_step_s(previous, tod));
        previous = tod;
        going = each(++n, elapsed);
    })) {
    }
}

}  // namespace

void count_chunk_of_log(PlayerState& pl) {
    if (pl.counted) return;
    if (!read_log_chunk(pl.count_name, pl.count_offset, pl.count_tail, [&](std::string_view) { ++pl.records_counted; })) {
        pl.counted = true;
        pl.count_tail.clear();
    }
}

void count_whole_log(PlayerState& pl) {
    while (!pl.counted && !stop_signalled) count_chunk_of_log(pl);
}

// The record count a move of `seconds` of the log's time from `shown` records leads to: the
// first record that far on, or the last that far back (none: the start).
long seek_by_time(PlayerState& pl, long shown, int seconds) {
    count_whole_log(pl);
    const long m = records_in_log(pl);
    if (m <= 0) return 0;
    const long at = std::clamp(shown, 1L, m);
    long at_s = 0, found = seconds > 0 ? m : 0;
    walk_log_time(pl.count_name, [&](long n, long elapsed) {
        if (n == at) at_s = elapsed;
        if (seconds > 0 && n > at && elapsed - at_s >= seconds) {
            found = n;
            return false;
        }
        return seconds > 0 || n < at;
    });
    if (seconds > 0) return found;
    walk_log_time(pl.count_name, [&](long n, long elapsed) {
        if (elapsed <= at_s + seconds) found = n;
        return n < at;
    });
    return found;
}

}  // namespace gv
