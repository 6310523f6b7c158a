// NMEA sentences as a receiver, a TCP server or a replay file gives them: the converter from
// sentences to record lines, with its epoch gathering.
//
// Input: byte 0 bit 0 set: each line gets its checksum computed and put after it, so that the
// fuzzer reaches the fields behind the checksum; the rest is the text, split at line ends.
// Every record that comes out must be a whole record line: 108 printable characters, the
// identifier first, the digits where the layout has them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "receiver/nmea_in.h"

namespace {

void check(const std::string& r) {
    if (r.size() != 108 || r.compare(0, 6, "SONY80") != 0) std::abort();
    for (char c : r)
        if (c < 32 || c > 126) std::abort();
    auto digits = [&](size_t at, size_t n) {
        for (size_t k = at; k < at + n; ++k)
            if (r[k] < '0' || r[k] > '9') std::abort();
    };
    digits(6, 6);
    digits(13, 6);
    digits(20, 7);
    digits(28, 8);
    if (r[62] != 'A') std::abort();
}

std::string with_checksum(const std::string& line) {
    std::string body = line;
    if (!body.empty() && body[0] == '$') body.erase(0, 1);
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool sum = data[0] & 1;
    gv::NmeaState s;
    std::string line, record;
    auto take = [&] {
        if (gv::nmea_take_line(s, sum ? with_checksum(line) : line, record)) check(record);
        line.clear();
    };
    for (size_t k = 1; k < size; ++k) {
        char c = static_cast<char>(data[k]);
        if (c == '\n' || c == '\r') take();
        else line += c;
    }
    take();
    if (gv::nmea_flush(s, record)) check(record);
    return 0;
}
