// The settings file: one "name = value" a line, the names those of the long options, read
// before the command line, which overrides it; --save-config writes it.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace gv {

struct ConfigLine {
    int number;  // 1 for the first line
    std::string name, value;
};

// $XDG_CONFIG_HOME/gpsview/gpsview.conf, else ~/.config/gpsview/gpsview.conf; "" without either.
std::string default_config_path();

// The settings of the file at path. False when it cannot be read (why says so; missing is
// true when there is no such file). A line that is not "name = value", "name", a "#" comment
// or blank is named in why as PATH:LINE: REASON.
bool read_config(const std::string& path, std::vector<ConfigLine>& lines, bool& missing, std::string& why);

// Writes settings (name and value) to path whole, or nothing; makes its folder.
bool write_config(const std::string& path, const std::vector<std::pair<std::string, std::string>>& settings,
                  std::string& why);

}  // namespace gv
