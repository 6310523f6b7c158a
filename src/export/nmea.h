// --nmea-out PATH[,BAUD]: NMEA 0183 sentences for every accepted record, on a serial port or a
// pseudo-terminal, for gpsd and map programs.
#pragma once
#include <string>
#include <vector>

#include "export/export.h"

namespace gv {

// "$" body "*" checksum CR LF; the checksum is the XOR of the body's bytes in two hex digits.
std::string nmea_sentence(const std::string& body);
// The sentences of one fix, in the order they go out: ZDA (its four-digit year keeps gpsd
// from guessing the century of an old log), RMC, GGA, GSA, then GSV in pages of four.
std::vector<std::string> nmea_sentences(const ExportFix& fix);

// "PATH" or "PATH,4800" / "PATH,9600"; false with a message for anything else.
bool parse_nmea_out(const std::string& text, std::string& path, int& baud, std::string& error);
// Opens options.nmea_out at options.nmea_baud: raw, non-blocking. False with a message.
bool open_nmea_port(Options& o, std::string& error);
// The sentences of the current record to the port, if one is open. Never waits: a sentence
// that the port cannot take at once is dropped, so a missing or slow reader never holds the
// display.
void nmea_record(Program& p);
// Sentences written and dropped so far (for tests and the end of a run).
long nmea_sentences_written(const Options& o);
long nmea_sentences_dropped(const Options& o);

}  // namespace gv
