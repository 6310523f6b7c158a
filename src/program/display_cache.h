// What the status display keeps from record to record so that it need not make the same text
// or work out the same value again. Each piece is a function of the values it was made from
// alone; it lives in the program's state, so that a second program in the same process (a
// seek replays the log on a fresh one) starts from nothing, exactly as the first did.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "machine/format.h"
#include "machine/screen.h"
#include "machine/stamp.h"

namespace gv {

// A latitude or longitude field decodes to the same values and text every time. The letter,
// degrees and minutes are kept with their text ("!##:##:" or "!###:##:"); the seconds' texts
// ("##.#") are kept one per three-digit value.
struct AngleHead {
    bool made = false;
    std::string key, hemisphere;
    float deg = 0, min = 0;
    std::string text;
};

struct AngleSeconds {
    bool made = false;
    float sec = 0;
    std::string text;
};

// The tip of the heading needle for one heading and dial.
struct NeedleTip {
    bool made = false;
    int16_t heading = 0, dial_x = 0, dial_y = 0, len_x = 0, len_y = 0;
    float factor = 0;
    int16_t x = 0, y = 0;
};

// The heading needle's line from one tip to the dial centre, as a stamp.
struct NeedleLine {
    int16_t tip_x = 0, tip_y = 0, dial_x = 0, dial_y = 0;
    Stamp stamp;
};

// A record field as the last record had it (a field of up to 16 characters), with the 16-bit
// number made of it (with a factor, kept by its bits).
struct KeptField {
    bool made = false;
    uint8_t n = 0;
    std::array<char, 16> text{};
    uint32_t factor = 0;
    int16_t value = 0;
};

// The pieces of the status rows 2 to 5, each written at the cursor, on one row.
enum StatusPiece {
    date_piece, time_piece, locator_piece, scale_piece,                          // row 2
    lat_head_piece, lat_seconds_piece, lon_head_piece, lon_seconds_piece,        // row 3
    sats_piece, datum_piece, angle_piece,
    speed_label_piece, speed_piece, height_label_piece, height_piece,            // rows 4, 5
    status_pieces
};

// What the status rows show, piece by piece: a piece is shown while its cells still show what
// its last write left there, which the watches on the rows' boxes tell (display/status_rows.h).
// A record whose fields are the last one's then leaves the cells alone. What each piece was
// written from is kept beside it, and the fields' numbers with the fields they come from.
// Unlike the rest of the cache, what is shown depends on the screen too: a fresh cache (a
// seek's program, with a checkpoint's screen) knows nothing shown.
struct StatusRows {
    std::array<uint32_t, 3> watch_bit{};  // of each box's watch; 0 without the watches
    uint32_t shown = 0;                    // a bit for each piece
    struct Place {
        int16_t row = 0, col = 0, end_col = 0;  // where its write began and left the cursor
    };
    std::array<Place, status_pieces> at;
    // What the pieces were written from.
    int weekday = 0;
    std::array<char, 16> time{};  // 0 after its characters
    size_t time_n = 0;
    uint64_t locator = 0;
    uint32_t scale = 0;        // the scale's bits
    int lat_seconds = -1, lon_seconds = -1;
    bool knots = false;
    int16_t speed = 0;
    std::array<char, 2> sats_dop{};
    // The fields, with their numbers.
    KeptField datum, height, speed_field, heading, sats_used;
    std::array<KeptField, 2> angles;  // latitude, longitude, with the seconds' index (-1 odd)
};

// One axis of the grid locator, its field, square and subsquare characters, for the angle they
// were worked out from.
struct KeptLocatorAxis {
    bool made = false;
    uint32_t deg = 0, min = 0, sec = 0;  // the angle's bits, signed
    std::array<char, 3> chars{};
};

struct DisplayCache {
    // A blank screen the stamps are drawn on; it is blank again after each.
    Screen scratch;
    // The layouts of the formats the displays use, cut once (machine/format.h).
    FormatCachePtr formats = make_format_cache();
    // The record turn (display/turn.cpp).
    std::array<AngleHead, 2> angle_heads;              // latitude, longitude
    std::array<AngleSeconds, 1000> angle_seconds;      // by the three digits of the seconds
    std::array<AngleSeconds, 2> odd_seconds;           // seconds that are not three digits
    bool scale_made = false;
    float scale_key = 0;
    std::string scale_text;
    // The time line (display/time_line.cpp).
    bool date_made = false;
    std::string date_key, date_text;
    // The grid locator (display/locator.cpp).
    bool locator_made = false;
    uint64_t locator_code = 0;  // its six characters
    std::string locator_text;
    std::array<KeptLocatorAxis, 2> locator_axes;  // longitude, latitude
    // The status rows (display/status_rows.h).
    StatusRows status;
    // The heading needle (display/indicators.cpp), by heading modulo 512.
    std::array<NeedleTip, 512> needle_tips;
    // Its lines, by tip (taken when first drawn).
    std::vector<NeedleLine> needle_lines;
};

}  // namespace gv
