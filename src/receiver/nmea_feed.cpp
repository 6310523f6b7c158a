// Where NMEA meets read_record: each line that is not a record and starts with "$" goes to the
// converter, which hands back a record line when an epoch is complete. With --nmea-log every
// sentence also goes, as received, to a file beside the log (the log's name with ".nmea"
// added), so that gpsd's tools and others can read the raw data later.
#include <cstdio>

#include "program/recovery.h"
#include "receiver/nmea_feed.h"
#include "receiver/nmea_in.h"
#include "receiver/receiver.h"

namespace gv {

namespace {

constexpr int raw_log_channel = 9;

void keep_raw(Program& p, const std::string& line) {
    NmeaState& s = p.nmea;
    if (!p.con.options.nmea_log || p.setup.input_mode != 1 || p.log.log_file_name.empty()) return;
    try {
        if (!s.raw_log_tried) {
            s.raw_log_tried = true;
            open_file(p.con, p.setup.data_dir + p.log.log_file_name + ".nmea", OpenMode::append, raw_log_channel);
            s.raw_log_open = true;
        }
        if (s.raw_log_open) write_to(p.con, raw_log_channel, line + "\r\n");
    } catch (const ConsoleError& e) {
        s.raw_log_open = false;
        // On the way out the program is ending already: the sentences still go to the log,
        // and the failure is only said.
        if (p.con.channels.closing) std::fprintf(stderr, "gpsview: %s\n", e.what());
        else recover(p, e, ErrorPlace::log_write);
    }
}

// Sentences with a bad checksum are dropped; the window title says how many.
void show_dropped(Program& p) {
    NmeaState& s = p.nmea;
    if (s.bad_checksums == 0 || s.bad_checksums == s.bad_shown) return;
    s.bad_shown = s.bad_checksums;
    set_title_part(p.con, TitlePart::receiver,
                   "NMEA: " + std::to_string(s.bad_checksums) + " sentence" + (s.bad_checksums == 1 ? "" : "s") +
                       " with a bad checksum dropped");
}

}  // namespace

bool take_receiver_line(Program& p, std::string& line) {
    // What the lines show the receiver's channel carries decides whether a Ctrl-Z from it ends
    // the input: a record says records, a sentence with a good checksum NMEA.
    DataKind& kind = p.con.channels.ch[1].data_kind;
    if (is_record_line(line)) {
        p.nmea.heard_records = true;
        kind = DataKind::records;
        return true;
    }
    if (p.nmea.heard_records || !is_nmea_line(line)) return false;
    keep_raw(p, line);
    const long bad_before = p.nmea.bad_checksums;
    bool ready = nmea_take_line(p.nmea, line, p.nmea.record);
    if (p.nmea.bad_checksums == bad_before) kind = DataKind::nmea;
    show_dropped(p);
    if (ready) line.swap(p.nmea.record);
    return ready;
}

bool nmea_last_record(Program& p, std::string& line) { return nmea_flush(p.nmea, line); }

}  // namespace gv
