// gpsview --gpx LOG [OUT]: a replay log (or any file of record lines) as a GPX 1.1 track.
#pragma once
#include <istream>
#include <ostream>
#include <string>

#include <pugixml.hpp>

namespace gv {

struct ExportFix;

// What became of the records of a log.
struct GpxCounts {
    long records = 0;       // record lines read
    long points = 0;        // track points written
    long segments = 0;
    long no_fix = 0;        // left out: the receiver marks no fix
    long bad_time = 0;      // left out: no possible date and time
    long bad_position = 0;  // left out: no possible position
    long left_out() const { return no_fix + bad_time + bad_position; }
};

// A gap of more than this between two points starts a new track segment.
constexpr long gpx_segment_gap_s = 60;

// Reads record lines from `in` (lines end in CR LF, CR or LF; other lines are skipped) and
// writes the GPX document to `out`; `name` names the track. With week_fix, dates move on past
// the receiver's week rollover as a replay's do with --week-fix, against the day `today`
// (days since 1970-01-01).
GpxCounts write_gpx(std::istream& in, std::ostream& out, const std::string& name, bool week_fix = false,
                    long long today = 0);
// The pieces, for the other GPX writers (the rehearsal, the live track): the next line of a
// log, ended as the replay ends them (CR LF, CR or LF), false at the end; the document's root
// with its namespaces; a fix as a track point; its time as GPX writes it.
bool next_log_line(std::streambuf& in, std::string& line);
pugi::xml_node start_gpx(pugi::xml_document& doc);
void add_gpx_point(pugi::xml_node seg, const ExportFix& f);
std::string gpx_time_text(const ExportFix& f);

// The command: LOG to OUT (standard output when OUT is empty); what was left out is said on
// stderr. Returns the exit status: 0, or 1 when LOG cannot be read or OUT written.
int gpx_command(const std::string& log, const std::string& out, bool week_fix = false, long long today = 0);

}  // namespace gv
