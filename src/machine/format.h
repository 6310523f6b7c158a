// Formatted field output: a format string of literals and fields, filled with values.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace gv {

struct Screen;
// A number or a text for one field. Any arithmetic type is taken as a number, so that 16-bit
// and single-precision variables can be passed as they are. A text is only looked at, never
// kept: the values live in the caller's braces until the call returns, so no copy is made.
// A FormatValue is therefore not to be stored beyond the call that receives it.
struct FormatValue : std::variant<double, std::string_view> {
    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    FormatValue(T v) : std::variant<double, std::string_view>(static_cast<double>(v)) {}
    FormatValue(const std::string& s) : std::variant<double, std::string_view>(std::string_view(s)) {}
    FormatValue(std::string_view s) : std::variant<double, std::string_view>(s) {}
    FormatValue(const char* s) : std::variant<double, std::string_view>(std::string_view(s)) {}
};

// The layouts of the formats met so far, so that a format used again is not cut again. The
// program keeps one in its console; a call without one cuts its format every time.
struct FormatCache;
struct FormatCacheFree {
    void operator()(FormatCache* c) const;
};
using FormatCachePtr = std::unique_ptr<FormatCache, FormatCacheFree>;
FormatCachePtr make_format_cache();

// "!" first character, "\  \" text field, "##.##" numeric field; everything else is literal.
// A number given to a text field is shown as number_text shows it, a text given to a numeric
// field counts as 0. Fewer values than fields: the output stops at the first field without a
// value. More values: the format is used again from its start for the rest.
std::string format_fields(const std::string& fmt, std::initializer_list<FormatValue> values);
// The same for a literal format, which then needs no string of its own.
std::string format_fields(const char* fmt, std::initializer_list<FormatValue> values);
// The same, written at the text cursor like write_text.
void write_formatted(Screen& s, const std::string& fmt, std::initializer_list<FormatValue> values);
void write_formatted(Screen& s, const char* fmt, std::initializer_list<FormatValue> values);
// The same with the layouts kept in cache.
std::string format_fields(FormatCache& cache, const std::string& fmt, std::initializer_list<FormatValue> values);
std::string format_fields(FormatCache& cache, const char* fmt, std::initializer_list<FormatValue> values);
void write_formatted(FormatCache& cache, Screen& s, const std::string& fmt, std::initializer_list<FormatValue> values);
void write_formatted(FormatCache& cache, Screen& s, const char* fmt, std::initializer_list<FormatValue> values);

}  // namespace gv
