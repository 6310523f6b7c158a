// The logs as the feed's queue. A log only grows, by whole lines written in one go, so what
// lies between the place sent and the end of its last whole line is exactly what the table
// still lacks. The place file beside it is written whole (a new file renamed over the old),
// so a kill at any moment leaves the old place or the new one, never half of either.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "feed/feed.h"
#include "receiver/receiver.h"

namespace gv {

namespace {

namespace fs = std::filesystem;

long long size_of(const std::string& path) {
    std::error_code e;
    auto n = fs::file_size(path, e);
    return e ? -1 : static_cast<long long>(n);
}

// The whole lines of [from, to) of the file, without their line ends, and where each ends.
template <typename Take>
void each_line(const std::string& path, long long from, long long to, Take take) {
    std::ifstream in(path, std::ios::binary);
    if (!in || to <= from) return;
    in.seekg(from);
    std::string chunk(static_cast<size_t>(to - from), '\0');
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    chunk.resize(static_cast<size_t>(in.gcount()));
    size_t start = 0;
    for (size_t nl; (nl = chunk.find('\n', start)) != std::string::npos; start = nl + 1) {
        size_t end = nl > start && chunk[nl - 1] == '\r' ? nl - 1 : nl;
        if (!take(chunk.substr(start, end - start), from + static_cast<long long>(nl) + 1)) return;
    }
}

}  // namespace

std::string place_path(const std::string& log) { return log + ".fed"; }

bool read_place(const std::string& path, const std::string& station, long long& sent) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t space = line.find(' ');
    if (space == std::string::npos || line.substr(space + 1) != station) return false;
    char* end = nullptr;
    long long n = std::strtoll(line.c_str(), &end, 10);
    if (end != line.c_str() + space || n < 0) return false;
    sent = n;
    return true;
}

bool write_place(const std::string& path, const std::string& station, long long sent, std::string& why) {
    const std::string fresh = path + ".new";
    std::FILE* f = std::fopen(fresh.c_str(), "w");
    bool ok = f && std::fprintf(f, "%lld %s\n", sent, station.c_str()) > 0;
    ok = f && std::fflush(f) == 0 && ok;
    ok = f && std::fclose(f) == 0 && ok;
    ok = ok && std::rename(fresh.c_str(), path.c_str()) == 0;
    if (!ok) why = path + ": " + std::strerror(errno);
    return ok;
}

std::vector<std::string> unfinished_logs(const std::string& prefix, const std::string& station,
                                         const std::string& except) {
    std::vector<std::string> out;
    fs::path folder = fs::path(prefix + "x").parent_path();
    std::error_code e;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, e);
    if (e) return out;
    const std::string ext = ".fed";
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) continue;
        std::string log = (folder.empty() ? std::string() : folder.string() + "/") + name.substr(0, name.size() - ext.size());
        if (log == except || log.rfind(prefix, 0) != 0) continue;
        long long sent = 0;
        if (read_place(place_path(log), station, sent) && size_of(log) > sent) out.push_back(log);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool is_comment_file(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    return !name.empty() && name[0] == 'C';
}

void scan_log(FeedLog& log) {
    if (log.scanned < log.sent) log.scanned = log.sent;
    if (size_of(log.path) <= log.scanned) return;
    bool record_before = false;   // a comment file's record line, its comment still to come
    each_line(log.path, log.scanned, size_of(log.path), [&](const std::string& line, long long end) {
        if (log.comments && record_before) {
            record_before = false;
            ++log.waiting;
            log.scanned = end;
        } else if (log.comments && is_record_line(line)) {
            record_before = true;
        } else {
            if (is_record_line(line)) ++log.waiting;
            log.scanned = end;
        }
        return true;
    });
}

std::vector<std::string> read_batch(const FeedLog& log, long max, long long& end) {
    std::vector<std::string> lines;
    end = log.sent;
    // A long backlog is read a batch's worth at a time (a record is 110 bytes); only a window
    // without one whole line in it is read to the end.
    const long long window = static_cast<long long>(max) * 1024;
    for (long long to : {std::min(log.scanned, log.sent + window), log.scanned}) {
        bool record_before = false;
        each_line(log.path, log.sent, to, [&](const std::string& line, long long after) {
            if (log.comments && record_before) {
                record_before = false;
                lines.push_back(line);
                end = after;
                return true;
            }
            if (is_record_line(line)) {
                if (static_cast<long>(lines.size()) >= (log.comments ? 2 * max : max)) return false;
                lines.push_back(line);
                record_before = log.comments;
                if (record_before) return true;
            }
            end = after;
            return true;
        });
        if (record_before) lines.pop_back();
        if (end > log.sent) break;
    }
    return lines;
}

}  // namespace gv
