// gpsd's own reading of a capture, as its regression suite keeps it beside the capture (a
// `.chk`): each sentence gpsd read, then the JSON reports it made of it, one a line. Read here
// cycle by cycle, so that a test can hold each record of ours against gpsd's reading of the
// same epoch.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gpsd_chk {

// One report: its members by name, numbers and words as written, strings without their
// quotes; the objects of its "satellites" list the same way. Nested objects are skipped.
struct Report {
    using Members = std::map<std::string, std::string>;
    Members members;
    std::vector<Members> satellites;
    bool has_satellites = false;
    bool has(const std::string& key) const { return members.count(key) > 0; }
    std::string text(const std::string& key) const;
    double number(const std::string& key) const;  // NaN when absent or not a number
};
// False when the line is not one JSON object.
bool parse_report(std::string_view line, Report& out);

struct Satellite {
    int gnssid = -1, svid = -1;  // gpsd's system (0 GPS, 1 SBAS, 2 Galileo, 3 BeiDou, 5 QZSS, 6 GLONASS)
    double el = 0, az = 0, ss = 0;  // NaN where gpsd has none
    bool used = false;
};

// gpsd's reading when one cycle of sentences has ended: its last TPV, the DOPs of its last SKY,
// and the satellites of the last SKY that listed them (they stay from cycle to cycle, as the
// receiver sends its satellites only now and then).
struct Cycle {
    // The fix sentences' "hhmmss[.sss]"; before any of them has had a time, a ZDA's or GLL's,
    // or else the time gpsd reported the cycle at; empty when there was none.
    std::string time;
    size_t first_line = 0;  // the .chk line of the cycle's first sentence, for messages
    Report tpv;
    double hdop, pdop;
    // The satellites in use by the SKY gpsd made of the cycle's GSA ("uSat"; GGA's count, which
    // gpsd reports too, is another); NaN when the cycle had no GSA.
    double used;
    std::vector<Satellite> sky;
    bool has_gsa = false;       // the cycle brought a GSA (some receivers send one every few cycles)
    // gpsd reported after the cycle's last RMC: its speed and course are the receiver's. gpsd
    // reports at the sentence it takes for the cycle's last, and works out a speed and course of
    // its own from two fixes when its report comes before the RMC.
    bool rmc_reported = true;
};

// The sentences of the .chk in order, and gpsd's reading at the end of each cycle. A cycle
// ends where an RMC, GGA or GNS brings another time than the cycle's, as a receiver's cycle
// ends; the sentences before the first timed one belong to the first cycle.
struct Capture {
    std::vector<std::string> sentences;
    std::vector<Cycle> cycles;
};
bool read_chk(const std::string& path, Capture& out);

}  // namespace gpsd_chk
