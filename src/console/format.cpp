// Formatted field output: the format string is cut into literals and fields, and the
// values are laid into the fields in turn.
#include "console/format.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "console/numbers.h"
#include "console/screen.h"

namespace gv {

namespace {

enum class Kind { literal, first_char, text, number };

struct Element {
    Kind kind = Kind::literal;
    char literal = 0;
    int width = 0;     // text field
    int digits = 0;    // numeric field: positions before the point
    int decimals = 0;  // numeric field: positions after it; 0 = no point
};

// The width of a text field opened by the backslash at `at`, or 0 when no second backslash
// follows after blanks only (the backslash is then a literal).
int text_field_width(const std::string& fmt, size_t at) {
    size_t end = at + 1;
    while (end < fmt.size() && fmt[end] == ' ') ++end;
    if (end >= fmt.size() || fmt[end] != '\\') return 0;
    return static_cast<int>(end - at + 1);
}

size_t run_of(const std::string& fmt, size_t at, char c) {
    size_t end = at;
    while (end < fmt.size() && fmt[end] == c) ++end;
    return end - at;
}

std::vector<Element> parse(const std::string& fmt) {
    std::vector<Element> out;
    size_t i = 0;
    while (i < fmt.size()) {
        Element e;
        char c = fmt[i];
        bool point_field = c == '.' && i + 1 < fmt.size() && fmt[i + 1] == '#';
        if (c == '!') {
            e.kind = Kind::first_char;
            i += 1;
        } else if (c == '\\' && text_field_width(fmt, i) > 0) {
            e.kind = Kind::text;
            e.width = text_field_width(fmt, i);
            i += e.width;
        } else if (c == '#' || point_field) {
            e.kind = Kind::number;
            e.digits = static_cast<int>(run_of(fmt, i, '#'));
            i += e.digits;
            if (i + 1 < fmt.size() && fmt[i] == '.' && fmt[i + 1] == '#') {
                e.decimals = static_cast<int>(run_of(fmt, i + 1, '#'));
                i += 1 + e.decimals;
            }
        } else {
            e.literal = c;
            i += 1;
        }
        out.push_back(e);
    }
    return out;
}

std::string fixed_text(double magnitude, int decimals) {
    int n = std::snprintf(nullptr, 0, "%.*f", decimals, magnitude);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), "%.*f", decimals, magnitude);
    s.resize(static_cast<size_t>(n));
    return s;
}

// The value rounded to the field's decimals (printf rounds the exact binary value, so a
// tie such as 0.125 to two decimals goes to the even digit), right-aligned; a value that
// does not fit gets a "%" in front and the field grows.
std::string format_number(double value, int digits, int decimals) {
    int width = digits + (decimals > 0 ? 1 + decimals : 0);
    std::string left, right;
    if (std::isnan(value) || std::isinf(value)) {
        // Nothing fits, so the overflow mark leads; the field keeps its width where it can.
        std::string word = std::isnan(value) ? "%nan" : value > 0 ? "%inf" : "%-inf";
        int pad = width - static_cast<int>(word.size());
        return std::string(pad > 0 ? pad : 0, ' ') + word;
    }
    std::string fixed = fixed_text(std::fabs(value), decimals);
    size_t point = fixed.find('.');
    std::string whole = fixed.substr(0, point);
    if (point != std::string::npos) right = fixed.substr(point);
    // A value that rounds to zero is shown without a sign: "-0.00" would claim a direction
    // the shown digits do not have.
    bool negative = value < 0 && fixed.find_first_not_of("0.") != std::string::npos;
    std::string sign = negative ? "-" : "";
    if (whole == "0") {
        left = sign;
        if (static_cast<int>(left.size()) < digits) left += "0";
    } else {
        left = sign + whole;
    }
    if (static_cast<int>(left.size()) > digits) return "%" + left + right;
    return std::string(digits - left.size(), ' ') + left + right;
}

std::string format_text(const std::string& text, int width) {
    std::string s = text.substr(0, static_cast<size_t>(width));
    s.resize(static_cast<size_t>(width), ' ');
    return s;
}

// A value of the other kind than its field is not an error: a number is shown as it would
// be printed, a text counts as 0.
std::string as_text(const FormatValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return number_text(std::get<double>(v));
}

double as_number(const FormatValue& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return 0;
}

std::string format_field(const Element& e, const FormatValue& v) {
    switch (e.kind) {
    case Kind::first_char: {
        std::string s = as_text(v);
        return s.empty() ? " " : s.substr(0, 1);
    }
    case Kind::text:
        return format_text(as_text(v), e.width);
    case Kind::number:
        return format_number(as_number(v), e.digits, e.decimals);
    case Kind::literal:
        break;
    }
    return {};
}

}  // namespace

// More values than fields: the format is used again from its start for the rest, leading
// literals included. Fewer values: the output stops at the first field left without one.
std::string format_fields(const std::string& fmt, std::initializer_list<FormatValue> values) {
    std::vector<Element> elements = parse(fmt);
    std::string out;
    size_t next = 0;
    auto write_literals = [&] {
        for (; next < elements.size() && elements[next].kind == Kind::literal; ++next)
            out += elements[next].literal;
    };
    write_literals();
    if (next == elements.size()) return out;  // no field at all: nothing takes the values
    for (const FormatValue& v : values) {
        if (next == elements.size()) {
            next = 0;
            write_literals();
        }
        out += format_field(elements[next++], v);
        write_literals();
    }
    return out;
}

void write_formatted(Screen& s, const std::string& fmt, std::initializer_list<FormatValue> v) {
    write_text(s, format_fields(fmt, v));
}

}  // namespace gv
