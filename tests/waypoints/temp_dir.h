// A temporary directory for file tests, removed afterwards, and a way to work inside it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace gvtest {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/gv-waylog-XXXXXX";
        char* made = mkdtemp(tmpl);
        path = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Makes dir the current directory for the lifetime of the object.
struct InDir {
    std::filesystem::path old = std::filesystem::current_path();
    explicit InDir(const std::string& dir) { std::filesystem::current_path(dir); }
    ~InDir() { std::filesystem::current_path(old); }
};

inline void write_file(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary);
    out << content;
}

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool file_exists(const std::string& name) { return std::filesystem::exists(name); }

}  // namespace gvtest

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace gvtest {

// A device on which every write fails with "no space left": /dev/full, or a node of the
// same device made in dir when /dev/full is not that device on this machine. "" if neither.
inline std::string full_device(const std::string& dir) {
    struct stat st;
    if (stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 7))
        return "/dev/full";
    std::string node = dir + "/full";
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) return node;
    return "";
}

}  // namespace gvtest
