// The date and the time of day. The virtual clock of --clock keeps its time in whole
// hundredths, so that any number of small steps adds up without drift.
#include "machine/clock.h"
#include "machine/calendar.h"

#include <cmath>
#include <cstdio>

namespace gv {

namespace {

constexpr long long hundredths_per_day = 24LL * 3600 * 100;

// Reads exactly n digits at text[at]; false when any is not a digit.
bool digits_at(const std::string& text, size_t at, size_t n, int& value) {
    if (at + n > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

long long virtual_hundredths(const Clock& c) { return std::llround(c.virtual_seconds * 100); }

}  // namespace

bool set_virtual_clock(Clock& c, const std::string& start) {
    int y, mo, d, h, mi, s, hh = 0;
    if (!digits_at(start, 0, 4, y) || start.size() < 19 || start[4] != '-' || !digits_at(start, 5, 2, mo) ||
        start[7] != '-' || !digits_at(start, 8, 2, d) || start[10] != 'T' || !digits_at(start, 11, 2, h) ||
        start[13] != ':' || !digits_at(start, 14, 2, mi) || start[16] != ':' || !digits_at(start, 17, 2, s))
        return false;
    if (start.size() != 19) {
        // .h (tenths) or .hh
        size_t n = start.size() - 20;
        if (start[19] != '.' || n < 1 || n > 2 || !digits_at(start, 20, n, hh)) return false;
        if (n == 1) hh *= 10;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || s > 59) return false;
    c.is_virtual = true;
    c.virtual_day = days_from_civil(y, mo, d);
    c.virtual_seconds = (h * 3600 + mi * 60 + s) + hh / 100.0;
    return true;
}

void advance_clock(Clock& c, double seconds) {
    if (!c.is_virtual || !std::isfinite(seconds)) return;
    // Far beyond any script; the bound keeps the sum in 64 bits.
    constexpr double limit = 1e12;
    seconds = seconds > limit ? limit : seconds < -limit ? -limit : seconds;
    long long t = virtual_hundredths(c) + std::llround(seconds * 100);
    long long days = t >= 0 ? t / hundredths_per_day : -((-t + hundredths_per_day - 1) / hundredths_per_day);
    c.virtual_day += days;
    c.virtual_seconds = static_cast<double>(t - days * hundredths_per_day) / 100.0;
}

std::string date_text(const Clock& c) {
    long long y;
    int m, d;
    if (c.is_virtual) {
        civil_from_days(c.virtual_day, y, m, d);
    } else {
        LocalTime now = system_local_time();
        y = now.year;
        m = now.month;
        d = now.day;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04lld", m, d, y);
    return buf;
}

float seconds_since_midnight(const Clock& c) {
    if (c.is_virtual) return static_cast<float>(virtual_hundredths(c) / 100.0);
    return static_cast<float>(system_local_time().hundredths / 100.0);
}

}  // namespace gv

namespace gv {

double monotonic_seconds(const Clock& c) {
    if (c.is_virtual) return static_cast<double>(c.virtual_day) * 86400.0 + static_cast<double>(virtual_hundredths(c)) / 100.0;
    return steady_seconds();
}

}  // namespace gv
