// Pieces of texts by character position, as the record fields and the waypoint texts are read.
#pragma once
#include <string>
#include <string_view>

namespace gv {

// Characters from..from+n-1 (1-based) of text, as many as exist: a short text gives a shorter
// piece or an empty one, never an error.
inline std::string chars(const std::string& text, size_t from, size_t n) {
    return from >= 1 && from - 1 < text.size() ? text.substr(from - 1, n) : std::string();
}

// The first n characters of a (as many as it has) are b.
inline bool starts_as(std::string_view a, size_t n, std::string_view b) { return a.substr(0, n) == b; }

}  // namespace gv
