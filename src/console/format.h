// Formatted field output: a format string of literals and fields, filled with values.
#pragma once
#include <initializer_list>
#include <string>
#include <variant>

namespace gv {

struct Screen;
using FormatValue = std::variant<double, std::string>;

// "!" first character, "\  \" text field, "##.##" numeric field; everything else is literal.
std::string format_fields(const std::string& fmt, std::initializer_list<FormatValue> values);
// The same, written at the text cursor like write_text.
void write_formatted(Screen& s, const std::string& fmt, std::initializer_list<FormatValue> values);

}  // namespace gv
