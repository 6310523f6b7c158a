// Formatted field output: the format string is cut into literals and fields once, and the
// values are laid into the fields in turn.
#include "machine/format.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/numbers.h"
#include "machine/screen.h"

namespace gv {

namespace {

// ---- The format, cut into fields --------------------------------------------------------

enum class Kind : uint8_t { first_char, text, number };

// For the largest value a numeric field holds, and for the digits of a value.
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

// A stretch of the format: where it starts and how long it is.
struct Run {
    size_t at = 0;
    size_t len = 0;
};

// One field and the literals that follow it up to the next field or the end.
struct Field {
    Kind kind = Kind::number;
    int width = 0;     // text field: its width; numeric field: positions before the point
    int decimals = 0;  // numeric field: positions after it; 0 = no point
    Run place;         // the field's own characters in the format
    Run after;
    // Numeric field: the largest value, in units of the last decimal, whose digits and sign
    // still fit the positions before the point, without a sign and with one.
    uint64_t most_units[2] = {0, 0};
};

// What a field of a kept text shows: nothing yet (blanks), a number (by its bits), a short
// text, or something not remembered.
struct Held {
    enum class What : uint8_t { blank, number, text, unknown };
    What what = What::blank;
    uint8_t len = 0;
    char text[14] = {};
    uint64_t bits = 0;
};

// The format with every field's characters turned into blanks, the literals before the first
// field, and every field. A field that keeps its width is then only its value's characters
// written over the blanks.
struct Layout {
    std::string blank;
    Run lead;
    std::vector<Field> fields;
    // The text last laid in place for `kept_for` values (no more than the fields), and what
    // each field of it holds; kept_for is `nothing_kept` while there is none.
    static constexpr size_t nothing_kept = SIZE_MAX;
    std::string kept;
    size_t kept_for = nothing_kept;
    std::vector<Held> held;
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

// A point opens a field only when a "#" follows it; a backslash only when it has a partner.
bool is_literal(std::string_view fmt, size_t at) {
    const char c = fmt[at];
    if (c == '!' || c == '#') return false;
    if (c == '.') return !(at + 1 < fmt.size() && fmt[at + 1] == '#');
    if (c == '\\') return text_field_width(fmt, at) == 0;
    return true;
}

Run literals_from(std::string_view fmt, size_t& at) {
    Run r{at, 0};
    while (at < fmt.size() && is_literal(fmt, at)) ++at;
    r.len = at - r.at;
    return r;
}

// The field that starts at `at` (which is no literal), and where the next element starts.
Field field_at(std::string_view fmt, size_t& at) {
    Field f;
    const size_t i = at;
    const char c = fmt[i];
    if (c == '!') {
        f.kind = Kind::first_char;
        at = i + 1;
    } else if (c == '\\') {
        f.kind = Kind::text;
        f.width = text_field_width(fmt, i);
        at = i + static_cast<size_t>(f.width);
    } else {  // "#" or ".#"
        f.kind = Kind::number;
        f.width = static_cast<int>(run_of(fmt, i, '#'));
        size_t j = i + static_cast<size_t>(f.width);
        if (j + 1 < fmt.size() && fmt[j] == '.' && fmt[j + 1] == '#') {
            f.decimals = static_cast<int>(run_of(fmt, j + 1, '#'));
            j += 1 + static_cast<size_t>(f.decimals);
        }
        at = j;
    }
    f.place = Run{i, at - i};
    for (int sign = 0; sign < 2; ++sign) {
        // Beyond 19 digits every 64-bit number fits; with no position for the sign none does.
        const int positions = f.width - sign + f.decimals;
        f.most_units[sign] = f.width - sign < 0 ? 0
                             : positions >= 20 ? UINT64_MAX
                                               : powers_of_ten[positions] - 1;
    }
    return f;
}

void cut(std::string_view fmt, Layout& layout) {
    layout.blank.assign(fmt);
    layout.fields.clear();
    size_t at = 0;
    layout.lead = literals_from(fmt, at);
    while (at < fmt.size()) {
        Field f = field_at(fmt, at);
        f.after = literals_from(fmt, at);
        layout.blank.replace(f.place.at, f.place.len, f.place.len, ' ');
        layout.fields.push_back(f);
    }
    layout.kept_for = Layout::nothing_kept;
    layout.held.assign(layout.fields.size(), Held{});
}

// The program shows a few dozen formats, all literals, over and over; cutting each once and
// keeping the result saves reading the format character by character on every record. The
// cache has a fixed number of entries and takes only short formats, so that arbitrary formats
// (a test's, a fuzzer's) cost at most a fresh cut and never grow it. A literal format is found
// again by its address, through a small table from addresses to entries (the same text may
// stand at several addresses); its content is still compared, since an address may hold
// another text by then, or its entry may have been given to another format.
class FormatLayouts {
public:
    // The layout of a NUL-terminated format, or null when it is too long to keep.
    Layout* find(const char* fmt) {
        Address& a = addresses_[address_slot(fmt)];
        if (a.at == fmt) {
            Entry& e = entries_[a.entry];
            // Only an entry without a NUL can equal a C string, and then strcmp compares the
            // whole of both.
            if (e.c_string && std::strcmp(fmt, e.text.c_str()) == 0) return &e.layout;
        }
        const std::string_view text(fmt);
        const size_t i = entry_of(text);
        if (i == none) return nullptr;
        a = Address{fmt, i};
        return &entries_[i].layout;
    }

    // The layout of a format by its content, or null when it is too long to keep.
    Layout* find(std::string_view fmt) {
        const size_t i = entry_of(fmt);
        return i == none ? nullptr : &entries_[i].layout;
    }

private:
    static constexpr size_t longest = 256;
    static constexpr size_t none = SIZE_MAX;
    struct Entry {
        std::string text;
        bool c_string = false;  // no NUL inside
        Layout layout;
    };
    struct Address {
        const char* at = nullptr;
        size_t entry = 0;
    };

    static size_t address_slot(const char* p) {
        // Fibonacci hashing: the high bits of the product mix all bits of the address.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(p) * 0x9E3779B97F4A7C15ull) >> 58);
    }

    // The entry holding this text, made when there is none; `none` for a text too long.
    size_t entry_of(std::string_view fmt) {
        for (size_t i = 0; i < used_; ++i) {
            const std::string& t = entries_[i].text;
            if (t.size() == fmt.size() && std::memcmp(t.data(), fmt.data(), fmt.size()) == 0) return i;
        }
        if (fmt.size() > longest) return none;
        // Full: the oldest entry gives way.
        const size_t i = next_;
        next_ = (next_ + 1) % entries_.size();
        if (used_ < entries_.size()) ++used_;
        Entry& e = entries_[i];
        e.text.assign(fmt);
        e.c_string = fmt.find('\0') == std::string_view::npos;
        cut(e.text, e.layout);
        return i;
    }

    std::array<Entry, 32> entries_;
    std::array<Address, 64> addresses_;
    size_t used_ = 0, next_ = 0;
};


// ---- Numbers -----------------------------------------------------------------------------

// Powers of ten as doubles, all exact (5^19 still fits 53 bits).
constexpr double tens[20] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// magnitude (not negative) times 10^decimals, rounded to a whole number as printf's "%.*f"
// rounds: the exact binary value, a tie to the even neighbour. For few decimals on moderate
// values the product in double precision does: below 2^40 it is within 2^-14 of the exact
// one, so the whole number nearest to it is the right one unless the product lies that close
// to a tie. Adding and taking off 2^52 leaves a whole number next to it. False for the rest,
// not-a-number and infinity included, which exact_units decides.
bool quick_units(double magnitude, int decimals, uint64_t& units) {
    if (static_cast<unsigned>(decimals) > 19) return false;
    const double x = magnitude * tens[decimals];
    if (!(x < 0x1p40)) return false;
    const double nearest = (x + 0x1p52) - 0x1p52;
    if (!(std::fabs(x - nearest) < 0.5 - 0x1p-10)) return false;
    units = static_cast<uint64_t>(static_cast<int64_t>(nearest));
    return true;
}

// The same for any finite magnitude and exactly. The double is m * 2^e with a 53-bit m, so
// the product is m * 5^d * 2^(e + d), an integer of at most 100 bits shifted; the shift's
// remainder decides the rounding. 5^d is 10^d / 2^d. False when the result does not fit 64
// bits or the decimals are more than 19, and printf has to do it. Kept out of line: few
// values need it.
[[gnu::noinline]] bool exact_units(double magnitude, int decimals, uint64_t& units) {
    if (static_cast<unsigned>(decimals) > 19) return false;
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

bool scaled_units(double magnitude, int decimals, uint64_t& units) {
    return quick_units(magnitude, decimals, units) || exact_units(magnitude, decimals, units);
}

// Two digits at a time, which halves the chain of divisions a number costs.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The lowest `count` digits of v written backwards before p, and taken off v.
char* low_digits_before(char* p, uint64_t& v, int count) {
    for (; count >= 2; count -= 2, v /= 100) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (v % 100), 2);
    }
    if (count == 1) {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return p;
}

// All digits of v ("0" for 0) written backwards before p.
char* digits_before(char* p, uint64_t v) {
    for (; v >= 100; v /= 100) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (v % 100), 2);
    }
    if (v >= 10) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * v, 2);
    } else {
        *--p = static_cast<char>('0' + v);
    }
    return p;
}

// A value's characters in a numeric field, without the blanks before them, written backwards
// from `end`: the decimals and the point, the digits before the point and the sign. Returns
// where they start. A value that rounds to zero is shown without a sign: "-0.00" would claim
// a direction the shown digits do not have. A zero before the point stands only where a
// position is free after the sign, so that ".50" fits a ".##" field. Always inlined: a call
// would cost about as much as the digits of a short number.
[[gnu::always_inline]] inline char* units_backwards(char* end, bool negative, uint64_t units, int digits,
                                                    int decimals) {
    char* p = end;
    if (decimals > 0) {
        p = low_digits_before(p, units, decimals);
        *--p = '.';
    }
    if (units != 0 || (negative ? 1 : 0) < digits) p = digits_before(p, units);
    if (negative) *--p = '-';
    return p;
}

// Not a number: the overflow mark leads, since nothing fits, and a word follows.
std::string_view not_a_number_word(double value) {
    return std::isnan(value) ? "%nan" : value > 0 ? "%inf" : "%-inf";
}

// A value of the other kind than its field is not an error: a number is shown as it would
// be printed, a text counts as 0.
double number_of(const FormatValue& v) {
    const double* d = std::get_if<double>(&v);
    return d ? *d : 0.0;
}

// number_text starts with the sign: "-" for a negative number, a blank for the rest.
char first_char_of(const FormatValue& v) {
    if (const auto* text = std::get_if<std::string_view>(&v)) return text->empty() ? ' ' : text->front();
    return std::get<double>(v) < 0 ? '-' : ' ';
}

// ---- Values written over the format ------------------------------------------------------

// Every field keeps the width it has in the format unless a number overflows it. The text is
// then the blanked format with each value written into its field, which costs the value's own
// characters; only an overflow needs the output built piece by piece.

// `slot` holds the field's width in blanks; false when the value does not fit it.
bool number_in_place(char* slot, const Field& f, double value) {
    const size_t width = f.place.len;  // the positions before the point, the point and the decimals
    uint64_t units;
    if (!quick_units(std::fabs(value), f.decimals, units)) {
        if (!std::isfinite(value)) {
            const std::string_view word = not_a_number_word(value);
            if (word.size() > width) return false;
            std::memcpy(slot + width - word.size(), word.data(), word.size());
            return true;
        }
        if (!exact_units(std::fabs(value), f.decimals, units)) return false;
    }
    const bool negative = value < 0 && units != 0;
    if (units > f.most_units[negative ? 1 : 0]) return false;
    units_backwards(slot + width, negative, units, f.width, f.decimals);
    return true;
}

void text_in_place(char* slot, std::string_view text, size_t width) {
    std::memcpy(slot, text.data(), text.size() < width ? text.size() : width);
}

bool field_in_place(char* slot, const Field& f, const FormatValue& v) {
    switch (f.kind) {
    case Kind::first_char:
        *slot = first_char_of(v);
        return true;
    case Kind::text:
        if (const auto* text = std::get_if<std::string_view>(&v))
            text_in_place(slot, *text, static_cast<size_t>(f.width));
        else
            text_in_place(slot, number_text(std::get<double>(v)), static_cast<size_t>(f.width));
        return true;
    case Kind::number:
        return number_in_place(slot, f, number_of(v));
    }
    return true;
}

bool holds(const Held& h, const FormatValue& v) {
    if (const double* d = std::get_if<double>(&v)) {
        uint64_t bits;
        std::memcpy(&bits, d, sizeof bits);
        return h.what == Held::What::number && h.bits == bits;
    }
    const std::string_view t = std::get<std::string_view>(v);
    if (h.what != Held::What::text || h.len != t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (h.text[i] != t[i]) return false;
    return true;
}

void remember(Held& h, const FormatValue& v) {
    if (const double* d = std::get_if<double>(&v)) {
        h.what = Held::What::number;
        std::memcpy(&h.bits, d, sizeof h.bits);
        return;
    }
    const std::string_view t = std::get<std::string_view>(v);
    if (t.size() > sizeof h.text) {
        h.what = Held::What::unknown;
        return;
    }
    h.what = Held::What::text;
    h.len = static_cast<uint8_t>(t.size());
    std::memcpy(h.text, t.data(), t.size());
}

// The values (no more than the fields) are laid on the text kept from the format's last call,
// and only the fields whose values changed are written again: from one record to the next most
// values of a line stay as they were (the degrees, the hemispheres). Fewer values than fields:
// the output stops at the first field without one. False when some value does not fit its
// field.
bool lay_on_kept(Layout& layout, std::initializer_list<FormatValue> values) {
    const size_t k = values.size();
    if (layout.kept_for != k) {
        layout.kept.assign(layout.blank, 0, k == layout.fields.size() ? layout.blank.size()
                                                                       : layout.fields[k].place.at);
        layout.held.assign(layout.fields.size(), Held{});
        layout.kept_for = k;
    }
    char* kept = layout.kept.data();
    size_t i = 0;
    for (const FormatValue& v : values) {
        const Field& f = layout.fields[i];
        Held& h = layout.held[i++];
        if (holds(h, v)) continue;
        char* slot = kept + f.place.at;
        // The last value's characters go first.
        if (h.what != Held::What::blank) std::memcpy(slot, layout.blank.data() + f.place.at, f.place.len);
        if (!field_in_place(slot, f, v)) {
            layout.kept_for = Layout::nothing_kept;  // half written
            return false;
        }
        remember(h, v);
    }
    return true;
}

// ---- Values laid out piece by piece ------------------------------------------------------

// For the outputs where a field grows: gathered on the stack and handed over in one piece.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    ~Writer() { flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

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
    void put(std::string_view s) { put(s.data(), s.size()); }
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
    char buf_[256];
};

// The blanks before a value's `left` positions, or the overflow mark when they do not fit
// the field's positions before the point; the field then grows.
void lead_in(Writer& out, size_t left, int digits) {
    if (left > static_cast<size_t>(digits))
        out.put('%');
    else
        out.fill(' ', static_cast<size_t>(digits) - left);
}

// The rare values whose digits do not fit 64 bits, or with more decimals than that: printf
// has the exact digits, which are laid out as above.
void number_by_printf(Writer& out, double value, int digits, int decimals) {
    const double magnitude = std::fabs(value);
    const int n = std::snprintf(nullptr, 0, "%.*f", decimals, magnitude);
    std::string fixed = "0";
    if (n > 0) {
        // The terminating zero goes where the string keeps its own.
        fixed.assign(static_cast<size_t>(n), '\0');
        std::snprintf(fixed.data(), fixed.size() + 1, "%.*f", decimals, magnitude);
    }
    const size_t point = fixed.find('.');
    const size_t whole_len = point == std::string::npos ? fixed.size() : point;
    const bool negative = value < 0 && fixed.find_first_not_of("0.") != std::string::npos;
    const bool zero_whole = whole_len == 1 && fixed[0] == '0';
    const bool lone_zero = zero_whole && (negative ? 1 : 0) < digits;
    lead_in(out, (negative ? 1 : 0) + (zero_whole ? (lone_zero ? 1 : 0) : whole_len), digits);
    if (negative) out.put('-');
    if (!zero_whole)
        out.put(fixed.data(), whole_len);
    else if (lone_zero)
        out.put('0');
    out.put(fixed.data() + whole_len, fixed.size() - whole_len);
}

// The value rounded to the field's decimals (printf rounds the exact binary value, so a
// tie such as 0.125 to two decimals goes to the even digit), right-aligned; a value that
// does not fit gets a "%" in front and the field grows.
void format_number(Writer& out, const Field& f, double value) {
    if (!std::isfinite(value)) {
        // The field keeps its width where it can.
        const std::string_view word = not_a_number_word(value);
        if (f.place.len > word.size()) out.fill(' ', f.place.len - word.size());
        out.put(word);
        return;
    }
    uint64_t units;
    if (!scaled_units(std::fabs(value), f.decimals, units)) {
        number_by_printf(out, value, f.width, f.decimals);
        return;
    }
    // Sign, up to 20 digits, the point and up to 19 decimals.
    char text[48];
    char* const end = text + sizeof text;
    const char* start = units_backwards(end, value < 0 && units != 0, units, f.width, f.decimals);
    const char* point = end - (f.decimals > 0 ? f.decimals + 1 : 0);
    lead_in(out, static_cast<size_t>(point - start), f.width);
    out.put(start, static_cast<size_t>(end - start));
}

void format_text(Writer& out, std::string_view text, int width) {
    const size_t w = static_cast<size_t>(width);
    const size_t n = text.size() < w ? text.size() : w;
    out.put(text.data(), n);
    out.fill(' ', w - n);
}

void format_field(Writer& out, const Field& f, const FormatValue& v) {
    switch (f.kind) {
    case Kind::first_char:
        out.put(first_char_of(v));
        return;
    case Kind::text:
        if (const auto* text = std::get_if<std::string_view>(&v))
            format_text(out, *text, f.width);
        else
            format_text(out, number_text(std::get<double>(v)), f.width);
        return;
    case Kind::number:
        format_number(out, f, number_of(v));
        return;
    }
}

// The same rules, into `text`. More values than fields: the format is used again from its
// start for the rest, leading literals included. Fewer values: the output stops at the first
// field left without one.
void lay_piecewise(std::string& text, const Layout& layout, std::initializer_list<FormatValue> values) {
    const char* fmt = layout.blank.data();  // the literals are as in the format
    text.clear();
    Writer out(text);
    out.put(fmt + layout.lead.at, layout.lead.len);
    const size_t n = layout.fields.size();
    if (n == 0) return;
    size_t i = 0;
    for (const FormatValue& v : values) {
        if (i == n) {
            i = 0;
            out.put(fmt + layout.lead.at, layout.lead.len);
        }
        const Field& f = layout.fields[i++];
        format_field(out, f, v);
        out.put(fmt + f.after.at, f.after.len);
    }
}

// ---- Putting it together -----------------------------------------------------------------

// The text of the values laid into the format: the format's kept text, or `scratch` when the
// text has to be built. Either stays as it is until the next call.
std::string_view laid_text(std::string& scratch, Layout& layout, std::initializer_list<FormatValue> values) {
    const size_t n = layout.fields.size();
    if (n == 0) return layout.blank;  // no field at all: nothing takes the values
    // More values than fields, which the program never passes, are laid out piece by piece.
    if (values.size() <= n && lay_on_kept(layout, values)) return layout.kept;
    lay_piecewise(scratch, layout, values);
    return scratch;
}

// A format too long for the cache is cut for this call alone, and its text goes to scratch.
std::string_view cut_text(std::string& scratch, std::string_view fmt, std::initializer_list<FormatValue> values) {
    Layout layout;
    cut(fmt, layout);
    const std::string_view text = laid_text(scratch, layout, values);
    if (text.data() != scratch.data()) scratch.assign(text);
    return scratch;
}

}  // namespace

// The layouts of the formats met so far, and one buffer for the texts that have to be built,
// kept from call to call so that a long line costs no allocation each time.
struct FormatCache {
    FormatLayouts layouts;
    std::string scratch;
};

void FormatCacheFree::operator()(FormatCache* c) const { delete c; }

FormatCachePtr make_format_cache() { return FormatCachePtr(new FormatCache); }

namespace {

// Without a cache every call cuts its format afresh: the same text, only slower.
std::string_view fields_text(std::string& scratch, FormatCache* cache, const std::string& fmt,
                             std::initializer_list<FormatValue> values) {
    if (cache)
        if (Layout* known = cache->layouts.find(std::string_view(fmt))) return laid_text(scratch, *known, values);
    return cut_text(scratch, fmt, values);
}

std::string_view fields_text(std::string& scratch, FormatCache* cache, const char* fmt,
                             std::initializer_list<FormatValue> values) {
    if (cache)
        if (Layout* known = cache->layouts.find(fmt)) return laid_text(scratch, *known, values);
    return cut_text(scratch, fmt, values);
}

template <class Format>
std::string fields_string(FormatCache* cache, const Format& fmt, std::initializer_list<FormatValue> values) {
    std::string out;
    const std::string_view text = fields_text(out, cache, fmt, values);
    if (text.data() != out.data()) out.assign(text);
    return out;
}

// The kept text goes to the screen as it is; a text that has to be built goes through the
// cache's buffer, or one of this call's own.
template <class Format>
void write_fields(Screen& s, FormatCache* cache, const Format& fmt, std::initializer_list<FormatValue> v) {
    if (cache) {
        write_text(s, fields_text(cache->scratch, cache, fmt, v));
        return;
    }
    std::string scratch;
    write_text(s, fields_text(scratch, nullptr, fmt, v));
}

}  // namespace

std::string format_fields(const std::string& fmt, std::initializer_list<FormatValue> values) {
    return fields_string(nullptr, fmt, values);
}

std::string format_fields(const char* fmt, std::initializer_list<FormatValue> values) {
    return fields_string(nullptr, fmt, values);
}

std::string format_fields(FormatCache& cache, const std::string& fmt, std::initializer_list<FormatValue> values) {
    return fields_string(&cache, fmt, values);
}

std::string format_fields(FormatCache& cache, const char* fmt, std::initializer_list<FormatValue> values) {
    return fields_string(&cache, fmt, values);
}

void write_formatted(Screen& s, const std::string& fmt, std::initializer_list<FormatValue> v) {
    write_fields(s, nullptr, fmt, v);
}

void write_formatted(Screen& s, const char* fmt, std::initializer_list<FormatValue> v) {
    write_fields(s, nullptr, fmt, v);
}

void write_formatted(FormatCache& cache, Screen& s, const std::string& fmt, std::initializer_list<FormatValue> v) {
    write_fields(s, &cache, fmt, v);
}

void write_formatted(FormatCache& cache, Screen& s, const char* fmt, std::initializer_list<FormatValue> v) {
    write_fields(s, &cache, fmt, v);
}

}  // namespace gv
