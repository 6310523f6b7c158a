// What the window and the headless backend share: sleeping on descriptors, stop signals,
// the orderly quit and the text of typed characters.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/backends.h"

namespace gv {

// A signal handler can only leave a mark; the backends look at it in their own calls. The
// byte in the pipe wakes a sleeping wait, whichever thread the signal was delivered to.
volatile std::sig_atomic_t stop_signalled = 0;

namespace {

int stop_pipe[2] = {-1, -1};
int catch_count = 0;
struct sigaction previous_int, previous_term;

void on_stop_signal(int) {
    int saved = errno;
    stop_signalled = 1;
    if (stop_pipe[1] >= 0) {
        ssize_t ignored = ::write(stop_pipe[1], "s", 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

bool poll_readable(const std::vector<int>& fds, int timeout_ms, int wake_fd) {
    std::vector<pollfd> p;
    p.reserve(fds.size() + 2);
    for (int fd : fds) p.push_back(pollfd{fd, POLLIN, 0});
    if (wake_fd >= 0) p.push_back(pollfd{wake_fd, POLLIN, 0});
    if (stop_pipe[0] >= 0 && catch_count > 0) p.push_back(pollfd{stop_pipe[0], POLLIN, 0});
    int n = ::poll(p.data(), p.size(), timeout_ms < 0 ? -1 : timeout_ms);
    if (n <= 0) return false;
    for (size_t i = 0; i < fds.size(); ++i)
        if (p[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) return true;
    return false;
}

void catch_stop_signals() {
    if (catch_count++ > 0) return;
    stop_signalled = 0;
    if (stop_pipe[0] < 0 && ::pipe2(stop_pipe, O_NONBLOCK | O_CLOEXEC) != 0) stop_pipe[0] = stop_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a sleeping poll wakes up at once
    sigaction(SIGINT, &sa, &previous_int);
    sigaction(SIGTERM, &sa, &previous_term);
}

void release_stop_signals() {
    if (catch_count == 0 || --catch_count > 0) return;
    sigaction(SIGINT, &previous_int, nullptr);
    sigaction(SIGTERM, &previous_term, nullptr);
}

bool stop_requested() {
    if (!stop_signalled) return false;
    stop_signalled = 0;
    char buf[64];
    while (stop_pipe[0] >= 0 && ::read(stop_pipe[0], buf, sizeof buf) > 0) {
    }
    return true;
}

void quit_program(Console& con) { end_program(con, 0); }

std::string latin1_from_utf8(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = len > 0 && i + len <= text.size();
        unsigned cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; valid && k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (valid && len > 1 && cp < (len == 2 ? 0x80u : len == 3 ? 0x800u : 0x10000u)) valid = false;
        if (!valid) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (cp <= 0xFF) out += static_cast<char>(cp);
        i += len;
    }
    return out;
}

}  // namespace gv
