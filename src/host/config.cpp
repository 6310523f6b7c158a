// The settings file. A value keeps its inner blanks; quotes keep its outer ones ("" is empty).
// Only a whole line is a comment, so that a value may hold a '#' (an APRS comment).
#include "host/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace gv {

namespace {

// Turns a text file of settings into a list of entries, and a list of pairs back into such a file.
// Reading trims a line, splits it at its first '=', takes one pair of quotes off the value and
// checks the name before the entry is kept. Writing builds the text in memory and swaps it in
// through a second file. The two sides meet in the quoting: quoted_if_needed adds quotes wherever
// trimming or unquoting would otherwise change the value read back.
std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

bool good_name(const std::string& name) {
    if (name.empty()) return false;
    // The casts are needed: islower and isdigit are undefined for a negative char, which a byte
    // above 127 becomes where char is signed.
    for (char c : name)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'))
            return false;
    return true;
}

// Makes every folder above path that is not there yet.
bool make_folders(const std::string& path, std::string& why) {
    // Starting at 1 skips a leading slash. For /a/b/c.conf this makes /a, then /a/b; what follows
    // the last slash is the file and is not made.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            why = folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::string quoted_if_needed(const std::string& value) {
    // A value that starts with a quote gets a further pair, since reading takes one off: "a" is
    // stored as ""a"" and comes back as "a".
    if (value.empty() || value != trimmed(value) || value.front() == '"') return "\"" + value + "\"";
    return value;
}

}  // namespace

std::string default_config_path() {
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/gpsview/gpsview.conf";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.config/gpsview/gpsview.conf";
    return "";
}

bool read_config(const std::string& path, std::vector<ConfigLine>& lines, bool& missing, std::string& why) {
    lines.clear();
    missing = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        missing = errno == ENOENT || errno == ENOTDIR;
        why = "cannot read the settings file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        const std::string line = trimmed(text);
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        // Without an '=' the substr takes the whole line as the name and the value stays empty; a
        // = b = c gives the name a and the value b = c.
        ConfigLine entry{number, trimmed(line.substr(0, equals)), ""};
        if (equals != std::string::npos) {
            entry.value = trimmed(line.substr(equals + 1));
            // The size test keeps a lone quote from serving as both ends.
            if (entry.value.size() >= 2 && entry.value.front() == '"' && entry.value.back() == '"')
                entry.value = entry.value.substr(1, entry.value.size() - 2);
        }
        if (!good_name(entry.name)) {
            why = path + ":" + std::to_string(number) + ": not a setting (write NAME = VALUE, NAME a long option)";
            return false;
        }
        lines.push_back(entry);
    }
    // getline stops alike at the end of the file and on a read error; bad() tells them apart.
    if (in.bad()) {
        why = "cannot read the settings file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool write_config(const std::string& path, const std::vector<std::pair<std::string, std::string>>& settings,
                  std::string& why) {
    if (!make_folders(path, why)) return false;
    std::ostringstream text;
    text << "# gpsview's settings, written by --save-config: the long options' names, one\n"
            "# \"name = value\" a line. The command line overrides them; --no-config leaves them out.\n";
    for (const auto& [name, value] : settings) text << name << " = " << quoted_if_needed(value) << "\n";
    // Written beside it and renamed over it: a full disk leaves the old settings whole.
    const std::string fresh = path + ".new";
    FILE* f = std::fopen(fresh.c_str(), "w");
    if (!f) {
        why = fresh + ": " + std::strerror(errno);
        return false;
    }
    const std::string all = text.str();
    bool good = std::fwrite(all.data(), 1, all.size(), f) == all.size();
    good = std::fflush(f) == 0 && good;
    if (!good) why = fresh + ": " + std::strerror(errno);
    // fclose stands left of && so that the file is closed even after a failed write; an error that
    // shows only at closing still prevents the rename.
    good = std::fclose(f) == 0 && good;
    if (good && std::rename(fresh.c_str(), path.c_str()) != 0) {
        why = path + ": " + std::strerror(errno);
        good = false;
    }
    if (!good) {
        if (why.empty()) why = fresh + ": " + std::strerror(errno);
        std::remove(fresh.c_str());
    }
    return good;
}

}  // namespace gv
