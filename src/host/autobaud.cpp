// The receiver's speed, found by listening: a line is legible when it is a record ("SONY")
// or an NMEA sentence whose checksum is right; at a wrong speed only noise arrives. A USB
// receiver is most often at 4800 or 9600 bit/s, a u-blox board at 9600 or higher.
#include <string>

#include "host/autobaud.h"
#include "machine/console.h"
#include "machine/port.h"

namespace gv {

namespace {

constexpr const int (&speeds)[6] = receiver_speeds;
// Seconds of the console's clock, as every delay the program keeps.
constexpr double first_wait_s = autobaud_first_wait_s;
// At each speed tried: long enough for a 1 Hz receiver's next burst to come whole.
constexpr double per_speed_s = autobaud_per_speed_s;
constexpr size_t longest_line = 200;
constexpr int note_column = 9;  // the first cell inside the plot frame

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool legible_line(const std::string& line) {
    if (line.rfind("SONY", 0) == 0) return true;
    size_t star = line.rfind('*');
    if (line.empty() || line[0] != '$' || star == std::string::npos || star + 3 != line.size()) return false;
    unsigned char sum = 0;
    for (size_t k = 1; k < star; ++k) sum ^= static_cast<unsigned char>(line[k]);
    return hex(line[star + 1]) * 16 + hex(line[star + 2]) == sum;
}

struct AutoBaud {
    double since_s = 0;    // when the speed being tried was set
    int tried = -1;        // index into speeds of the speed being tried; -1 the port's own
    bool found = false;
    std::string line;
};

void start_autobaud(Channel& c, double now_s) {
    c.autobaud = std::make_shared<AutoBaud>();
    c.autobaud->since_s = now_s;
}

void autobaud_bytes(Channel& c, const char* bytes, size_t n) {
    AutoBaud& a = *c.autobaud;
    for (size_t k = 0; k < n && !a.found; ++k) {
        char b = bytes[k];
        if (b == '\r' || b == '\n') {
            a.found = legible_line(a.line);
            a.line.clear();
        } else if (a.line.size() < longest_line) {
            a.line += b;
        }
    }
}

void autobaud_step(Console& con, Channel& c) {
    AutoBaud& a = *c.autobaud;
    if (a.found) {
        if (a.tried >= 0) {
            // Said on row 24, where the program's own reports go, inside the plot frame so that
            // the speed bar at the left does not draw over it; the cursor is put back.
            std::string note = "Receiver found at " + std::to_string(c.settings.speed) + " bit/s";
            Screen& s = con.screen;
            int row = cursor_row(s), col = cursor_col(s);
            place_cursor(s, 24, note_column);
            write_text(s, note);
            place_cursor(s, row, col);
            set_title_part(con, TitlePart::receiver, c.name + ": " + std::to_string(c.settings.speed) + " bit/s");
        }
        c.autobaud.reset();
        return;
    }
    const double now = monotonic_seconds(con.clock);
    if (!c.port || now - a.since_s < (a.tried < 0 ? first_wait_s : per_speed_s)) return;
    a.tried = (a.tried + 1) % static_cast<int>(std::size(speeds));
    a.since_s = now;
    a.line.clear();
    c.settings.speed = speeds[a.tried];
    c.port->set_speed(c.settings.speed);
    set_title_part(con, TitlePart::receiver, c.name + ": nothing legible, trying " + std::to_string(c.settings.speed) + " bit/s");
}

}  // namespace gv
