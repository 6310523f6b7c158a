// --gpx-live: the log's records as a GPX 1.1 track beside it (LOG.gpx), a whole document at
// every moment. The closing tags always follow the last point; a point is one write at the
// place where they start, of the point and the closing tags again, so that a program killed
// between two writes leaves a closed document, and a reader between two writes reads one.
// After the closing tags the file holds blanks, which a document may end with: a point is
// written over them and never past the file's end, so that a reader never sees the file grow
// by part of a point (the system makes a file longer page by page as a write goes on). The
// blanks are laid ahead, a page or two at a time, before the point that needs them.
// The disk is asked to keep it at most once a second. A comment's waypoint has to stand
// before the track, so the file is then written anew beside itself and renamed over itself,
// which a reader also sees whole. What a power cut leaves (a write half on the disk) is cut
// back to its last whole point and closed when the next run opens the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "export/export.h"
#include "export/gpx.h"
#include "logging/logging.h"
#include "receiver/receiver.h"
#include "receiver/week_fix.h"

namespace gv {

namespace {

const std::string track_end = "  </trk>\n</gpx>\n";
const std::string segment_end = "    </trkseg>\n";
const std::string point_end = "</trkpt>\n";

std::string closing(const GpxLiveState& g) { return (g.in_segment ? segment_end : "") + track_end; }

void say(Program& p, const std::string& why) {
    set_title_part(p.con, TitlePart::note, "GPX " + p.gpx_live.path + ": " + why);
    std::fprintf(stderr, "gpsview: --gpx-live: %s: %s\n", p.gpx_live.path.c_str(), why.c_str());
}

// A write that fails (a full disk) ends the live GPX; what is on the disk stays a document.
void give_up(Program& p, const std::string& what) {
    say(p, what + ": " + std::strerror(errno) + "; the GPX stops here");
    p.gpx_live.fd.reset();
}

// The blanks laid after the closing tags: room for several points.
constexpr long long blank_room = 8192;

bool write_at(int fd, const std::string& text, long long at) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(at + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::shared_ptr<int> hold(int fd) {
    return std::shared_ptr<int>(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
}

bool read_whole(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    for (long long at = 0;;) {
        ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
}

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The start of a new document: the declaration, the root and an empty track.
std::string new_document(const std::string& name) {
    pugi::xml_document doc;
    pugi::xml_node trk = start_gpx(doc).append_child("trk");
    trk.append_child("name").append_child(pugi::node_pcdata).set_value(name.c_str());
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// A file from an earlier run of the same log: continued when it is closed, cut back to its
// last whole point and closed when it is not. False when it is no document of ours.
bool take_over(GpxLiveState& g, std::string& text) {
    g.file_end = static_cast<long long>(text.size());
    size_t last = text.find_last_not_of(' ');
    text.resize(last == std::string::npos ? 0 : last + 1);
    if (text.empty()) return false;
    if (ends_with(text, segment_end + track_end)) {
        g.in_segment = true;
        g.body_end = static_cast<long long>(text.size() - segment_end.size() - track_end.size());
        return true;
    }
    if (ends_with(text, track_end)) {
        g.in_segment = false;
        g.body_end = static_cast<long long>(text.size() - track_end.size());
        return true;
    }
    size_t cut = text.rfind(point_end);
    if (cut != std::string::npos) {
        g.in_segment = true;
        cut += point_end.size();
    } else if ((cut = text.rfind("</name>\n")) != std::string::npos && text.find("<trk>") < cut) {
        g.in_segment = false;
        cut += 8;
    } else {
        return false;
    }
    text.resize(cut);
    g.body_end = static_cast<long long>(cut);
    return true;
}

// Blanks from the file's end on, so that it holds at least `needed` bytes and some room beyond.
bool lay_blanks(GpxLiveState& g, long long needed) {
    if (needed <= g.file_end) return true;
    const long long end = needed + blank_room;
    if (!write_at(*g.fd, std::string(static_cast<size_t>(end - g.file_end), ' '), g.file_end)) return false;
    g.file_end = end;
    return true;
}

bool open_live(Program& p) {
    GpxLiveState& g = p.gpx_live;
    g.tried = true;
    g.path = p.setup.data_dir + p.log.log_file_name + ".gpx";
    int fd = ::open(g.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        say(p, std::string("cannot open: ") + std::strerror(errno));
        return false;
    }
    g.fd = hold(fd);
    std::string text;
    if (!read_whole(fd, text)) {
        give_up(p, "cannot read");
        return false;
    }
    if (text.empty() || !take_over(g, text)) {
        if (!text.empty()) {
            // Not a document this program left: kept under another name, not written over.
            std::string aside = g.path + ".unreadable";
            if (std::rename(g.path.c_str(), aside.c_str()) != 0) {
                give_up(p, "cannot move the unreadable file aside");
                return false;
            }
            say(p, "an unreadable file of that name is now " + aside);
            g.fd.reset();
            fd = ::open(g.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) {
                say(p, std::string("cannot open: ") + std::strerror(errno));
                return false;
            }
            g.fd = hold(fd);
        }
        // Written whole beside the name and renamed over it: no reader sees it half made.
        std::string doc = new_document(p.log.log_file_name);
        g.in_segment = false;
        g.body_end = static_cast<long long>(doc.size() - track_end.size());
        doc += std::string(static_cast<size_t>(blank_room), ' ');
        g.file_end = static_cast<long long>(doc.size());
        std::string tmp = g.path + ".new";
        int made = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (made < 0) {
            give_up(p, "cannot write");
            return false;
        }
        std::shared_ptr<int> next = hold(made);
        if (!write_at(made, doc, 0) || std::rename(tmp.c_str(), g.path.c_str()) != 0) {
            std::remove(tmp.c_str());
            give_up(p, "cannot write");
            return false;
        }
        g.fd = next;
        return true;
    }
    // Cut back (or already closed): the closing tags go where the last whole element ends, and
    // blanks over whatever an earlier run left after it. For a file that was closed, that
    // writes what is there already.
    const long long tail = g.body_end + static_cast<long long>(closing(g).size());
    std::string fill = closing(g);
    if (g.file_end > tail) fill += std::string(static_cast<size_t>(g.file_end - tail), ' ');
    if (!write_at(fd, fill, g.body_end) || !lay_blanks(g, tail)) {
        give_up(p, "cannot close the track an earlier run left");
        return false;
    }
    g.file_end = std::max(g.file_end, tail);
    return true;
}

bool ready(Program& p) {
    if (!p.con.options.gpx_live || p.setup.input_mode != 1 || p.log.log_file_name.empty()) return false;
    if (!p.gpx_live.tried) open_live(p);
    return static_cast<bool>(p.gpx_live.fd);
}

void keep_on_disk(Program& p) {
    GpxLiveState& g = p.gpx_live;
    double now = monotonic_seconds(p.con.clock);
    if (g.synced_at_s >= 0 && now - g.synced_at_s < 1.0) return;
    g.synced_at_s = now;
    if (fdatasync(*g.fd) != 0) give_up(p, "cannot sync");
}

std::string node_text(pugi::xml_node n, unsigned depth) {
    std::ostringstream out;
    n.print(out, "  ", pugi::format_default, pugi::encoding_utf8, depth);
    return out.str();
}

// The fix of a record line, its date moved on as the display moves it.
ExportFix fix_of(Program& p, const std::string& line, bool current) {
    if (current) return decode_export_fix(p.rec, week_fix_record(p));
    RecordState rec;
    rec.record_line = line;
    cut_fields(rec);
    return decode_export_fix(rec);
}

void add_point(Program& p, const std::string& line, bool current) {
    if (!ready(p)) return;
    GpxLiveState& g = p.gpx_live;
    ExportFix f = fix_of(p, line, current);
    if (!f.valid || !f.has_time) return;
    pugi::xml_document doc;
    pugi::xml_node seg = doc.append_child("trkseg");
    add_gpx_point(seg, f);
    std::string text = node_text(seg.first_child(), 3);
    // A new run, or a gap as --gpx makes one, starts a segment.
    const long long gap = f.epoch_s - g.last_epoch_s;
    if (!g.have_last || gap > gpx_segment_gap_s || -gap > gpx_segment_gap_s || !g.in_segment)
        text = (g.in_segment ? segment_end : "") + "    <trkseg>\n" + text;
    g.have_last = true;
    g.last_epoch_s = f.epoch_s;
    g.in_segment = true;
    const std::string whole = text + closing(g);
    if (!lay_blanks(g, g.body_end + static_cast<long long>(whole.size())) || !write_at(*g.fd, whole, g.body_end))
        return give_up(p, "cannot write");
    g.body_end += static_cast<long long>(text.size());
    keep_on_disk(p);
}

}  // namespace

void gpx_live_record(Program& p) { add_point(p, p.rec.record_line, true); }

void gpx_live_line(Program& p, const std::string& line) { add_point(p, line, false); }

void gpx_live_comment(Program& p, const std::string& record, const std::string& comment) {
    if (!ready(p)) return;
    GpxLiveState& g = p.gpx_live;
    ExportFix f = fix_of(p, record, false);
    if (!f.has_position) return;
    pugi::xml_document doc;
    pugi::xml_node w = doc.append_child("wpt");
    char deg[32];
    std::snprintf(deg, sizeof deg, "%.7f", f.lat_deg);
    w.append_attribute("lat") = deg;
    std::snprintf(deg, sizeof deg, "%.7f", f.lon_deg >= 180 ? -180.0 : f.lon_deg);
    w.append_attribute("lon") = deg;
    if (f.has_time) w.append_child("time").append_child(pugi::node_pcdata).set_value(gpx_time_text(f).c_str());
    // The document is UTF-8: what a comment may hold beyond ASCII is shown as '?'.
    std::string name;
    for (unsigned char c : comment) name += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    w.append_child("name").append_child(pugi::node_pcdata).set_value(name.c_str());
    std::string text = node_text(w, 1);

    std::string whole;
    if (!read_whole(*g.fd, whole)) return give_up(p, "cannot read");
    size_t at = whole.find("\n  <trk>\n");
    if (at == std::string::npos) return;
    whole.insert(at + 1, text);
    std::string tmp = g.path + ".new";
    const long long file_end = static_cast<long long>(whole.size());
    int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return give_up(p, "cannot write the waypoint");
    std::shared_ptr<int> next = hold(fd);
    if (!write_at(fd, whole, 0) || fdatasync(fd) != 0 || std::rename(tmp.c_str(), g.path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return give_up(p, "cannot write the waypoint");
    }
    g.fd = next;
    g.body_end += static_cast<long long>(text.size());
    g.file_end = file_end;
    g.synced_at_s = monotonic_seconds(p.con.clock);
}

}  // namespace gv
