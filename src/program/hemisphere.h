// Hemisphere letters as signs, and differences of longitude the shortest way round.
#pragma once
#include <string_view>

namespace gv {

// South and west count negative; lower case is the receiver's "no valid position" form of
// the same letter, and is signed alike so that such a record does not land mirrored.
inline bool is_south(std::string_view letter) { return letter == "S" || letter == "s"; }
inline bool is_west(std::string_view letter) { return letter == "W" || letter == "w"; }

// The latitude letters of a valid fix: "N", and "S" south of the equator.
inline bool valid_fix_letter(std::string_view letter) { return letter == "N" || letter == "S"; }
// The latitude letters of a record without a valid position.
inline bool no_position_letter(std::string_view letter) { return letter == "n" || letter == "s"; }

constexpr float arcsec_half_turn = 648000.0f;  // 180 degrees

// a - b in arc seconds of longitude, brought into -180..180 degrees: across the 180th meridian
// the short way. A difference already inside the half turn is returned exactly as computed.
inline float lon_difference_s(float a, float b) {
    float d = a - b;
    if (d > arcsec_half_turn) d -= 2 * arcsec_half_turn;
    else if (d < -arcsec_half_turn) d += 2 * arcsec_half_turn;
    return d;
}

}  // namespace gv
