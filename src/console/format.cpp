// Stub until its subsystem is built.
#include "console/format.h"
#include "console/screen.h"

namespace gv {

std::string format_fields(const std::string&, std::initializer_list<FormatValue>) { return {}; }
void write_formatted(Screen& s, const std::string& fmt, std::initializer_list<FormatValue> v) { write_text(s, format_fields(fmt, v)); }

}  // namespace gv
