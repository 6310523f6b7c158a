// The six-character grid locator on row 2, column 40.
#include <algorithm>

#include "console/format.h"
#include "console/numbers.h"
#include "display/display.h"

namespace gv {

namespace {

// The locator characters count up from a base character. The integers are 16-bit like
// every small counter here (sat16 also makes NaN 0), and the code is kept to 0..255 so
// that a position far outside the grid still gives some character and nothing undefined.
char locator_char(int16_t n, int base) { return static_cast<char>(std::clamp(n + base, 0, 255)); }

}  // namespace

void show_grid_locator(Program& p) {
    const FixState& fix = p.fix;
    // Every step is single precision and every intermediate is stored before the next one
    // uses it, so a position near a square's edge falls on the same side every time.
    float lon_m = fix.lon_min / 60.0f;
    float lon_s = fix.lon_sec / 3600.0f;
    float grid_x = lon_m + fix.lon_deg;
    grid_x = grid_x + lon_s;
    grid_x = grid_x + 180.0f;
    grid_x = grid_x / 20.0f;

    float lat_m = fix.lat_min / 60.0f;
    float lat_s = fix.lat_sec / 3600.0f;
    float grid_y = lat_m + fix.lat_deg;
    grid_y = grid_y + lat_s;
    grid_y = grid_y + 90.0f;
    grid_y = grid_y / 10.0f;

    // Field, square and subsquare: the whole part is the digit, the rest scaled goes on.
    int16_t a = sat16(floor_int(grid_x));
    grid_x = grid_x - static_cast<float>(a);
    grid_x = grid_x * 10.0f;
    int16_t b = sat16(floor_int(grid_y));
    grid_y = grid_y - static_cast<float>(b);
    grid_y = grid_y * 10.0f;
    int16_t c = sat16(floor_int(grid_x));
    grid_x = grid_x - static_cast<float>(c);
    grid_x = grid_x * 24.0f;
    int16_t d = sat16(floor_int(grid_y));
    grid_y = grid_y - static_cast<float>(d);
    grid_y = grid_y * 24.0f;
    int16_t e = sat16(floor_int(grid_x));
    int16_t f = sat16(floor_int(grid_y));

    // No limit is applied: 180 degrees east or 90 north gives the field letter "S".
    const char locator[6] = {locator_char(a, 'A'), locator_char(b, 'A'), locator_char(c, '0'),
                             locator_char(d, '0'), locator_char(e, 'A'), locator_char(f, 'A')};
    p.fix.grid_locator.assign(locator, 6);
    // The locator changes only when a subsquare's edge is crossed: its text is made again then.
    static bool made = false;
    static std::string key, text;
    if (!made || key != p.fix.grid_locator) {
        key = p.fix.grid_locator;
        text = format_fields("GL=\\    \\", {p.fix.grid_locator});
        made = true;
    }
    Screen& s = p.con.screen;
    place_cursor(s, 2, 40);
    write_text(s, text);
}

}  // namespace gv
