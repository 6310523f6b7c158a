/*
 * Starts the program under test as a child process, waits for it up to a deadline and returns its
 * exit status with what it wrote. Its output goes to files, not pipes, so a child that writes a
 * lot cannot block on a parent that reads after the child has ended. Around this stand helpers for
 * files, temporary folders, shell commands and loopback ports. The temporary folders share one
 * prefix, and removal ignores a path without it.
 */
#include "support/run_gpsview.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace gvtest {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string make_temp_dir(const std::string& tag) {
    std::string tmpl = "/tmp/gv-" + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so tmpl then holds the real path.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

void remove_tree(const std::string& dir) {
    if (dir.rfind("/tmp/gv-", 0) == 0) std::system(("rm -rf '" + dir + "'").c_str());
}

RunResult run_gpsview(const std::vector<std::string>& args, const std::string& cwd, int timeout_s,
                      const std::vector<std::string>& env) {
    std::string dir = cwd.empty() ? make_temp_dir("run") : cwd;
    // Apart from the working folder, so that the captured output does not mix with the files the
    // program leaves there.
    std::string outf = make_temp_dir("out");
    pid_t pid = fork();
    if (pid == 0) {
        // _exit leaves the child without flushing stdio buffers copied from the parent, which
        // would print the test's output twice.
        if (chdir(dir.c_str()) != 0) _exit(126);
        int o = open((outf + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open((outf + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int n = open("/dev/null", O_RDONLY);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        unsetenv("GPS");
        unsetenv("ASP");
        // putenv keeps the pointer it is given, hence the copy. Coming after the unsetenv calls,
        // env can give GPS or ASP a value again.
        for (const std::string& kv : env) putenv(strdup(kv.c_str()));
        std::vector<char*> argv;
        std::string bin = GPSVIEW_BINARY;
        argv.push_back(bin.data());
        // execv wants writable char pointers; copy is complete before they are taken, so none is
        // moved by growth.
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    RunResult r;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int st = 0;
    for (;;) {
        pid_t w = waitpid(pid, &st, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            r.err = "timed out\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child killed at the deadline by SIGKILL, signal 9, gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = read_file(outf + "/out");
    // Appended, so that the timeout message stays in front of what the child wrote.
    r.err += read_file(outf + "/err");
    remove_tree(outf);
    if (cwd.empty()) remove_tree(dir);
    return r;
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        pclose(f);
    }
    return out;
}

bool accepts(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

int free_loopback_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the system choose; getsockname then reads the choice back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

}  // namespace gvtest
