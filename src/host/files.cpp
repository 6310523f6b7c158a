// The environment and the file list of the current directory.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "machine/console.h"

namespace gv {

namespace {

// The list is laid out as the old DOS listing was: names in columns of 16 characters,
// five to a row. A longer name takes as many columns as it needs.
constexpr int column_width = 16;
constexpr int columns_per_row = text_cols / column_width;
// A name never fills the whole row: writing into column 80 would wrap by itself.
constexpr size_t longest_name = text_cols - 1;

bool matches(const std::string& pattern, const std::string& name) {
    // "" and the DOS "*.*" mean every file, also those without a dot.
    if (pattern.empty() || pattern == "*.*") return true;
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

std::string shown_name(const std::string& name, bool directory) {
    std::string shown = name + (directory ? "/" : "");
    // Control characters would move the cursor instead of showing.
    for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 32) ch = '?';
    if (shown.size() > longest_name) shown.resize(longest_name);
    return shown;
}

}  // namespace

std::string environment(const std::string& name) {
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    return value ? value : "";
}

void list_files(Console& con, const std::string& pattern) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(".")) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || !matches(pattern, name)) continue;
            struct stat st;
            bool directory = stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            names.push_back(shown_name(name, directory));
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());

    int used = 0;  // columns of the current row taken
    for (const std::string& name : names) {
        int span = static_cast<int>(name.size()) / column_width + 1;
        if (used > 0 && used + span > columns_per_row) {
            write_line(con.screen, "");
            used = 0;
        }
        used += span;
        if (used == columns_per_row) {
            write_line(con.screen, name);
            used = 0;
        } else {
            write_text(con.screen, name + std::string(span * column_width - name.size(), ' '));
        }
    }
    if (used > 0) write_line(con.screen, "");
}

}  // namespace gv
