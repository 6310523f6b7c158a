// NMEA 0183 from the receiver's records. The port is opened raw and non-blocking: the display
// must never wait for whoever reads the sentences (or for nobody reading them), so a sentence
// that does not fit at once is dropped whole. A sentence is never cut: the rest of one that
// went out in part is sent before anything else.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "export/nmea.h"
#include "machine/port.h"
#include "receiver/week_fix.h"

namespace gv {

struct NmeaPort {
    std::unique_ptr<Port> port;
    int baud = 4800;
    std::string path;
    std::string pending;   // the unsent rest of a sentence
    long written = 0, dropped = 0;
    bool failing = false;  // the last write failed with an error; said once on stderr
};

namespace {

std::string format(const char* fmt, auto... args) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, fmt, args...);
    return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

std::string time_text(const ExportFix& f) {
    return f.has_time ? format("%02d%02d%02d.00", f.hour, f.minute, f.second) : "";
}

// ddmm.mmmmm,N / dddmm.mmmmm,E; both empty without a fix.
std::string angle_text(double deg, int deg_digits, char pos, char neg) {
    double a = std::fabs(deg);
    int whole = static_cast<int>(std::floor(a));
    double minutes = (a - whole) * 60.0;
    return format(deg_digits == 2 ? "%02d%08.5f,%c" : "%03d%08.5f,%c", whole, minutes, deg < 0 ? neg : pos);
}

std::string position_text(const ExportFix& f) {
    if (!f.valid) return ",,,";
    return angle_text(f.lat_deg, 2, 'N', 'S') + "," + angle_text(f.lon_deg, 3, 'E', 'W');
}

std::string dop_text(double v) { return v > 0 ? format("%.1f", v) : ""; }

std::string zda(const ExportFix& f) {
    return format("GPZDA,%s,%02d,%02d,%04d,,", time_text(f).c_str(), f.day, f.month, f.year);
}

std::string rmc(const ExportFix& f) {
    std::string speed = f.valid && f.has_speed ? format("%.3f", f.speed_kmh / 1.852) : "";
    std::string course = f.valid && f.has_course ? format("%.1f", f.course_deg) : "";
    std::string date = f.has_time ? format("%02d%02d%02d", f.day, f.month, f.year % 100) : "";
    return "GPRMC," + time_text(f) + (f.valid ? ",A," : ",V,") + position_text(f) + "," + speed + "," +
           course + "," + date + ",,," + (f.valid ? "A" : "N");
}

std::string gga(const ExportFix& f) {
    // A record's sky knows how many satellites the fix uses; the old receiver's record has
    // only its digit.
    int in_use = 0;
    for (const ExportSatellite& sat : f.satellites) in_use += sat.state == 6 ? 1 : 0;
    std::string sats = f.from_sky ? format("%02d", in_use) : f.sats_used >= 0 ? format("%02d", f.sats_used) : "";
    std::string alt = f.valid && f.has_height ? format("%.1f", f.height_m) : "";
    return "GPGGA," + time_text(f) + "," + position_text(f) + (f.valid ? ",1," : ",0,") + sats + "," +
           dop_text(f.dop) + "," + alt + ",M,,M,,";
}

std::string gsa(const ExportFix& f) {
    std::string s = format("GPGSA,A,%d", f.valid ? f.dimensions : 1);
    int listed = 0;
    if (f.valid)
        for (const ExportSatellite& sat : f.satellites)
            if (sat.state == 6 && listed < 12) s += format(",%02d", sat.prn), ++listed;
    for (; listed < 12; ++listed) s += ",";
    // The receiver gives one DOP class: for a three-dimensional fix it is the PDOP. It stands
    // as the HDOP too, the value map programs look at.
    return s + "," + (f.dop_is_pdop ? dop_text(f.dop) : "") + "," + dop_text(f.dop) + ",";
}

// A record's sky goes out system by system, each with its talker and the numbers gpsd reads
// back for it: GPS 1-32, SBAS 33-64 (PRN 120-151; 152-158 as they are) and QZSS 193-202 with
// GP, as receivers of GPS and QZSS send them (gpsd before 3.23 reads no GQ); GLONASS 65-96
// with GL, Galileo 1-36 with GA, BeiDou 1-63 with GB, NavIC with GI.
struct SkyTalker {
    const char* talker;
    int systems[3];
};
constexpr SkyTalker sky_talkers[] = {
    {"GP", {gnss_gps, gnss_sbas, gnss_qzss}}, {"GL", {gnss_glonass, -1, -1}}, {"GA", {gnss_galileo, -1, -1}},
    {"GB", {gnss_beidou, -1, -1}},            {"GI", {gnss_navic, -1, -1}},
};

bool talks_for(const SkyTalker& t, const ExportSatellite& sat) {
    return sat.system == t.systems[0] || sat.system == t.systems[1] || sat.system == t.systems[2];
}

int nmea_number(const ExportSatellite& sat) {
    if (sat.system == gnss_sbas && sat.prn >= 120 && sat.prn <= 151) return sat.prn - 87;
    if (sat.system == gnss_glonass && sat.prn >= 1 && sat.prn <= 32) return sat.prn + 64;
    if (sat.system == gnss_qzss && sat.prn >= 1 && sat.prn <= 10) return sat.prn + 192;
    return sat.prn;
}

// In a GSA of several systems each satellite has the number of NMEA's extended list, as
// u-blox receivers send it and gpsd reads it: GPS 1-32, SBAS 33-64, GLONASS 65-96, QZSS
// 193-202, Galileo 301-336, BeiDou 401-463. NavIC has no place there: its satellites go in a
// GSA of their own with NMEA 4.11's system number 6.
int extended_number(const ExportSatellite& sat) {
    switch (sat.system) {
    case gnss_galileo: return sat.prn + 300;
    case gnss_beidou: return sat.prn + 400;
    default: return nmea_number(sat);
    }
}

// The satellites in use, twelve to a GSA: a fix of GPS (and SBAS) alone as the old receiver's
// goes, GP with the GPS numbers; a fix of several systems as GN with the extended numbers.
// (gpsd takes 201 and 202 for BeiDou; no QZSS satellite has those numbers yet.)
// Without any in use, one GSA with empty slots.
void add_sky_gsa(const ExportFix& f, std::vector<std::string>& out) {
    std::vector<int> used, navic;
    bool gps_only = true;
    for (const ExportSatellite& sat : f.satellites) {
        if (sat.state != 6) continue;
        if (sat.system == gnss_navic) navic.push_back(sat.prn);
        else used.push_back(extended_number(sat));
        gps_only = gps_only && (sat.system == gnss_gps || sat.system == gnss_sbas);
    }
    const std::string dops = "," + (f.dop_is_pdop ? dop_text(f.dop) : "") + "," + dop_text(f.dop) + ",";
    const std::string head = format("%sGSA,A,%d", gps_only ? "GP" : "GN", f.valid ? f.dimensions : 1);
    if (!f.valid) used.clear(), navic.clear();
    if (used.empty() && navic.empty()) {
        out.push_back(nmea_sentence(head + std::string(12, ',') + dops));
        return;
    }
    const auto add = [&](const std::vector<int>& numbers, const std::string& system) {
        for (size_t from = 0; from < numbers.size(); from += 12) {
            std::string g = head;
            for (size_t k = from; k < from + 12; ++k) g += k < numbers.size() ? format(",%02d", numbers[k]) : ",";
            out.push_back(nmea_sentence(g + dops + system));
        }
    };
    add(used, "");
    add(navic, ",6");
}

void add_sky_gsv(const ExportFix& f, std::vector<std::string>& out) {
    for (const SkyTalker& t : sky_talkers) {
        std::vector<const ExportSatellite*> sats;
        for (const ExportSatellite& sat : f.satellites)
            if (talks_for(t, sat)) sats.push_back(&sat);
        // GPS says so even with none in view, as the old receiver's sentences do.
        if (sats.empty() && t.systems[0] != gnss_gps) continue;
        const size_t n = sats.size(), pages = n == 0 ? 1 : (n + 3) / 4;
        for (size_t page = 0; page < pages; ++page) {
            std::string g = format("%sGSV,%zu,%zu,%02zu", t.talker, pages, page + 1, n);
            for (size_t k = page * 4; k < n && k < page * 4 + 4; ++k) {
                const ExportSatellite& sat = *sats[k];
                g += format(",%02d,", nmea_number(sat));
                if (sat.has_elevation) g += format("%02d", sat.elevation_deg);
                g += ",";
                if (sat.has_azimuth) g += format("%03d", sat.azimuth_deg);
                g += ",";
                if (sat.snr >= 0) g += format("%02d", sat.snr);
            }
            out.push_back(nmea_sentence(g));
        }
    }
}

void add_gsv(const ExportFix& f, std::vector<std::string>& out) {
    size_t n = f.satellites.size();
    size_t pages = n == 0 ? 1 : (n + 3) / 4;
    for (size_t page = 0; page < pages; ++page) {
        std::string s = format("GPGSV,%zu,%zu,%02zu", pages, page + 1, n);
        for (size_t k = page * 4; k < n && k < page * 4 + 4; ++k) {
            const ExportSatellite& sat = f.satellites[k];
            s += format(",%02d,%02d,%03d,%02d", sat.prn, sat.elevation_deg, sat.azimuth_deg, sat.level);
        }
        out.push_back(nmea_sentence(s));
    }
}

// One write that does not wait: the bytes taken, 0 when the port is full, -1 on an error (the
// device is gone or broken; a pseudo-terminal whose other end closed reads as EIO), which is
// said once on stderr until a write works again.
long write_now(NmeaPort& port, const std::string& bytes) {
    std::string why;
    long n = port.port->write_now(bytes.data(), bytes.size(), why);
    if (n > 0) {
        port.failing = false;
        return n;
    }
    if (n == 0) return 0;
    if (!port.failing)
        std::fprintf(stderr, "gpsview: NMEA port %s: %s; sentences are dropped while it lasts\n", port.path.c_str(),
                     why.c_str());
    port.failing = true;
    return -1;
}

// The rest of a sentence that went out in part; true when nothing is left of it.
bool flush_pending(NmeaPort& port) {
    while (!port.pending.empty()) {
        long n = write_now(port, port.pending);
        if (n == 0) return false;
        if (n < 0) port.pending.clear();  // lost with the device
        else port.pending.erase(0, static_cast<size_t>(n));
    }
    return true;
}

// A real serial line takes baud / 10 bytes a second; a queue longer than a second of it would
// only make the sentences late, so they are dropped instead.
bool queue_has_room(const NmeaPort& port, size_t more) {
    return port.port->queued() + more <= static_cast<size_t>(port.baud / 10);
}

void send(NmeaPort& port, const std::string& sentence) {
    if (!flush_pending(port) || !queue_has_room(port, sentence.size())) {
        ++port.dropped;
        return;
    }
    long n = write_now(port, sentence);
    if (n <= 0) {
        ++port.dropped;
        return;
    }
    ++port.written;
    port.pending = sentence.substr(static_cast<size_t>(n));
}

NmeaPort* port_of(const Options& o) { return o.export_state ? o.export_state->nmea.get() : nullptr; }

}  // namespace

std::string nmea_sentence(const std::string& body) {
    unsigned char sum = 0;
    for (unsigned char c : body) sum ^= c;
    return "$" + body + format("*%02X\r\n", sum);
}

std::vector<std::string> nmea_sentences(const ExportFix& f) {
    std::vector<std::string> out;
    if (f.has_time) out.push_back(nmea_sentence(zda(f)));
    out.push_back(nmea_sentence(rmc(f)));
    out.push_back(nmea_sentence(gga(f)));
    if (f.from_sky) {
        add_sky_gsa(f, out);
        add_sky_gsv(f, out);
    } else {
        out.push_back(nmea_sentence(gsa(f)));
        add_gsv(f, out);
    }
    return out;
}

bool parse_nmea_out(const std::string& text, std::string& path, int& baud, std::string& error) {
    path = text;
    baud = 4800;
    size_t comma = text.rfind(',');
    if (comma != std::string::npos) {
        std::string b = text.substr(comma + 1);
        if (b != "4800" && b != "9600") {
            error = "--nmea-out takes PATH or PATH,4800 or PATH,9600, not '" + text + "'";
            return false;
        }
        path = text.substr(0, comma);
        baud = std::stoi(b);
    }
    if (path.empty()) {
        error = "--nmea-out needs the path of a serial port or pseudo-terminal";
        return false;
    }
    return true;
}

bool open_nmea_port(Options& o, std::string& error) {
    // Held alone, as every port is: two programs writing sentences to one port would mix them.
    PortPath where;
    where.path = o.nmea_out;
    where.baud = o.nmea_baud;
    std::string why;
    int e = 0;
    std::unique_ptr<Port> device = open_host_port(where, PortData::nmea_out, why, e);
    if (!device) {
        error = "--nmea-out " + why;
        return false;
    }
    auto port = std::make_shared<NmeaPort>();
    port->port = std::move(device);
    port->baud = o.nmea_baud;
    port->path = o.nmea_out;
    if (!o.export_state) o.export_state = std::make_shared<ExportState>();
    o.export_state->nmea = port;
    return true;
}

void nmea_record(Program& p) {
    NmeaPort* port = port_of(p.con.options);
    if (!port) return;
    for (const std::string& s : nmea_sentences(decode_export_fix(p.rec, week_fix_record(p)))) send(*port, s);
}

long nmea_sentences_written(const Options& o) { return port_of(o) ? port_of(o)->written : 0; }
long nmea_sentences_dropped(const Options& o) { return port_of(o) ? port_of(o)->dropped : 0; }

}  // namespace gv
