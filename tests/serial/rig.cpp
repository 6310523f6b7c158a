/*
 * Builds the test data, processes and files that the serial tests run on. Generated records or
 * NMEA sentences go into a file that a receiver simulator plays through a pseudo-terminal, while
 * the program runs as a child process under a key script; both sides meet in one temporary folder.
 * The simulators have to be started before the program, since each start waits until its port's
 * link exists. Results come back as exit statuses, log text and screen snapshots cut into
 * character cells. Waiting is polling against a steady clock, so a stuck process costs a timeout
 * and not a hung test.
 */
#include "serial/rig.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "receiver/nmea_in.h"
#include "support/run_gpsview.h"

namespace serialtest {

// ---- Records ----

namespace {

const std::string sky = "DJSFMEEBFKHFCFJ" "IDDBGKGaDHMIJEIaCCAE" "bbaAB";

// Rounds to tenths of a second before splitting, so 59.96 seconds carries into the next minute and
// never prints as 60.0. With 36000 tenths to a degree and 600 to a minute, 128369.1 becomes
// 1283691 tenths: 35 degrees, 39 minutes, 291 tenths, "3539291".
std::string dms(double arcsec, int deg_digits) {
    long tenths = std::lround(arcsec * 10);
    long d = tenths / 36000, rest = tenths % 36000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld%02ld%03ld", deg_digits, d, rest / 600, rest % 600);
    return buf;
}

}  // namespace

// Lays out a fixed-width record in which position is meaning: the fix letter falls at index 19,
// where nmea_log() looks for it. With CR LF a record takes 110 bytes, the size the disk-full test
// divides the log by.
std::string record(const Fix& f) {
    char hms[16];
    std::snprintf(hms, sizeof hms, "%02d%02d%02d", f.time_s / 3600 % 24, f.time_s / 60 % 60, f.time_s % 60);
    std::string line = "SONY73" "950103" "3" + std::string(hms) + f.letter + dms(f.lat_s, 2) + "E" + dms(f.lon_s, 3) +
                       "  123" " 12" "090" + std::string(13, '0') + "C" "4" "A" + sky + "00000";
    // Catches a field that outgrew its width, such as a latitude of 100 degrees, which would shift
    // all that follows it. The extra text is added after the check because it may have any length.
    if (line.size() != 108) throw std::logic_error("record of " + std::to_string(line.size()) + " characters");
    return line + f.extra;
}

// One fix a second, each computed from the defaults of Fix and not from the fix before, so no
// rounding error builds up. The time wraps at midnight: from 86399 the second record is at 0.
std::vector<std::string> track(int t0, int count, char letter) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        Fix f;
        f.time_s = (t0 + i) % 86400;
        f.letter = letter;
        f.lat_s += 0.4 * i;
        f.lon_s += 0.6 * i;
        out.push_back(record(f));
    }
    return out;
}

// Serves both as the simulator's input and as the log a test expects, so a comparison of the two
// is byte for byte.
std::string with_crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// ---- NMEA sentences ----

namespace {

// "$" body "*" checksum.
std::string sentence(const std::string& body) {
    unsigned char sum = 0;
    // The checksum is the XOR of the characters between "$" and "*", neither of them included.
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

}  // namespace

// Each epoch is five sentences, so a cut at 37 sentences leaves seven whole epochs and two
// sentences of the eighth. Only the first two of the five carry the time and position. The minutes
// are not carried into degrees: the longitude starts at 44.48 and stays below 60 for about 15500
// epochs.
std::vector<std::string> nmea_track(int t0, int count, char hemisphere) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        int t = (t0 + i) % 86400;
        char body[160];
        std::snprintf(body, sizeof body, "%02d%02d%02d.00", t / 3600, t / 60 % 60, t % 60);
        const std::string time = body;
        // Minutes of arc, a thousandth more each second.
        std::snprintf(body, sizeof body, "35%07.4f,%c,139%07.4f,E", 39.485 + 0.001 * i, hemisphere, 44.48 + 0.001 * i);
        const std::string where = body;
        out.push_back(sentence("GPRMC," + time + ",A," + where + ",5.4,45.0,070124,,,A"));
        out.push_back(sentence("GPGGA," + time + "," + where + ",1,06,1.2,35.0,M,39.0,M,,"));
        out.push_back(sentence("GPGSA,A,3,01,03,07,11,13,17,,,,,,,2.1,1.2,1.7"));
        out.push_back(sentence("GPGSV,2,1,06,01,40,083,41,03,20,120,35,07,60,200,44,11,10,300,30"));
        out.push_back(sentence("GPGSV,2,2,06,13,05,020,20,17,15,250,25"));
    }
    return out;
}

// The expected log comes from the program's own converter fed in a straight run, so a comparison
// with it tests buffering, prompts and ways out, not the conversion itself. Records before the
// first capital N or S are dropped; after that one, all are kept whatever their letter.
std::string nmea_log(const std::vector<std::string>& lines) {
    gv::NmeaState s;
    std::string log, r;
    bool started = false;
    auto take = [&](const std::string& record) {
        started = started || record[19] == 'N' || record[19] == 'S';
        if (started) log += record + "\r\n";
    };
    for (const std::string& l : lines)
        if (gv::nmea_take_line(s, l, r)) take(r);
    // The lines may stop inside an epoch; what has been gathered of it still gives a record.
    if (gv::nmea_flush(s, r)) take(r);
    return log;
}

// ---- Processes ----

void Child::start(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& env,
                  const std::string& out, const std::string& err) {
    // Checked before the fork, so a tool that was not built gives a clear message here and not
    // just a status 127 from the child.
    if (access(argv[0].c_str(), X_OK) != 0)
        throw std::runtime_error(argv[0] + " is missing: build every target (the tools too)");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child leaves only by exec or _exit: a plain exit would run the test program's exit
        // handlers and flush its copied output buffers a second time.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int n = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        // Values from the shell that runs the tests must not reach the program; only those in env
        // may, so they are put in after this.
        unsetenv("GPS");
        unsetenv("ASP");
        // putenv keeps the pointer it is given, hence the copy. A later entry replaces an earlier
        // one of the same name.
        for (const std::string& kv : env) putenv(strdup(kv.c_str()));
        // The limit outlasts exec and holds for each file the program writes, its redirected
        // output included.
        if (file_size_limit > 0) {
            rlimit r{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    pid_ = pid;
    status_ = -1;
}

// Gives the exit status, 128 plus the signal number (137 for SIGKILL), or -1 if the child still
// runs at the deadline. A child can be reaped only once, so the result is kept for later calls. A
// timeout of 0 polls once.
int Child::wait(double timeout_s) {
    if (pid_ <= 0 || status_ >= 0) return status_;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
        int st = 0;
        pid_t w = waitpid(pid_, &st, WNOHANG);
        if (w == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int Child::stop() {
    if (pid_ <= 0 || status_ >= 0) return status_;
    kill(pid_, SIGTERM);
    if (wait(5) < 0) kill_now();
    return status_;
}

// SIGKILL cannot be caught, so the blocking wait ends, and it leaves no zombie behind.
void Child::kill_now() {
    if (pid_ <= 0 || status_ >= 0) return;
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    status_ = 128 + SIGKILL;
}

// Once the child has been reaped its number may belong to another process, so nothing is sent
// then.
void Child::signal(int sig) {
    if (pid_ > 0 && status_ < 0) kill(pid_, sig);
}

IdlePty::~IdlePty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

void IdlePty::open(const std::string& link) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after it has been granted and unlocked.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
    std::string name = ptsname(master);
    // A descriptor of the slave of our own, raw, so that bytes are kept as they are written.
    slave = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("cannot open " + name);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    // Lets read_all() stop when nothing is waiting; a blocking read would hang there.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // symlink fails on a name that exists, so an older link is removed first.
    unlink(link.c_str());
    if (symlink(name.c_str(), link.c_str()) != 0) throw std::runtime_error("cannot link " + link);
}

std::string IdlePty::read_all() {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. It
// is called again every 10 ms and may do work of its own, such as reaping a child.
bool wait_until(const std::function<bool()>& cond, double timeout_s) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

namespace {

// The fields of /proc/PID/stat after the command name (which may hold blanks): field 3 first.
std::vector<std::string> stat_fields(pid_t pid) {
    std::string text = slurp("/proc/" + std::to_string(pid) + "/stat");
    // The last parenthesis, because the command name may itself contain one.
    size_t close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream in(text.substr(close + 1));
    std::vector<std::string> out;
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

}  // namespace

double cpu_seconds(pid_t pid) {
    std::vector<std::string> f = stat_fields(pid);
    if (f.size() < 13) return -1;
    // utime and stime are fields 14 and 15, here at 11 and 12.
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Gives 0 if there is no such process. One that has ended but not been reaped still shows, as 'Z',
// so a test has to check for both.
char process_state(pid_t pid) {
    std::vector<std::string> f = stat_fields(pid);
    return f.empty() || f[0].empty() ? 0 : f[0][0];
}

// ---- Snapshots ----

Snap read_snap(const std::string& txt_path) {
    Snap rows;
    for (const std::string& line : lines_of(slurp(txt_path))) {
        std::vector<std::string> row;
        for (size_t i = 0; i < line.size();) {
            unsigned char b = static_cast<unsigned char>(line[i]);
            // The lead byte of a UTF-8 character tells its length, so a cell holds one character
            // and columns match the screen: a box-drawing character starting with 0xE2 takes three
            // bytes but one cell.
            size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            row.push_back(line.substr(i, n));
            i += n;
        }
        rows.push_back(row);
    }
    return rows;
}

// Rows and columns count from 1: column 62 with length 9 reads indices 61 to 69. What lies outside
// the snapshot is left out, so the result may be shorter than len or empty.
std::string cells(const Snap& s, int row, int col, int len) {
    if (row < 1 || static_cast<size_t>(row) > s.size()) return "";
    const std::vector<std::string>& r = s[static_cast<size_t>(row - 1)];
    std::string out;
    for (int c = col; c < col + len && c >= 1 && static_cast<size_t>(c) <= r.size(); ++c) out += r[static_cast<size_t>(c - 1)];
    return out;
}

std::string row_text(const Snap& s, int row) { return cells(s, row, 1, 80); }

// ---- The bench ----

Rig::Rig() : dir(gvtest::make_temp_dir("serial")) {}

Rig::~Rig() {
    if (::testing::Test::HasFailure()) {
        // What the simulators were doing: a stuck one shows here.
        for (const Child* c : {&link, &receiver}) {
            if (!c->started() || c->exited()) continue;
            std::string id = std::to_string(c->pid());
            std::fprintf(stderr, "simulator %s: state %c, waiting in %s\n", id.c_str(), process_state(c->pid()),
                         slurp("/proc/" + id + "/wchan").c_str());
        }
    }
    // The program goes first, so that stopping the simulators does not pull the ports from under
    // it. All three have ended before the folder is removed.
    program.kill_now();
    receiver.stop();
    link.stop();
    if (::testing::Test::HasFailure() || std::getenv("GPSVIEW_KEEP_SERIAL")) {
        std::fprintf(stderr, "serial test files kept in %s\n", dir.c_str());
        return;
    }
    gvtest::remove_tree(dir);
}

namespace {

bool exists(const std::string& p) {
    // lstat looks at the link itself, wherever it points.
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

}  // namespace

void Rig::start_link(const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {tool_path("link_sim"), "--pty", path("com2"), "--out", path("beacons"),
                                     "--raw", path("link.raw")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    link.start(argv, dir, {}, path("link.out"), path("link.err"));
    // Waiting also ends when the simulator exits, so a bad argument fails at once with its error
    // text and not after ten seconds.
    if (!wait_until([&] { return exists(path("com2")) || link.wait(0) >= 0; }, 10) || link.exited())
        throw std::runtime_error("link_sim did not start: " + slurp(path("link.err")));
}

void Rig::start_receiver(const std::vector<std::string>& lines, const std::vector<std::string>& extra) {
    spit(path("receiver.log"), with_crlf(lines));
    std::vector<std::string> argv = {tool_path("receiver_sim"), "--pty", path("com1"), "--record", path("receiver.rec")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The file to play comes after all the options, the extra ones included.
    argv.push_back(path("receiver.log"));
    receiver.start(argv, dir, {}, path("receiver.out"), path("receiver.err"));
    if (!wait_until([&] { return exists(path("com1")) || receiver.wait(0) >= 0; }, 10) || receiver.exited())
        throw std::runtime_error("receiver_sim did not start: " + slurp(path("receiver.err")));
}

std::vector<std::string> Rig::program_argv(const std::string& script_path, const std::string& events,
                                           const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {GPSVIEW_BINARY, "--headless", "--script", script_path,
                                     "--snap-dir", dir, "--com1", path("com1"), "--com2", path("com2"),
                                     "--clock", clock, "--events", events};
    // The test's arguments follow the defaults, so an option may appear twice: the tests of an
    // "auto" receiver give --com1 again here.
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void Rig::launch(const std::string& script, const std::vector<std::string>& env, const std::vector<std::string>& args) {
    spit(path("test.script"), script);
    std::vector<std::string> argv = program_argv(path("test.script"), path("events"), args);
    // The default folder stands first so that a test's own GPS entry replaces it, as the disk-full
    // test needs.
    std::vector<std::string> environment = {"GPS=" + dir + "/"};
    environment.insert(environment.end(), env.begin(), env.end());
    program.start(argv, dir, environment, path("program.out"), path("program.err"));
}

// A program still running at the deadline is killed and gives -1. program_err is filled only here,
// so after launch() alone a test has to read the file itself.
int Rig::finish(double timeout_s) {
    int status = program.wait(timeout_s);
    if (status < 0) program.kill_now();
    program_err = slurp(path("program.err"));
    return status;
}

int Rig::run(const std::string& script, double timeout_s, const std::vector<std::string>& env,
             const std::vector<std::string>& args) {
    launch(script, env, args);
    return finish(timeout_s);
}

std::string Rig::log() const { return slurp(path(log_name)); }

std::string serial_start(const std::string& ellipsoid, const std::string& interval, const std::string& mode) {
    // Each answer waits for its prompt. An empty ellipsoid sends a bare "line", and the text ends
    // with a newline so that tests can append their own commands.
    return "wait prompt\nline " + mode + "\n"            // Operation MODE: COM1 or COM2
           "wait prompt\nkey F3\n"                       // Select MODE: the centre preset
           "wait prompt\nline" + (ellipsoid.empty() ? "" : " " + ellipsoid) + "\n"  // ellipsoid
           "wait prompt\nline " + interval + "\n";       // the first record's beacon interval
}

std::string tool_path(const std::string& name) {
    return (std::filesystem::path(GPSVIEW_BINARY).parent_path() / "tools" / name).string();
}

std::string slurp(const std::string& path) { return gvtest::read_file(path); }

std::string settled(const std::string& path, const std::string& expected, double timeout_s) {
    std::string now;
    // The outcome is not needed: the last text read is returned either way, and the caller's
    // comparison shows how it differs.
    wait_until([&] { return (now = slurp(path)) == expected; }, timeout_s);
    return now;
}

void spit(const std::string& path, const std::string& text) { gvtest::write_file(path, text); }

// A last line without a newline counts as a line, so a record half written is counted too; a final
// newline adds no empty one. One CR is taken off each line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

}  // namespace serialtest
