// The six-character grid locator on row 2, column 40.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "machine/format.h"
#include "machine/numbers.h"
#include "machine/text.h"
#include "display/display.h"
#include "display/status_rows.h"
#include "program/hemisphere.h"

namespace gv {

namespace {

// The locator characters count up from a base character. The integers are 16-bit like
// every small counter here (sat16 also makes NaN 0), and the code is kept to 0..255 so
// that a position far outside the grid still gives some character and nothing undefined.
char locator_char(int16_t n, int base) { return static_cast<char>(std::clamp(n + base, 0, 255)); }

// One axis of the locator: the field, square and subsquare numbers of a longitude (offset
// 180, 20 degrees a field) or a latitude (90, 10 degrees). Every step is single precision and
// every intermediate is stored before the next one uses it, so a position near a square's
// edge falls on the same side every time.
struct LocatorAxis {
    int16_t field, square, subsquare;
};

LocatorAxis locator_axis(float deg, float min, float sec, float offset, float divisor) {
    float m = min / 60.0f;
    float s = sec / 3600.0f;
    float grid = m + deg;
    grid = grid + s;
    grid = grid + offset;
    grid = grid / divisor;
    // Field, square and subsquare: the whole part is the digit, the rest scaled goes on.
    const int16_t field = floor16(grid);
    grid = grid - static_cast<float>(field);
    grid = grid * 10.0f;
    const int16_t square = floor16(grid);
    grid = grid - static_cast<float>(square);
    grid = grid * 24.0f;
    return {field, square, floor16(grid)};
}

// An axis's characters: field, square and subsquare.
std::array<char, 3> axis_chars(const LocatorAxis& a) {
    return {locator_char(a.field, 'A'), locator_char(a.square, '0'), locator_char(a.subsquare, 'A')};
}

// An axis changes with its angle alone; on most records only one of the two angles moves.
const std::array<char, 3>& kept_axis(KeptLocatorAxis& k, float deg, float min, float sec, float offset, float divisor) {
    const uint32_t d = std::bit_cast<uint32_t>(deg), m = std::bit_cast<uint32_t>(min), s = std::bit_cast<uint32_t>(sec);
    if (!k.made || k.deg != d || k.min != m || k.sec != s)
        k = {true, d, m, s, axis_chars(locator_axis(deg, min, sec, offset, divisor))};
    return k.chars;
}

[[gnu::cold, gnu::noinline]] void plain_locator(Program& p) {
    place_cursor(p.con.screen, 2, 40);
    write_formatted(p.con.screen, "GL=\\    \\", {p.fix.grid_locator});
}

}  // namespace

void grid_locator(Program& p) {
    const FixState& fix = p.fix;
    DisplayCache& cache = p.cache;
    // South and west are negative: every part of the angle takes the sign, so the sum is the
    // north-east sum negated, exactly.
    const float sx = is_west(fix.lon_hemisphere) ? -1.0f : 1.0f;
    const float sy = is_south(fix.lat_hemisphere) ? -1.0f : 1.0f;
    const bool plain = p.setup.plain_drawing;
    const std::array<char, 3> x =
        plain ? axis_chars(locator_axis(sx * fix.lon_deg, sx * fix.lon_min, sx * fix.lon_sec, 180.0f, 20.0f))
              : kept_axis(cache.locator_axes[0], sx * fix.lon_deg, sx * fix.lon_min, sx * fix.lon_sec, 180.0f, 20.0f);
    const std::array<char, 3> y =
        plain ? axis_chars(locator_axis(sy * fix.lat_deg, sy * fix.lat_min, sy * fix.lat_sec, 90.0f, 10.0f))
              : kept_axis(cache.locator_axes[1], sy * fix.lat_deg, sy * fix.lat_min, sy * fix.lat_sec, 90.0f, 10.0f);

    // No limit is applied: 180 degrees east or 90 north gives the field letter "S".
    const char locator[6] = {x[0], y[0], x[1], y[1], x[2], y[2]};
    set_text(p.fix.grid_locator, std::string_view(locator, 6));
    if (plain) [[unlikely]]
        return plain_locator(p);
    // The locator changes only when a subsquare's edge is crossed: its text is made again then.
    uint64_t code = 0;
    std::memcpy(&code, locator, sizeof locator);
    if (!cache.locator_made || cache.locator_code != code) {
        cache.locator_code = code;
        cache.locator_text = format_fields(*cache.formats, "GL=\\    \\", {p.fix.grid_locator});
        cache.locator_made = true;
    }
    place_cursor(p.con.screen, 2, 40);
    show_piece(p, locator_piece, code == cache.status.locator, cache.locator_text);
    cache.status.locator = code;
}

void show_grid_locator(Program& p) {
    if (!p.setup.plain_drawing) watch_status_rows(p);
    grid_locator(p);
}

}  // namespace gv
