// Stub until its subsystem is built.
#include "console/screen.h"

namespace gv {

void set_graphics_mode(Screen&) {}
void clear_screen(Screen&) {}
void set_pixel(Screen&, int, int, int) {}
void draw_line(Screen&, int, int, int, int, int, uint16_t) {}
void draw_circle(Screen&, int, int, double, int, double) {}
void draw_box(Screen&, int, int, int, int, int) {}
void fill_box(Screen&, int, int, int, int, int) {}
void clear_rect(Screen&, int, int, int, int) {}
void set_drawing_area(Screen&, int, int, int, int) {}
Block save_block(const Screen&, int, int, int, int) { return {}; }
void put_block(Screen&, int, int, const Block&) {}
bool pixel_at(const Screen&, int, int) { return false; }
void place_cursor(Screen&, int, int) {}
int cursor_row(const Screen& s) { return s.row; }
int cursor_col(const Screen& s) { return s.col; }
void write_text(Screen&, const std::string&) {}
void write_line(Screen&, const std::string&) {}
void put_char(Screen&, unsigned char) {}
void draw_glyph(Screen&, int, int, unsigned char) {}
std::string screen_text(const Screen&) { return {}; }
std::string row_text(const Screen&, int) { return {}; }

}  // namespace gv
