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

// The same characters. The keys compared on every record are a few characters long: a loop
// here costs less than a call of the library's compare.
inline bool same_chars(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// A text set to v, left as it is when it holds v already (as it does on most records).
inline void set_text(std::string& text, std::string_view v) {
    if (!same_chars(text, v)) text.assign(v);
}

// The first n characters of a (as many as it has) are b.
inline bool starts_as(std::string_view a, size_t n, std::string_view b) { return same_chars(a.substr(0, n), b); }

}  // namespace gv
