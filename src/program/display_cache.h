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
    // The heading needle (display/indicators.cpp), by heading modulo 512.
    std::array<NeedleTip, 512> needle_tips;
    // Its lines, by tip (taken when first drawn).
    std::vector<NeedleLine> needle_lines;
};

}  // namespace gv
