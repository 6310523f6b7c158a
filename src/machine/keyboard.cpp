// The keyboard buffer, soft keys and line input.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "machine/console.h"
#include "machine/numbers.h"

namespace gv {

const std::string key_enter = "\r", key_backspace = "\b", key_escape = "\x1b", key_tab = "\t",
                  key_up = std::string("\0H", 2), key_down = std::string("\0P", 2),
                  key_left = std::string("\0K", 2), key_right = std::string("\0M", 2),
                  key_home = std::string("\0G", 2), key_end = std::string("\0O", 2),
                  key_page_up = std::string("\0I", 2), key_page_down = std::string("\0Q", 2);

namespace {

// Far more than anyone types ahead; it only keeps a runaway script from eating the memory.
constexpr size_t key_buffer_limit = 1000000;
constexpr size_t line_input_limit = 255;

void push_key(Console& con, const std::string& key) {
    if (con.keys.size() >= key_buffer_limit) return;
    con.keys.push_back(key);
    if (con.player_looks) ++con.keys_unseen;
}

// Takes the oldest key. A function key with a soft-key text turns into that text here, when
// it is read, as the old line editor did: a key typed ahead of the prompt that sets the text
// still types it.
std::string take_key(Console& con) {
    std::string key = con.keys.front();
    con.keys.pop_front();
    // The unseen keys are the newest: taken here first, one is text.
    con.keys_unseen = std::min(con.keys_unseen, con.keys.size());
    int n = function_key_number(key);
    if (n == 0 || con.soft_keys[n].empty()) return key;
    const std::string& text = con.soft_keys[n];
    for (size_t i = text.size(); i-- > 1;) con.keys.push_front(std::string(1, text[i]));
    return std::string(1, text[0]);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// True when item, blanks left out, is a decimal number: optional sign, digits with an
// optional point, an optional exponent (E or D, optional sign, digits).
bool is_number_text(const std::string& item) {
    std::string t;
    for (char c : item)
        if (!is_blank(c)) t += c;
    size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++digits;
    if (digits == 0) return false;
    if (i < t.size() && std::strchr("EeDd", t[i])) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp_digits = 0;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == t.size();
}

std::string trim_blanks(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Moves the cursor one cell back, across the start of a wrapped row, and blanks that cell.
// The raw column is used: after a character in column 80 it is 81, the wrap still to come.
void rub_out(Screen& s) {
    int row = s.row, col = s.col;
    if (col > 1) {
        --col;
    } else if (row > 1) {
        --row;
        col = text_cols;
    } else {
        return;
    }
    draw_glyph(s, row, col, ' ');
    place_cursor(s, row, col);
}

struct AwaitingLine {
    Console& con;
    explicit AwaitingLine(Console& c) : con(c) {
        con.awaiting_line = true;
        con.line_so_far.clear();
    }
    ~AwaitingLine() { con.awaiting_line = false; }
};

}  // namespace

bool parse_numbers(const std::string& line, int n, bool integers, std::vector<double>& out) {
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        std::string item = trim_blanks(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        double v = 0;
        if (!item.empty()) {
            if (!is_number_text(item)) return false;
            v = to_number(item);
        }
        if (integers) {
            v = round_int(v);
            if (!(v >= -32768 && v <= 32767)) return false;
        }
        out.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return static_cast<int>(out.size()) == n;
}

bool is_seek_key(const std::string& key) {
    for (const std::string* k : {&key_up, &key_down, &key_left, &key_right, &key_home, &key_end, &key_page_up, &key_page_down})
        if (key == *k) return true;
    return false;
}

std::string function_key(int n) { return std::string(1, char(0)) + char(58 + n); }

int function_key_number(const std::string& key) {
    if (key.size() != 2 || key[0] != '\0') return 0;
    int n = static_cast<unsigned char>(key[1]) - 58;
    return n >= 1 && n <= 10 ? n : 0;
}

void press_key(Console& con, const std::string& key) {
    if (key.empty()) return;
    if (function_key_number(key) != 0 && con.function_key_events) {
        // Taken at the program's next step boundary; while it waits for a typed line or for the
        // receiver, the loop that waits looks at it when the wait wakes (F10 ends it at once).
        con.function_presses.push_back(function_key_number(key));
        return;
    }
    push_key(con, key);
}

void type_text(Console& con, const std::string& text) {
    for (char c : text) push_key(con, std::string(1, c));
}

void type_ahead(Console& con, const std::vector<std::string>& keys) {
    for (size_t i = keys.size(); i-- > 0;) con.keys.push_front(keys[i]);
}

void type_answer(Console& con, std::string& answer) {
    if (answer.empty()) return;
    std::vector<std::string> keys;
    for (char c : answer) keys.emplace_back(1, c);
    keys.push_back(key_enter);
    type_ahead(con, keys);
    answer.clear();
}

bool f10_waiting(const Console& con) {
    for (const std::string& key : con.keys)
        if (key == function_key(10)) return true;
    for (int n : con.function_presses)
        if (n == 10) return true;
    return false;
}

void wait_for_f10(Console& con, const std::vector<int>& fds, int timeout_ms) {
    con.awaiting_key = con.keys.empty();
    console_wait(con, fds, timeout_ms);
    con.awaiting_key = false;
}

std::string read_key_nowait(Console& con) { return con.keys.empty() ? std::string() : take_key(con); }

std::string read_key_wait(Console& con) {
    while (con.keys.empty()) {
        if (!con.backend) end_program(con, 3);
        con.backend->keyboard_wait(con);
    }
    return take_key(con);
}

void set_soft_key(Console& con, int n, const std::string& text) {
    if (n >= 1 && n <= 10) con.soft_keys[n] = text;
}

std::string read_line(Console& con, const std::string& prompt) {
    write_text(con.screen, prompt);
    AwaitingLine awaiting(con);
    std::string text;
    for (;;) {
        std::string key = read_key_wait(con);
        if (key == key_enter) break;
        if (key == key_backspace) {
            if (!text.empty()) {
                text.pop_back();
                con.line_so_far = text;
                rub_out(con.screen);
            }
            continue;
        }
        if (key.size() != 1 || static_cast<unsigned char>(key[0]) < 32) continue;
        if (text.size() >= line_input_limit) {
            beep(con);
            continue;
        }
        text += key[0];
        con.line_so_far = text;
        put_char(con.screen, static_cast<unsigned char>(key[0]));
    }
    write_line(con.screen, "");
    con.last_line = text;
    con.line_escaped = false;
    return text;
}

namespace {

// The line input of one row: a field of width cells after the prompt. False when it is left by
// Escape (only when escapable): then nothing ends the line and the caller puts back the screen.
bool field_input(Console& con, const std::string& prompt, int width, bool escapable, std::string& text) {
    Screen& s = con.screen;
    write_text(s, prompt);
    const int row = cursor_row(s), first = cursor_col(s);
    width = std::min(width, text_cols - first + 1);
    text.clear();
    con.line_escaped = false;
    if (width < 2) {
        text = read_line(con, "");
        return true;
    }
    AwaitingLine awaiting(con);
    // The field shows the text while it fits, then its last width - 1 characters, so that
    // the cursor always has a cell after them.
    auto show = [&] {
        const size_t room = static_cast<size_t>(width) - 1;
        const std::string_view all(text);
        const std::string_view seen = all.size() <= room ? all : all.substr(all.size() - room);
        for (int i = 0; i < width; ++i)
            draw_glyph(s, row, first + i, i < static_cast<int>(seen.size()) ? static_cast<unsigned char>(seen[i]) : ' ');
        place_cursor(s, row, first + static_cast<int>(seen.size()));
    };
    show();   // the field starts empty
    for (;;) {
        std::string key = read_key_wait(con);
        if (key == key_enter) break;
        if (escapable && key == key_escape) {
            con.line_escaped = true;
            con.last_line.clear();
            return false;
        }
        if (key == key_backspace) {
            if (!text.empty()) {
                text.pop_back();
                con.line_so_far = text;
                show();
            }
            continue;
        }
        if (key.size() != 1 || static_cast<unsigned char>(key[0]) < 32) continue;
        if (text.size() >= line_input_limit) {
            beep(con);
            continue;
        }
        text += key[0];
        con.line_so_far = text;
        if (text.size() < static_cast<size_t>(width))
            put_char(s, static_cast<unsigned char>(key[0]));
        else
            show();
    }
    write_line(s, "");
    con.last_line = text;
    return true;
}

}  // namespace

std::string read_line_within(Console& con, const std::string& prompt, int width) {
    std::string text;
    field_input(con, prompt, width, false, text);
    return text;
}

bool read_line_or_escape(Console& con, const std::string& prompt, int width, std::string& line) {
    return field_input(con, prompt, width, true, line);
}

std::vector<double> read_numbers(Console& con, const std::string& prompt, int n, bool integers) {
    std::vector<double> values;
    while (!parse_numbers(read_line(con, prompt), n, integers, values))
        write_line(con.screen, "?Redo from start");
    return values;
}

std::string read_text_item(Console& con, const std::string& prompt) {
    std::string line = read_line(con, prompt);
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i < line.size() && line[i] == '"') {
        size_t close = line.find('"', i + 1);
        return line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    }
    size_t comma = line.find(',', i);
    return line.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
}

}  // namespace gv
