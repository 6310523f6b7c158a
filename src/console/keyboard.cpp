// Stub until its subsystem is built.
#include "console/console.h"

namespace gv {

// Spells keys as strings, one character for a plain key and a zero byte plus a code for the
// others, while input calls return at once. The explicit length 2 keeps the zero byte; from the
// bare literal the string would be empty.
const std::string key_enter = "\r", key_backspace = "\b", key_escape = "\x1b", key_tab = "\t", key_up = std::string("\0H", 2), key_down = std::string("\0P", 2), key_left = std::string("\0K", 2), key_right = std::string("\0M", 2), key_home = std::string("\0G", 2), key_end = std::string("\0O", 2);
// n = 1 gives a zero byte, then 59.
std::string function_key(int n) { return std::string(1, char(0)) + char(58 + n); }
int function_key_number(const std::string&) { return 0; }
void press_key(Console&, const std::string&) {}
void type_text(Console&, const std::string&) {}
std::string read_key_nowait(Console&) { return {}; }
std::string read_key_wait(Console&) { return {}; }
void set_soft_key(Console&, int, const std::string&) {}
std::string read_line(Console&, const std::string&) { return {}; }
// Gives n zeros, so indexes 0 to n - 1 are valid; n must not be negative.
std::vector<double> read_numbers(Console&, const std::string&, int n, bool) { return std::vector<double>(n); }
std::string read_text_item(Console&, const std::string&) { return {}; }

}  // namespace gv
