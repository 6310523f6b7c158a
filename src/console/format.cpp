// Formatted field output: the format string is cut into literals and fields, and the
// values are laid into the fields in turn.
#include "console/format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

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
int text_field_width(std::string_view fmt, size_t at) {
    size_t end = at + 1;
    while (end < fmt.size() && fmt[end] == ' ') ++end;
    if (end >= fmt.size() || fmt[end] != '\\') return 0;
    return static_cast<int>(end - at + 1);
}

size_t run_of(std::string_view fmt, size_t at, char c) {
    size_t end = at;
    while (end < fmt.size() && fmt[end] == c) ++end;
    return end - at;
}

// The element that starts at `at`, and where the next one starts. The format is read one
// element at a time as the values are laid in, so that nothing is built for it.
Element element_at(std::string_view fmt, size_t& at) {
    Element e;
    const size_t i = at;
    const char c = fmt[i];
    const bool point_field = c == '.' && i + 1 < fmt.size() && fmt[i + 1] == '#';
    if (c == '!') {
        e.kind = Kind::first_char;
        at = i + 1;
    } else if (c == '\\' && (e.width = text_field_width(fmt, i)) > 0) {
        e.kind = Kind::text;
        at = i + static_cast<size_t>(e.width);
    } else if (c == '#' || point_field) {
        e.kind = Kind::number;
        e.digits = static_cast<int>(run_of(fmt, i, '#'));
        size_t j = i + static_cast<size_t>(e.digits);
        if (j + 1 < fmt.size() && fmt[j] == '.' && fmt[j + 1] == '#') {
            e.decimals = static_cast<int>(run_of(fmt, j + 1, '#'));
            j += 1 + static_cast<size_t>(e.decimals);
        }
        at = j;
    } else {
        e.width = 0;
        e.literal = c;
        at = i + 1;
    }
    return e;
}

bool is_literal(std::string_view fmt, size_t at) {
    const char c = fmt[at];
    if (c != '!' && c != '#' && c != '.' && c != '\\') return true;
    if (c == '!' || c == '#') return false;
    if (c == '.') return !(at + 1 < fmt.size() && fmt[at + 1] == '#');
    if (c == '\\') return text_field_width(fmt, at) == 0;
    return true;
}

// Decimal digits of v into the end of buf; returns where they start.
char* digits_before(char* end, uint64_t v) {
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

constexpr uint64_t powers_of_ten[20] = {1ull,
                                        10ull,
                                        100ull,
                                        1000ull,
                                        10000ull,
                                        100000ull,
                                        1000000ull,
                                        10000000ull,
                                        100000000ull,
                                        1000000000ull,
                                        10000000000ull,
                                        100000000000ull,
                                        1000000000000ull,
                                        10000000000000ull,
                                        100000000000000ull,
                                        1000000000000000ull,
                                        10000000000000000ull,
                                        100000000000000000ull,
                                        1000000000000000000ull,
                                        10000000000000000000ull};

// magnitude (finite, not negative) times 10^decimals, rounded to a whole number exactly as
// printf's "%.*f" rounds: the exact binary value, a tie to the even neighbour. The double is
// m * 2^e with a 53-bit m, so the product is m * 5^d * 2^(e + d), an integer of at most 100
// bits shifted; the shift's remainder decides the rounding. False when the result does not
// fit 64 bits (or the decimals are too many), and printf has to do it. 5^d is 10^d / 2^d.
bool scaled_units(double magnitude, int decimals, uint64_t& units) {
    if (decimals < 0 || decimals > 19) return false;
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // magnitude = m * 2^e; subnormals have no hidden bit.
    const uint64_t m = biased == 0 ? fraction : fraction | uint64_t{1} << 52;
    const int e = biased == 0 ? -1074 : biased - 1075;
    if (m == 0) {
        units = 0;
        return true;
    }
    const unsigned __int128 product = static_cast<unsigned __int128>(m) * (powers_of_ten[decimals] >> decimals);
    const int shift = e + decimals;
    unsigned __int128 q;
    if (shift >= 0) {
        if (shift >= 64 || (product >> (64 - shift)) != 0) return false;
        q = product << shift;
    } else if (shift <= -101) {
        q = 0;  // below 2^-1: rounds to 0 and is no tie
    } else {
        const int k = -shift;
        q = product >> k;
        const unsigned __int128 rest = product - (q << k);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    }
    if (q > UINT64_MAX) return false;
    units = static_cast<uint64_t>(q);
    return true;
}

std::string fixed_text(double magnitude, int decimals) {
    const int n = std::snprintf(nullptr, 0, "%.*f", decimals, magnitude);
    if (n <= 0) return "0";
    // The terminating zero goes where the string keeps its own.
    std::string s(static_cast<size_t>(n), '\0');
    std::snprintf(s.data(), s.size() + 1, "%.*f", decimals, magnitude);
    return s;
}

// The output is gathered on the stack and handed over in one piece: most fields are a few
// characters, and a std::string append for each would cost more than the field itself.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    ~Writer() { flush(); }
    void put(char c) {
        if (n_ == sizeof buf_) flush();
        buf_[n_++] = c;
    }
    void put(const char* p, size_t len) {
        if (len > sizeof buf_ - n_) {
            flush();
            if (len > sizeof buf_) {
                out_.append(p, len);
                return;
            }
        }
        std::memcpy(buf_ + n_, p, len);
        n_ += len;
    }
    void fill(char c, size_t len) {
        if (len > sizeof buf_ - n_) {
            flush();
            if (len > sizeof buf_) {
                out_.append(len, c);
                return;
            }
        }
        std::memset(buf_ + n_, c, len);
        n_ += len;
    }
    void flush() {
        out_.append(buf_, n_);
        n_ = 0;
    }

private:
    std::string& out_;
    size_t n_ = 0;
    char buf_[120];
};

// The field once the digits are known: whole the digits before the point ("0" for none),
// right the point and the decimals, or empty.
void lay_number(Writer& out, bool negative, const char* whole, size_t whole_len, const char* right,
                size_t right_len, int digits) {
    // A value that rounds to zero is shown without a sign: "-0.00" would claim a direction
    // the shown digits do not have.
    size_t left_len;
    const bool zero_whole = whole_len == 1 && whole[0] == '0';
    if (zero_whole)
        left_len = (negative ? 1 : 0) + (static_cast<int>(negative ? 1 : 0) < digits ? 1 : 0);
    else
        left_len = (negative ? 1 : 0) + whole_len;
    if (static_cast<int>(left_len) > digits)
        out.put('%');
    else
        out.fill(' ', static_cast<size_t>(digits) - left_len);
    if (negative) out.put('-');
    if (zero_whole) {
        if (left_len > (negative ? 1u : 0u)) out.put('0');
    } else {
        out.put(whole, whole_len);
    }
    out.put(right, right_len);
}

// The value rounded to the field's decimals (printf rounds the exact binary value, so a
// tie such as 0.125 to two decimals goes to the even digit), right-aligned; a value that
// does not fit gets a "%" in front and the field grows.
void format_number(Writer& out, double value, int digits, int decimals) {
    const int width = digits + (decimals > 0 ? 1 + decimals : 0);
    if (std::isnan(value) || std::isinf(value)) {
        // Nothing fits, so the overflow mark leads; the field keeps its width where it can.
        const char* word = std::isnan(value) ? "%nan" : value > 0 ? "%inf" : "%-inf";
        const int pad = width - static_cast<int>(std::strlen(word));
        if (pad > 0) out.fill(' ', static_cast<size_t>(pad));
        out.put(word, std::strlen(word));
        return;
    }
    const double magnitude = std::fabs(value);
    uint64_t units = 0;
    if (scaled_units(magnitude, decimals, units)) {
        char whole_buf[24], right_buf[24];
        char* whole_end = whole_buf + sizeof whole_buf;
        const char* whole;
        size_t right_len = 0;
        if (decimals == 0) {
            whole = digits_before(whole_end, units);
        } else {
            const uint64_t scale = powers_of_ten[decimals];
            whole = digits_before(whole_end, units / scale);
            right_buf[0] = '.';
            uint64_t rest = units % scale;
            for (int i = decimals; i >= 1; --i) {
                right_buf[i] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
            right_len = static_cast<size_t>(decimals) + 1;
        }
        lay_number(out, value < 0 && units != 0, whole, static_cast<size_t>(whole_end - whole), right_buf,
                   right_len, digits);
        return;
    }
    const std::string fixed = fixed_text(magnitude, decimals);
    const size_t point = fixed.find('.');
    const size_t whole_len = point == std::string::npos ? fixed.size() : point;
    const bool negative = value < 0 && fixed.find_first_not_of("0.") != std::string::npos;
    lay_number(out, negative, fixed.data(), whole_len, fixed.data() + whole_len, fixed.size() - whole_len,
               digits);
}

void format_text(Writer& out, const std::string& text, int width) {
    const size_t w = static_cast<size_t>(width);
    const size_t n = std::min(text.size(), w);
    out.put(text.data(), n);
    out.fill(' ', w - n);
}

// A value of the other kind than its field is not an error: a number is shown as it would
// be printed, a text counts as 0.
double as_number(const FormatValue& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return 0;
}

void format_field(Writer& out, const Element& e, const FormatValue& v) {
    const std::string* text = std::get_if<std::string>(&v);
    switch (e.kind) {
    case Kind::first_char:
        if (text) {
            out.put(text->empty() ? ' ' : (*text)[0]);
        } else {
            const std::string s = number_text(std::get<double>(v));
            out.put(s.empty() ? ' ' : s[0]);
        }
        return;
    case Kind::text:
        if (text)
            format_text(out, *text, e.width);
        else
            format_text(out, number_text(std::get<double>(v)), e.width);
        return;
    case Kind::number:
        format_number(out, as_number(v), e.digits, e.decimals);
        return;
    case Kind::literal:
        return;
    }
}

void append_fields(std::string& text, std::string_view fmt, std::initializer_list<FormatValue> values) {
    Writer out(text);
    size_t at = 0;
    // A run of literals goes out in one piece.
    auto write_literals = [&] {
        size_t end = at;
        while (end < fmt.size() && is_literal(fmt, end)) ++end;
        out.put(fmt.data() + at, end - at);
        at = end;
    };
    write_literals();
    if (at == fmt.size()) return;  // no field at all: nothing takes the values
    for (const FormatValue& v : values) {
        if (at == fmt.size()) {
            at = 0;
            write_literals();
        }
        const Element e = element_at(fmt, at);
        format_field(out, e, v);
        write_literals();
    }
}

}  // namespace

// More values than fields: the format is used again from its start for the rest, leading
// literals included. Fewer values: the output stops at the first field left without one.
std::string format_fields(const std::string& fmt, std::initializer_list<FormatValue> values) {
    std::string out;
    append_fields(out, fmt, values);
    return out;
}

std::string format_fields(const char* fmt, std::initializer_list<FormatValue> values) {
    std::string out;
    append_fields(out, fmt, values);
    return out;
}

namespace {

// The text goes through one buffer kept from call to call, so that a line longer than a
// short string does not cost an allocation each time it is shown.
void write_fields(Screen& s, std::string_view fmt, std::initializer_list<FormatValue> v) {
    static std::string text;
    text.clear();
    append_fields(text, fmt, v);
    write_text(s, text);
}

}  // namespace

void write_formatted(Screen& s, const std::string& fmt, std::initializer_list<FormatValue> v) {
    write_fields(s, fmt, v);
}

void write_formatted(Screen& s, const char* fmt, std::initializer_list<FormatValue> v) {
    write_fields(s, fmt, v);
}

}  // namespace gv
