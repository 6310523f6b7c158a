// The serial receive path: line assembly, the three line ends, Ctrl-Z and the bound on a line,
// as the receiver's bytes come in pieces of any size. Each input is read twice, piece by piece
// with the line taken without waiting, and whole with the waiting line read and the end test,
// and both must give the lines of the simple rule below, in order.
//
// Input: byte 0 sets the piece size (1 + byte 0 % 64); the rest are the receiver's bytes.
//
// The rule: a line ends at CR, LF or CR LF (a LF right after a CR belongs to the CR); a
// Ctrl-Z ends the input, and the part of a line before it is no line; a line keeps at most
// line_limit characters; bytes after the last line end are not a line yet.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "machine/console.h"

namespace {

std::vector<std::string> expected_lines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    std::string cur;
    bool after_cr = false;
    for (size_t i = 0; i < size; ++i) {
        unsigned char b = data[i];
        if (after_cr) {
            after_cr = false;
            if (b == '\n') continue;
        }
        if (b == 26) break;
        if (b == '\r' || b == '\n') {
            lines.push_back(cur);
            cur.clear();
            after_cr = b == '\r';
            continue;
        }
        if (cur.size() < gv::line_limit) cur += static_cast<char>(b);
    }
    return lines;
}

// Channel 1 as the receiver's port with no device behind it: the bytes are put in by hand,
// and a read that needs more than there is finds the device gone.
gv::Channel& receiver_channel(gv::Console& con) {
    gv::Channel& c = con.channels.ch[1];
    c = gv::Channel{};
    c.kind = gv::Channel::serial;
    c.name = "fuzz";
    c.settings.text_mode = true;
    c.reopenable = false;
    return c;
}

void hang_up(gv::Channel& c) {
    c.hung_up = true;
    c.hangup_reported = true;
}

void check_line(const std::vector<std::string>& want, size_t n, const std::string& line) {
    if (n >= want.size() || line != want[n]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    const std::vector<std::string> want = expected_lines(data, size);

    // Piece by piece, each line taken as soon as it is whole.
    {
        auto con = std::make_unique<gv::Console>();
        gv::Channel& c = receiver_channel(*con);
        size_t got = 0;
        std::string line;
        for (size_t at = 0; at < size; at += piece) {
            c.in.append(reinterpret_cast<const char*>(data + at), std::min(piece, size - at));
            while (gv::take_held_line(*con, 1, line)) check_line(want, got++, line);
        }
        if (got != want.size()) std::abort();
    }

    // Whole, as read_record reads: the end test, then the line, until the input runs out.
    {
        auto con = std::make_unique<gv::Console>();
        gv::Channel& c = receiver_channel(*con);
        c.in.assign(reinterpret_cast<const char*>(data), size);
        hang_up(c);
        size_t got = 0;
        std::string line;
        try {
            while (!gv::at_end(*con, 1)) {
                if (!gv::read_channel_line_into(*con, 1, line)) break;
                check_line(want, got++, line);
            }
        } catch (const gv::ConsoleError& e) {
            if (e.code != gv::err_device_io) std::abort();  // only the device gone may end it
        }
        if (got != want.size()) std::abort();
    }
    return 0;
}
