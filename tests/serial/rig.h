// The bench of the serial tests: the receiver and link-device simulators on pseudo-terminals,
// the real program between them, headless, with a script and the virtual clock.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace serialtest {

// ---- Records ----

struct Fix {
    int time_s = 12 * 3600;           // time of day of the record
    char letter = 'N';                // latitude letter: N valid, n no position
    double lat_s = 35 * 3600 + 39 * 60 + 29.1, lon_s = 139 * 3600 + 44 * 60 + 28.8;
    std::string extra;                // characters beyond column 108
};

// One 108-character receiver record (more with extra).
std::string record(const Fix& f);
// count records one second apart from t0, moving north-east a little each second.
std::vector<std::string> track(int t0, int count, char letter = 'N');
// The lines joined, each with CR LF: what the log of accepted lines holds.
std::string with_crlf(const std::vector<std::string>& lines);

// ---- NMEA sentences ----

// count cycles of a u-blox style receiver at 1 Hz (RMC, GGA, GSA, two GSV parts) one second
// apart from t0, on 7 January 2024, moving a little each second; latitude letter 'N' or 'S'.
std::vector<std::string> nmea_track(int t0, int count, char hemisphere = 'N');
// What the log of a straight run holds when the lines have come and the input ends: the
// records the converter makes of them (the epoch still gathering at the end too), from the
// first valid fix on, each with CR LF.
std::string nmea_log(const std::vector<std::string>& lines);

// ---- Processes ----

// A process the test started; killed (by its id) when it goes out of scope still running.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill_now(); }

    // argv[0] is the program's path. out and err: files for the standard output and error.
    void start(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& env,
               const std::string& out, const std::string& err);
    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    // Waits up to timeout_s for the end; the exit status (128 + signal when killed), or -1 when
    // it is still running.
    int wait(double timeout_s);
    // SIGTERM, a moment to end, then SIGKILL; the status as wait gives it.
    int stop();
    void kill_now();
    void signal(int sig);  // while it runs
    bool exited() const { return status_ >= 0; }
    int status() const { return status_; }
    // A file-size limit in bytes for the next start, as `ulimit -f` sets it; 0 for none.
    long file_size_limit = 0;

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Polls cond every 10 ms until it holds or timeout_s has passed.
bool wait_until(const std::function<bool()>& cond, double timeout_s);
// User plus system time of a process (also a zombie not yet reaped), in seconds; -1 if gone.
double cpu_seconds(pid_t pid);
// The state letter of /proc/PID/stat ('R', 'S', 'Z', ...); 0 if gone.
char process_state(pid_t pid);

// A pseudo-terminal of the test's own, published as a symbolic link, that nobody reads until
// the test does: a link device that is slow to take what it is sent.
struct IdlePty {
    int master = -1, slave = -1;
    IdlePty() = default;
    IdlePty(const IdlePty&) = delete;
    IdlePty& operator=(const IdlePty&) = delete;
    ~IdlePty();
    void open(const std::string& link);  // raises std::runtime_error
    std::string read_all();               // what has come, without waiting
};

// ---- Snapshots ----

// The 25 rows of a snapshot text, each as 80 cells (one UTF-8 character each).
using Snap = std::vector<std::vector<std::string>>;
Snap read_snap(const std::string& txt_path);
// Cells col..col+len-1 of row (1-based) joined; "" for a snapshot that is missing.
std::string cells(const Snap& s, int row, int col, int len);
std::string row_text(const Snap& s, int row);

// ---- The bench ----

struct Rig {
    std::string dir;  // the program's working directory, snap directory and GPS prefix
    std::string log_name = "24010700.005";  // from the clock below
    std::string clock = "2024-01-07T00:00:05";
    Child link, receiver, program;
    std::string program_err;

    Rig();
    ~Rig();

    std::string path(const std::string& name) const { return dir + "/" + name; }
    // The link-device simulator on dir/com2: packets to dir/beacons, raw bytes to dir/link.raw.
    void start_link(const std::vector<std::string>& extra = {"--chatter"});
    // The receiver simulator on dir/com1 playing lines, recording to dir/receiver.rec.
    void start_receiver(const std::vector<std::string>& lines, const std::vector<std::string>& extra);
    // Runs the program with the script; its exit status, -1 when it had to be killed.
    int run(const std::string& script, double timeout_s = 90, const std::vector<std::string>& env = {},
            const std::vector<std::string>& args = {});
    // The program's command line for a script and its extra arguments.
    std::vector<std::string> program_argv(const std::string& script_path, const std::string& events,
                                          const std::vector<std::string>& args) const;
    // Starts the program without waiting for it.
    void launch(const std::string& script, const std::vector<std::string>& env = {},
                const std::vector<std::string>& args = {});
    int finish(double timeout_s);

    std::string log() const;  // the log the program wrote
    Snap snap(const std::string& name) const { return read_snap(path(name + ".txt")); }
};

// The start-up answers in serial mode up to the first record's beacon prompt: COM1, the centre
// preset by F3, the ellipsoid answer, then the beacon interval.
std::string serial_start(const std::string& ellipsoid = "", const std::string& interval = "30",
                         const std::string& mode = "1");

std::string tool_path(const std::string& name);  // beside the program: build-x/tools/NAME
std::string slurp(const std::string& path);
// The content of a file a simulator writes, once it equals expected or timeout_s has passed:
// the simulator may still be taking the last bytes when the program has ended.
std::string settled(const std::string& path, const std::string& expected, double timeout_s = 5);
void spit(const std::string& path, const std::string& text);
std::vector<std::string> lines_of(const std::string& text);  // split at LF, CR dropped

}  // namespace serialtest
