// Runs the built program as a user would, headless, and collects what it left behind.
#pragma once
#include <string>
#include <vector>

namespace gvtest {

struct RunResult {
    int status = -1;
    std::string out, err;  // standard output and error
};

// Runs build/gpsview with args in cwd (empty: a fresh temp dir), waiting at most timeout_s.
RunResult run_gpsview(const std::vector<std::string>& args, const std::string& cwd, int timeout_s = 60,
                      const std::vector<std::string>& env = {});
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
std::string make_temp_dir(const std::string& tag);
// Whether a command of that name is on the PATH (a peer the test runs against).
bool have(const char* tool);
// What a shell command writes on its standard output.
std::string output_of(const std::string& command);
// Whether something accepts a TCP connection on the loopback port (a peer that has started).
bool accepts(int port);
// A loopback TCP port that nothing holds now (the system picks it), or -1.
int free_loopback_port();
void remove_tree(const std::string& dir);

}  // namespace gvtest
