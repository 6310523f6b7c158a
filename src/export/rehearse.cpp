// The beacon rehearsal. The records go through the receiver's own line taking (NMEA epochs
// become records as they do live) and the relay's own rule (beacon_turn) on a Program of their
// own, so that what is rehearsed cannot drift from what a live run sends; only why a beacon
// went is worked out here, after the rule has said that it goes.
#include "export/rehearse.h"
#include "receiver/sky_line.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "export/export.h"
#include "export/gpx.h"
#include "machine/text.h"
#include "receiver/aprs.h"
#include "receiver/nmea_feed.h"
#include "receiver/receiver.h"
#include "receiver/week_fix.h"

namespace gv {

namespace {

constexpr double km_per_mile = 1.609344;

// The rate SmartBeaconing gives at the current record's speed, as beacon_due takes it.
int smart_rate_now(const Program& p, float mph) {
    // Works on a copy. Without a slow rate of its own the beacon-interval answer stands in, so an
    // interval of 120 s becomes the rate for slow driving; p.aprs.smart itself stays unchanged.
    SmartBeaconSettings s = p.aprs.smart;
    if (!s.slow_rate_given) s.slow_rate_s = p.link.beacon_interval_s;
    return smart_beacon_rate_s(s, mph);
}

// Hours appear only from 3600 s on: 75 gives "1:15", 3675 gives "1:01:15". Expects a count that is
// not negative, which holds for the longest gap because it starts at 0 and only grows.
std::string hms_text(int64_t s) {
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return buf;
}

// hh:mm:ss of a record, from its field 2.
std::string record_hms(const std::string& record) {
    return chars(record, 14, 2) + ":" + chars(record, 16, 2) + ":" + chars(record, 18, 2);
}

// SmartBeaconing's values are named only for APRS frames. The slow rate falls back to the interval
// in the same way as in smart_rate_now, so the text shows the rate that was used.
std::string setting_text(const BeaconSetting& s, bool aprs) {
    std::string t = "every " + std::to_string(s.interval_s) + " s";
    if (!aprs) return "raw records, " + t;
    if (!s.smart) return "APRS, " + t;
    const SmartBeaconSettings& m = s.smart_settings;
    char buf[160];
    std::snprintf(buf, sizeof buf, "APRS, SmartBeaconing %g mph every %s, %g mph every %s, turns of %g+%g/mph after %s",
                  m.fast_speed_mph, hms_text(m.fast_rate_s).c_str(), m.slow_speed_mph,
                  hms_text(m.slow_rate_given ? m.slow_rate_s : s.interval_s).c_str(), m.turn_angle_deg, m.turn_slope,
                  hms_text(m.turn_time_s).c_str());
    return buf;
}

}  // namespace

// Each complete record goes through take_record, which counts it, decodes it and asks beacon_turn
// whether a beacon goes. The rule keeps its state in the Program between records, so each setting
// needs a run of its own over the whole log.
Rehearsal rehearse(std::istream& in, const AprsState& aprs, const BeaconSetting& setting, int16_t week_fix) {
    // A Program is large: on the heap, as main has it.
    auto owned = std::make_unique<Program>();
    Program& p = *owned;
    p.setup.input_mode = 1;  // the relay runs for a live receiver only
    p.setup.week_fix = week_fix;
    p.aprs.callsign = aprs.callsign;
    p.aprs.path = aprs.path;
    p.aprs.symbol = aprs.symbol;
    p.aprs.comment = aprs.comment;
    // A callsign decides the form of the whole run: with one the beacons are APRS frames, without
    // one raw records.
    p.aprs.kiss = !aprs.callsign.empty();
    p.aprs.smart_beacon = setting.smart;
    p.aprs.smart = setting.smart_settings;
    // An interval below 10 s is rehearsed as 10, so 5 becomes 10 and 45 stays 45.
    p.link.beacon_interval_s = setting.interval_s < 10 ? 10 : setting.interval_s;

    Rehearsal r;
    r.setting = setting;
    r.aprs = p.aprs.kiss;
    float last_beacon_mph = -1;
    auto take_record = [&](std::string& line) {
        // The swap avoids a copy but leaves the record before in the caller's line. cut_fields
        // must follow at once, since the decoding and the beacon rule work on the fields of the
        // current record.
        p.rec.record_line.swap(line);
        cut_fields(p.rec);
        ++r.records;
        std::string date;
        ExportFix f = decode_export_fix(p.rec, moved_on_date(p, date));
        if (f.valid) ++r.fixes;
        // The first record's turn sets the link up and asks the interval: it sends nothing.
        if (r.records == 1 || !beacon_turn(p)) return;
        RehearsedBeacon b;
        b.record_no = r.records;
        b.record = p.rec.record_line;
        b.has_time = f.has_time;
        // Every beacon gets some time, because summarise subtracts neighbouring ones. A record
        // without its own takes the link's beacon time, and has_time stays false, which keeps that
        // beacon out of the GPX.
        b.epoch_s = f.has_time ? f.epoch_s : static_cast<int64_t>(p.link.beacon_time_s);
        b.has_position = f.has_position;
        b.lat_deg = f.lat_deg;
        b.lon_deg = f.lon_deg;
        if (p.aprs.kiss) {
            std::string info = aprs_beacon_info(p);
            // The rule said that a beacon is due, but there is nothing to report. It is only
            // counted, and last_beacon_mph stays that of the last beacon listed.
            if (info.empty()) {
                ++r.no_report;
                return;
            }
            // The comma belongs to the path, so an empty path leaves the destination followed
            // directly by the colon.
            b.line = p.aprs.callsign + ">" + aprs_destination + (p.aprs.path.empty() ? "" : "," + p.aprs.path) + ":" + info;
        } else {
            b.line = std::string(line_without_sky(p.rec.record_line));  // what the link gets
        }
        // The reason is found by elimination. Say 40 s have passed. If the rate at this speed is
        // 60 s, time alone did not make the beacon due, so it was a turn. If the rate is now 30 s
        // but was 60 s at the last beacon's speed, the change of speed did it. If both rates are
        // 40 s or less, the interval had run out anyway.
        b.reason = "interval";
        if (p.aprs.kiss && p.aprs.smart_beacon) {
            float mph = static_cast<float>(record_speed_kmh(p) / km_per_mile);
            const float elapsed = p.link.beacon_elapsed_s;
            if (elapsed < static_cast<float>(smart_rate_now(p, mph)))
                b.reason = "turn";
            else if (last_beacon_mph >= 0 && elapsed < static_cast<float>(smart_rate_now(p, last_beacon_mph)))
                b.reason = "speed";
            // Set after the comparison, which needs the speed of the beacon before. The starting
            // value of -1 means there is none yet, so the first beacon is never put down to
            // "speed".
            last_beacon_mph = mph;
        }
        r.beacons.push_back(std::move(b));
    };
    std::string line;
    for (std::streambuf& buf = *in.rdbuf(); next_log_line(buf, line);)
        if (take_receiver_line(p, line)) take_record(line);
    // An NMEA epoch still being gathered when the input ends has no later sentence to complete it,
    // so it is asked for here; otherwise the drive's last record would be lost.
    if (nmea_last_record(p, line)) take_record(line);
    return r;
}

// The reasons are compared as text, so they must stay spelled as rehearse writes them. A new
// reason would count among the beacons but in none of the three figures.
RehearsalSummary summarise(const Rehearsal& r, const RehearsalLimits& limits) {
    RehearsalSummary s;
    s.beacons = static_cast<long>(r.beacons.size());
    for (size_t i = 0; i < r.beacons.size(); ++i) {
        const RehearsedBeacon& b = r.beacons[i];
        s.by_interval += b.reason == "interval";
        s.by_speed += b.reason == "speed";
        s.by_turn += b.reason == "turn";
        if (i == 0) continue;
        // Negative when the log's time steps back; such a pair is never the longest gap but does
        // count as close.
        int64_t gap = b.epoch_s - r.beacons[i - 1].epoch_s;
        // Of equal gaps the first is kept. The index is that of the earlier beacon, so the one
        // after it always exists.
        if (gap > s.longest_gap_s) {
            s.longest_gap_s = gap;
            s.longest_gap_from = static_cast<long>(i - 1);
        }
        // Both limits are strict. With 10 minutes a gap of 600 s is not long and 601 s is; with 30
        // s a gap of 29 s is close and 30 s is not.
        if (gap > static_cast<int64_t>(limits.gap_minutes) * 60) ++s.long_gaps;
        if (gap < limits.close_s) ++s.close;
    }
    return s;
}

// The summary must come from the same rehearsal, since longest_gap_from is used as an index into
// r.beacons. Every row repeats the label, so that the rows of two compared settings can be told
// apart.
std::string summary_text(const Rehearsal& r, const RehearsalSummary& s, const RehearsalLimits& limits) {
    const std::string label = r.setting.label.empty() ? "" : r.setting.label + ": ";
    std::string t = label + setting_text(r.setting, r.aprs) + "\n";
    auto row = [&](const std::string& text) { t += label + "  " + text + "\n"; };
    row(std::to_string(r.records) + " records, " + std::to_string(r.fixes) + " with a fix");
    row(std::to_string(s.beacons) + " beacons: " + std::to_string(s.by_interval) + " by the interval, " +
        std::to_string(s.by_speed) + " by a change of speed, " + std::to_string(s.by_turn) + " in a turn");
    if (r.no_report > 0) row(std::to_string(r.no_report) + " due without a position to report");
    if (s.beacons > 1) {
        const RehearsedBeacon& from = r.beacons[static_cast<size_t>(s.longest_gap_from)];
        const RehearsedBeacon& to = r.beacons[static_cast<size_t>(s.longest_gap_from) + 1];
        row("longest gap " + hms_text(s.longest_gap_s) + ", records " + std::to_string(from.record_no) + " to " +
            std::to_string(to.record_no) + " (" + record_hms(from.record) + " to " + record_hms(to.record) + ")");
    } else {
        row("longest gap: none, fewer than two beacons");
    }
    row(std::to_string(s.long_gaps) + (s.long_gaps == 1 ? " gap" : " gaps") + " over " +
        std::to_string(limits.gap_minutes) + " minutes");
    row(std::to_string(s.close) + " beacons closer than " + std::to_string(limits.close_s) + " s to the one before");
    return t;
}

std::string beacon_output_line(const Rehearsal& r, const RehearsedBeacon& b) {
    return b.line + "\t" + (r.setting.label.empty() ? "" : r.setting.label + " ") + b.reason + "\t" + b.record;
}

// Needs `in` at the start of the log: the waypoints come from the runs, but the track is read from
// the stream.
bool write_rehearsal_gpx(std::istream& in, const std::vector<Rehearsal>& runs, const std::string& name,
                         std::ostream& out) {
    pugi::xml_document doc;
    pugi::xml_node gpx = start_gpx(doc);
    // The schema has the waypoints before the track.
    for (const Rehearsal& r : runs) {
        for (const RehearsedBeacon& b : r.beacons) {
            if (!b.has_position || !b.has_time) continue;
            // A beacon keeps its record's text rather than the decoded fix, and gpx_time_text
            // takes a fix, so the record is decoded again.
            RecordState rec;
            rec.record_line = b.record;
            cut_fields(rec);
            ExportFix f = decode_export_fix(rec);
            pugi::xml_node w = gpx.append_child("wpt");
            char deg[32];
            std::snprintf(deg, sizeof deg, "%.7f", f.lat_deg);
            w.append_attribute("lat") = deg;
            // GPX allows longitudes from -180 up to but not including 180, so the 180th meridian
            // is written as -180.
            std::snprintf(deg, sizeof deg, "%.7f", f.lon_deg >= 180 ? -180.0 : f.lon_deg);
            w.append_attribute("lon") = deg;
            w.append_child("time").append_child(pugi::node_pcdata).set_value(gpx_time_text(f).c_str());
            std::string label = (r.setting.label.empty() ? "" : r.setting.label + " ") + b.reason + " " +
                                record_hms(b.record);
            w.append_child("name").append_child(pugi::node_pcdata).set_value(label.c_str());
            std::string desc;
            // Bytes outside printable ASCII become '?', as XML cannot hold most control characters
            // and a stray high byte would not be valid UTF-8.
            for (unsigned char c : b.line) desc += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
            w.append_child("desc").append_child(pugi::node_pcdata).set_value(desc.c_str());
        }
    }
    pugi::xml_node trk = gpx.append_child("trk");
    trk.append_child("name").append_child(pugi::node_pcdata).set_value(name.c_str());
    RecordState rec;
    pugi::xml_node seg;
    int64_t last_s = 0;
    std::string line;
    for (std::streambuf& buf = *in.rdbuf(); next_log_line(buf, line);) {
        if (!is_record_line(line)) continue;
        rec.record_line = line;
        cut_fields(rec);
        ExportFix f = decode_export_fix(rec);
        if (!f.valid || !f.has_time) continue;
        // A new segment starts at the first point and at a jump in time beyond the limit, forward
        // or back, so that no line is drawn across it. Records without a fix or a time do not move
        // last_s.
        if (!seg || f.epoch_s - last_s > gpx_segment_gap_s || last_s - f.epoch_s > gpx_segment_gap_s)
            seg = trk.append_child("trkseg");
        last_s = f.epoch_s;
        add_gpx_point(seg, f);
    }
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    // The save returns no result of its own, so the stream's state tells whether the writing
    // worked.
    return static_cast<bool>(out);
}

bool rehearse_settings(const Options& o, const AprsState& aprs, RehearseCommand& c, std::string& why) {
    c.log = o.rehearse_log;
    // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
    // "logs/a.log" gives "a.log.beacons.gpx" in the current folder.
    std::string base = c.log.substr(c.log.find_last_of('/') + 1);
    c.gpx_out = o.rehearse_gpx.empty() ? base + ".beacons.gpx" : o.rehearse_gpx == "-" ? "" : o.rehearse_gpx;
    c.limits.gap_minutes = o.gap_minutes;
    BeaconSetting first;
    first.interval_s = static_cast<int16_t>(o.beacon_interval);
    first.smart = aprs.smart_beacon;
    first.smart_settings = aprs.smart;
    c.settings = {first};
    if (o.compare.empty()) return true;
    BeaconSetting second = first;
    const std::string& t = o.compare;
    // At most five digits keep std::stoi within int, and the cut to 32767 keeps the result within
    // int16_t: 40000 becomes 32767. Longer numbers go on to parse_smart_beacon.
    if (t.find_first_not_of("0123456789") == std::string::npos && t.size() <= 5) {
        second.smart = false;
        second.interval_s = static_cast<int16_t>(std::min(std::stoi(t), 32767));
    } else if (t == "smart") {
        second.smart = true;
        // The word "smart" means the default values, not those of the first setting, which
        // `second` was copied from.
        second.smart_settings = SmartBeaconSettings{};
    } else {
        second.smart = true;
        if (!parse_smart_beacon(t, second.smart_settings, why)) {
            why = "--compare takes SECONDS, smart, or SmartBeaconing's values: " + why;
            return false;
        }
    }
    if (second.smart && aprs.callsign.empty()) {
        why = "--compare: SmartBeaconing sends APRS beacons, which need --callsign CALL[-SSID]";
        return false;
    }
    // Labels are set only when two settings are compared, so a single run's lines carry no prefix.
    c.settings[0].label = "A";
    second.label = "B";
    c.settings.push_back(second);
    return true;
}

// The log is opened anew for each setting and once more for the track. The beacons are written and
// checked before the summary and the GPX, so a failure there ends the command without either.
int rehearse_command(const RehearseCommand& c, const AprsState& aprs) {
    std::vector<Rehearsal> runs;
    for (const BeaconSetting& s : c.settings) {
        std::ifstream in(c.log, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "gpsview: --rehearse: cannot read %s: %s\n", c.log.c_str(), std::strerror(errno));
            return 1;
        }
        runs.push_back(rehearse(in, aprs, s, c.week_fix));
    }
    for (const Rehearsal& r : runs)
        for (const RehearsedBeacon& b : r.beacons) std::cout << beacon_output_line(r, b) << '\n';
    // Output may still sit in the buffer, so a full disk or closed pipe can show only after the
    // flush.
    std::cout.flush();
    if (!std::cout) {
        std::fprintf(stderr, "gpsview: --rehearse: cannot write the beacons to standard output\n");
        return 1;
    }
    for (const Rehearsal& r : runs) std::fputs(summary_text(r, summarise(r, c.limits), c.limits).c_str(), stderr);
    if (c.gpx_out.empty()) return 0;
    std::ifstream in(c.log, std::ios::binary);
    std::ofstream out(c.gpx_out, std::ios::binary | std::ios::trunc);
    std::string name = c.log.substr(c.log.find_last_of('/') + 1);
    std::string shown;
    for (unsigned char ch : name) shown += ch >= 0x20 && ch < 0x7f ? static_cast<char>(ch) : '?';
    // The close comes before the last test because the final bytes are written by it, and a
    // failure there must count too.
    if (!out || !write_rehearsal_gpx(in, runs, shown, out) || (out.close(), !out)) {
        std::fprintf(stderr, "gpsview: --rehearse: cannot write %s: %s\n", c.gpx_out.c_str(), std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "gpsview: the track and its beacons in %s\n", c.gpx_out.c_str());
    return 0;
}

}  // namespace gv
