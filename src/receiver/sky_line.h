// Every satellite of every system on the record line. The record's 108 columns hold eight
// channels and number only GPS satellites; a record made from NMEA or gpsd carries the whole
// sky after column 108, where the log keeps it and a replay reads it back, so that the replay
// shows what the live run showed. A record without it (the old receiver's) is shown as ever.
//
// After column 108: "|GNSS", then for each satellite a blank and thirteen characters:
//   the system's letter (RINEX's: G GPS, R GLONASS, E Galileo, C BeiDou, J QZSS, S SBAS,
//   I NavIC), its number within the system in three digits (SBAS by its PRN, 120-158), the
//   elevation with its sign in two digits, the azimuth in three, the signal in dB-Hz in two,
//   and "U" when the fix uses it, "-" when not. "---", "---" and "--" stand for an elevation,
//   azimuth or signal not known.
//   "...|GNSS G005+0611019U R012+53144---" is GPS 5 at 6 degrees, azimuth 110, 19 dB-Hz, used,
//   and GLONASS 12 at 53 degrees, azimuth 144, no signal, not used.
// The satellites come in the order of the channels: those used first, then the strongest,
// ties by system and number, so that channel k of the table is the k-th satellite.
#pragma once
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "machine/fix_report.h"

namespace gv {

constexpr size_t record_columns_full = 108;
constexpr std::string_view sky_mark = "|GNSS";
constexpr size_t sky_entry_size = 14;  // the blank and thirteen characters

// Two digits of v (below 100) at out, and three of v (below 1000): the record and its sky are
// written by the thousand, and two digits at a time from a table cost less than one at a time.
inline constexpr char digit_pairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
inline void put_two_digits(char* out, unsigned v) { std::memcpy(out, digit_pairs + 2 * (v % 100), 2); }
// Three digits of each number below 1000, four bytes apart: one look-up instead of two divisions.
struct DigitTriples {
    char at[4000];
    constexpr DigitTriples() : at{} {
        for (unsigned v = 0; v < 1000; ++v) {
            at[4 * v] = static_cast<char>('0' + v / 100), at[4 * v + 1] = static_cast<char>('0' + v / 10 % 10);
            at[4 * v + 2] = static_cast<char>('0' + v % 10);
        }
    }
};
inline constexpr DigitTriples digit_triples;
inline void put_three_digits(char* out, unsigned v) { std::memcpy(out, digit_triples.at + 4 * (v % 1000), 3); }

// Systems the line can carry; another (gnss_other) is left out.
// gpsd's numbers are small: a table by number instead of a search, for every satellite of
// every record. The place of each in the table of systems (sky_line.cpp), -1 for none.
inline constexpr signed char sky_system_places[] = {0, 5, 2, 3, -1, 4, 1, 6, -1, -1};
inline bool sky_system_known(int system) { return system >= 0 && system < 10 && sky_system_places[system] >= 0; }
char sky_system_letter(int system);        // 'G', 'R', ...; 0 for none
int sky_system_of_letter(char letter);     // -1 for none
// As cgps names them: "GP", "GL", "GA", "BD", "QZ", "SB", "IR".
std::string_view sky_system_name(int system);
// "GP 12", "GL  5", "SB133": the name and the number right-aligned in three columns.
std::string sky_satellite_name(const SkySatellite& sat);
// The same five characters at out, with no string to build, for a number of 0 or more (the
// table writes one for each channel that changes its satellite); false, and nothing written,
// for a negative one.
inline bool put_sky_satellite_name(char* out, const SkySatellite& sat) {
    const int n = sat.number % 1000;
    if (n < 0) return false;
    const std::string_view name = sky_system_name(sat.system);
    out[0] = name[0];
    out[1] = name[1];
    out[2] = n >= 100 ? static_cast<char>('0' + n / 100) : ' ';
    out[3] = n >= 10 ? static_cast<char>('0' + n / 10 % 10) : ' ';
    out[4] = static_cast<char>('0' + n % 10);
    return true;
}

// The entry of a satellite of a known system with a number of 1 to 999 (sky_entry_size
// characters at out), and into back the satellite as read_sky reads the entry back.
void put_sky_entry(char* out, const SkySatellite& sat, SkySatellite& back);
// The satellites after column 108, or false (and none) when the line has nothing of the kind or
// any of it is not as written above: such a line is shown as the old receiver's are.
bool read_sky(std::string_view line, std::vector<SkySatellite>& sky);
// The record's first 108 columns when it carries the sky, else the whole line.
std::string_view line_without_sky(std::string_view line);

}  // namespace gv
