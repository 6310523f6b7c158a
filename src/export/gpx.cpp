// GPX 1.1 from a replay log, written with pugixml so that the document is well-formed whatever
// the log holds. GPX 1.1 has no element for speed and course; they go into Garmin's track point
// extension (v2), which map programs and Garmin's own tools read, and which any GPX reader may
// skip.
#include <pugixml.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "machine/channels.h"
#include "export/export.h"
#include "export/gpx.h"
#include "receiver/receiver.h"
#include "receiver/week_fix.h"

namespace gv {

namespace {

const char* const gpx_ns = "http://www.topografix.com/GPX/1/1";
const char* const tpx_ns = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";

std::string format(const char* fmt, auto... args) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, fmt, args...);
    return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// Only printable ASCII of a file name goes into the document, which must be valid UTF-8.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    return out;
}

void add_text(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(text.c_str());
}

}  // namespace

bool next_log_line(std::streambuf& in, std::string& line) {
    line.clear();
    int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) return false;
    for (; c != std::char_traits<char>::eof(); c = in.sbumpc()) {
        if (c == '\n') return true;
        if (c == '\r') {
            if (in.sgetc() == '\n') in.sbumpc();
            return true;
        }
        if (line.size() < line_limit) line += static_cast<char>(c);
    }
    return true;
}

std::string gpx_time_text(const ExportFix& f) {
    // A receiver set to local time does not say its zone: the time is written without one.
    return format("%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second) +
           (f.utc ? "Z" : "");
}

void add_gpx_point(pugi::xml_node seg, const ExportFix& f) {
    pugi::xml_node pt = seg.append_child("trkpt");
    pt.append_attribute("lat") = format("%.7f", f.lat_deg).c_str();
    // GPX keeps longitudes below 180: the meridian itself is written as -180.
    pt.append_attribute("lon") = format("%.7f", f.lon_deg >= 180 ? -180.0 : f.lon_deg).c_str();
    // The order of the children is the order the GPX schema gives.
    if (f.has_height) add_text(pt, "ele", format("%.10g", f.height_m));
    add_text(pt, "time", gpx_time_text(f));
    add_text(pt, "fix", f.dimensions == 3 ? "3d" : "2d");
    if (f.sats_used >= 0) add_text(pt, "sat", std::to_string(f.sats_used));
    if (f.dop > 0) add_text(pt, f.dop_is_pdop ? "pdop" : "hdop", format("%.1f", f.dop));
    if (f.has_speed || f.has_course) {
        pugi::xml_node tpx = pt.append_child("extensions").append_child("gpxtpx:TrackPointExtension");
        if (f.has_speed) add_text(tpx, "gpxtpx:speed", format("%.3f", f.speed_kmh / 3.6));
        if (f.has_course) add_text(tpx, "gpxtpx:course", format("%.10g", f.course_deg));
    }
}

pugi::xml_node start_gpx(pugi::xml_document& doc) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node gpx = doc.append_child("gpx");
    gpx.append_attribute("version") = "1.1";
    gpx.append_attribute("creator") = "gpsview " GPSVIEW_VERSION;
    gpx.append_attribute("xmlns") = gpx_ns;
    gpx.append_attribute("xmlns:gpxtpx") = tpx_ns;
    gpx.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    gpx.append_attribute("xsi:schemaLocation") =
        "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd "
        "http://www.garmin.com/xmlschemas/TrackPointExtension/v2 "
        "http://www.garmin.com/xmlschemas/TrackPointExtensionv2.xsd";
    return gpx;
}

GpxCounts write_gpx(std::istream& in, std::ostream& out, const std::string& name, bool week_fix, long long today) {
    pugi::xml_document doc;
    pugi::xml_node trk = start_gpx(doc).append_child("trk");
    add_text(trk, "name", printable(name));

    GpxCounts counts;
    RecordState rec;
    pugi::xml_node seg;
    int64_t last_s = 0;
    std::string line;
    for (std::streambuf& buf = *in.rdbuf(); next_log_line(buf, line);) {
        if (!is_record_line(line)) continue;
        ++counts.records;
        rec.record_line = line;
        cut_fields(rec);
        long long day = 0;
        const bool moves = week_fix && record_date_day(rec.field[2], day);
        ExportFix f = decode_export_fix(rec, moves ? replay_rollover_weeks(day, today) : 0);
        char letter = rec.field[3].empty() ? '\0' : rec.field[3][0];
        if (letter != 'N' && letter != 'S') {
            ++counts.no_fix;
            continue;
        }
        if (!f.valid) {
            ++counts.bad_position;
            continue;
        }
        if (!f.has_time) {
            ++counts.bad_time;
            continue;
        }
        if (!seg || f.epoch_s - last_s > gpx_segment_gap_s || last_s - f.epoch_s > gpx_segment_gap_s) {
            seg = trk.append_child("trkseg");
            ++counts.segments;
        }
        last_s = f.epoch_s;
        add_gpx_point(seg, f);
        ++counts.points;
    }
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return counts;
}

int gpx_command(const std::string& log, const std::string& out, bool week_fix, long long today) {
    std::ifstream in(log, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "gpsview: --gpx: cannot read %s: %s\n", log.c_str(), std::strerror(errno));
        return 1;
    }
    std::string name = log.substr(log.find_last_of('/') + 1);
    GpxCounts c;
    if (out.empty() || out == "-") {
        c = write_gpx(in, std::cout, name, week_fix, today);
        std::cout.flush();
        if (!std::cout) {
            std::fprintf(stderr, "gpsview: --gpx: cannot write the track to standard output\n");
            return 1;
        }
    } else {
        // Written beside OUT and renamed over it at the end, so that a failed export leaves no
        // half document, and OUT may even be the log itself.
        std::string tmp = out + ".XXXXXX";
        int fd = mkstemp(tmp.data());
        if (fd < 0) {
            std::fprintf(stderr, "gpsview: --gpx: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
            return 1;
        }
        // mkstemp makes the file private; a track is as readable as any file the user writes.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        close(fd);
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        c = write_gpx(in, file, name, week_fix, today);
        file.close();
        if (in.bad()) {
            std::remove(tmp.c_str());
            std::fprintf(stderr, "gpsview: --gpx: cannot read %s\n", log.c_str());
            return 1;
        }
        if (!file || std::rename(tmp.c_str(), out.c_str()) != 0) {
            int e = errno;
            std::remove(tmp.c_str());
            std::fprintf(stderr, "gpsview: --gpx: cannot write %s: %s\n", out.c_str(), std::strerror(e));
            return 1;
        }
    }
    std::fprintf(stderr, "gpsview: %ld records, %ld track points in %ld segments, %ld left out", c.records,
                 c.points, c.segments, c.left_out());
    if (c.left_out() > 0)
        std::fprintf(stderr, " (%ld without a fix, %ld with an impossible date or time, %ld with an impossible position)",
                     c.no_fix, c.bad_time, c.bad_position);
    std::fprintf(stderr, "\n");
    return 0;
}

}  // namespace gv
