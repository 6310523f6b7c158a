// Runs one command and says what it cost: wall-clock, user and system seconds and the peak
// resident memory of the child (getrusage), so the benchmark script needs no other tool.
//
//   bench_run_measured [--in FILE] [--out FILE] -- COMMAND [ARG]...
// prints "wall_s user_s sys_s maxrss_kb exit_status" on one line.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool redirect(const char* path, int fd, int flags) {
    int f = open(path, flags, 0644);
    if (f < 0) return false;
    bool ok = dup2(f, fd) >= 0;
    close(f);
    return ok;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--in" && i + 1 < argc) {
            in = argv[++i];
        } else if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--") {
            ++i;
            break;
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: bench_run_measured [--in FILE] [--out FILE] -- COMMAND [ARG]...\n");
        return 2;
    }
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        if ((in && !redirect(in, 0, O_RDONLY)) || (out && !redirect(out, 1, O_WRONLY | O_CREAT | O_TRUNC))) {
            std::perror("redirect");
            _exit(127);
        }
        execvp(argv[i], argv + i);
        std::perror(argv[i]);
        _exit(127);
    }
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) < 0) {
        std::perror("wait4");
        return 2;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %.6f %.6f %ld %d\n", wall, seconds(use.ru_utime), seconds(use.ru_stime), use.ru_maxrss, code);
    return 0;
}
