// What the receiver and link-device simulators share: pseudo-terminals behind a fixed path,
// the records' own clock, noise lines, files written as the bytes come, and the packet
// controller's command and converse modes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace simtool {

// ---- The records' clock ----

// Seconds of the day of a record line, from its time of day hhmmss in columns 14-19 (characters
// 8-13 of field 2); nothing for a line that is no record or whose time does not read.
std::optional<int> record_clock_s(const std::string& line);

// Record-clock seconds from one record to the next. Midnight between them counts (23:59:50 to
// 00:00:05 is 15 s); a step back of more than half a day is taken as a clock set back and
// costs nothing, so that a log of odd time stamps never stalls the simulator.
double clock_gap_s(int from_s, int to_s);

enum class Pace { clock, rate, flood };

// When each line is due, in seconds from the first: clock: by the records' clock divided by
// factor (lines without a time go with the record before them); rate: factor lines a second;
// flood: all at once.
std::vector<double> schedule(const std::vector<std::string>& lines, Pace pace, double factor);

// The lines of a replay log, without their line ends (CR LF, or LF alone).
std::vector<std::string> split_lines(const std::string& text);

// ---- Noise ----

// A line that is no record: blank, another talker's sentence, an identifier cut short, in lower
// case or after a blank, or printable garbage. It never holds CR, LF or Ctrl-Z, so the line end
// the simulator adds ends it and the input does not end early. near: a record to imitate.
std::string noise_line(std::mt19937& rng, const std::string& near);

// ---- Pseudo-terminals ----

// Raw bytes, no echo, no line-end translation.
void set_raw(int fd);

// A pseudo-terminal published under a fixed path (a symbolic link to its slave), so that a
// program can open the path, lose the device when the master is closed, and find a new one
// under the same path when the simulator comes back. The simulator keeps a slave descriptor of
// its own: writes before the program opens the device are kept, reading the master never sees
// the end just because nobody else has the slave open, and FIONREAD on it tells how much the
// program has not read yet.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string slave_name;  // /dev/pts/N
    std::string link;        // the published path, "" for none

    // Opens a new pseudo-terminal and points link at it; false with a message on failure.
    bool open(const std::string& link_path, std::string* error);
    // Bytes written to the master that the other end has not read yet.
    int unread() const;
    // Closes both ends; the device is gone for whoever has it open (a hang-up).
    void close_all();
    // Removes the published path.
    void unpublish();
};

// Points link at target atomically: a program opening link sees the old target or the new one.
bool publish_link(const std::string& link, const std::string& target);

// Opens an existing device (a serial port, a socat pty) raw, read and write.
int open_device(const std::string& path, std::string* error);

// ---- Files and signals ----

// A file written as the bytes come: every piece is flushed at once, so a test can poll it.
class LiveFile {
public:
    bool open(const std::string& path);  // "" opens nothing and writes nothing
    void write(const std::string& bytes);
    ~LiveFile();

private:
    std::FILE* fp_ = nullptr;
};

// SIGTERM, SIGINT and SIGHUP ask the simulator to stop; SIGPIPE is ignored.
void catch_stop_signals();
bool stop_requested();

double now_s();  // steady clock

// Waits up to timeout_ms for fd to be readable (or hung up); reads what came into *got.
// Returns false when the other end is gone.
bool read_some(int fd, int timeout_ms, std::string* got);

// Writes all bytes to a non-blocking fd; while the device takes nothing, service() runs
// (reading what comes back) between waits. False when the device goes away or a stop is asked.
bool write_all(int fd, const std::string& bytes, const std::function<void()>& service);

// ---- The packet controller ----

// The device on the link port: a packet controller in command mode at start. Ctrl-C gives the
// "cmd:" prompt, a return reprints it, "CONV" (or "K") and return switch to converse mode; in
// converse mode every line up to a return is one packet (line feeds are dropped) and Ctrl-C
// leads back to command mode.
class LinkDevice {
public:
    bool echo = true;  // command mode echoes typed characters, as a controller does

    // Takes bytes from the line; returns what the device answers.
    std::string feed(const std::string& bytes);
    bool converse() const { return converse_; }
    // Lines sent in converse mode, in order, since the last take.
    std::vector<std::string> take_lines();

private:
    bool converse_ = false;
    std::string command_, line_;
    std::vector<std::string> lines_;
};

extern const char* const prompt_text;    // "\r\ncmd:"
extern const char* const converse_text;  // "\r\n[CONV]\r\n"

}  // namespace simtool
