// Channels: numbered files and serial ports behind one set of operations. This file holds the
// numbering, the files and the item rules; serial.cpp holds the ports.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "machine/console.h"
#include "host/live.h"
#include "receiver/receiver.h"
#include "machine/numbers.h"

namespace gv {

namespace {

// Files are read in pieces of this size, so memory stays bounded whatever the file holds.
constexpr size_t file_chunk = 64 * 1024;
// An item of the waypoint file is a BASIC string: at most 255 characters are kept. The bound
// also keeps a quote that never closes from growing without end.
constexpr size_t item_limit = 255;

const char* error_text(int code) {
    switch (code) {
    case err_illegal_function: return "Illegal function call";
    case err_overflow: return "Overflow";
    case err_device_timeout: return "Device Timeout";
    case err_device_fault: return "Device Fault";
    case err_bad_file_number: return "Bad file number";
    case err_file_not_found: return "File not found";
    case err_bad_file_mode: return "Bad file mode";
    case err_file_already_open: return "File already open";
    case err_device_io: return "Device I/O Error";
    case err_disk_full: return "Disk full";
    case err_input_past_end: return "Input past end";
    case err_bad_file_name: return "Bad file name";
    case err_device_unavailable: return "Device Unavailable";
    case err_comm_overflow: return "Communication buffer overflow";
    case err_path_access: return "Path/File access error";
    default: return "Error";
    }
}

// The errors are made out of line, so that the checks a replay passes twice a record stay a
// few instructions.
[[noreturn, gnu::cold, gnu::noinline]] void raise_about_channel(int code, int n, const char* what) {
    raise_channel_error(code, "channel " + std::to_string(n) + what);
}

[[noreturn, gnu::cold, gnu::noinline]] void raise_about_file(int code, const Channel& c, const char* what) {
    raise_channel_error(code, c.name + what);
}

Channel& channel_at(Console& con, int n) {
    if (n < 1 || n > max_channel) raise_about_channel(err_bad_file_number, n, "");
    return con.channels.ch[n];
}

Channel& open_channel_at(Console& con, int n) {
    Channel& c = channel_at(con, n);
    if (c.kind == Channel::closed) raise_about_channel(err_bad_file_number, n, " is not open");
    return c;
}

Channel& input_channel(Console& con, int n) {
    Channel& c = open_channel_at(con, n);
    if (c.kind == Channel::file && c.mode != OpenMode::input) raise_about_file(err_bad_file_mode, c, " is open for output");
    return c;
}

Channel& output_channel(Console& con, int n) {
    Channel& c = open_channel_at(con, n);
    if (c.kind == Channel::file && c.mode == OpenMode::input) raise_about_file(err_bad_file_mode, c, " is open for input");
    return c;
}

int open_error_code(int e, OpenMode mode) {
    switch (e) {
    case ENOENT: return mode == OpenMode::input ? err_file_not_found : err_path_access;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return err_bad_file_name;
    case ENOSPC:
    case EDQUOT: return err_disk_full;
    case EIO: return err_device_io;
    default: return err_path_access;  // EACCES, EISDIR, ENOTDIR, EROFS, ELOOP, EMFILE, ...
    }
}

std::string open_error_text(const std::string& name, int e, OpenMode mode) {
    // O_NOFOLLOW: a file written to is never reached through a symbolic link.
    if (e == ELOOP && mode != OpenMode::input)
        return name + " is a symbolic link, which is not followed for a file the program writes";
    return name + ": " + std::strerror(e);
}

// Only a plain file is a file here: a FIFO would hold the program until someone writes to it,
// a device such as /dev/zero never ends, and a directory is no text at all.
const char* not_a_file(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return nullptr;
    if (S_ISDIR(st.st_mode)) return "is a directory, not a file";
    if (S_ISFIFO(st.st_mode)) return "is a FIFO (named pipe), not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a file";
    if (S_ISSOCK(st.st_mode)) return "is a socket, not a file";
    return "is not a plain file";
}

int write_error_code(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG ? err_disk_full : err_device_io; }

// The next chunk of the file, once the buffered bytes are all taken; false at its end.
[[gnu::noinline]] bool refill_file(Channel& c) {
    c.in_pos = 0;
    if (c.eof) {
        c.in.clear();
        return false;
    }
    // The buffer keeps its size from chunk to chunk, so that the next chunk needs no filling
    // with zeros before it is read over.
    c.in.resize(file_chunk);
    size_t got = std::fread(c.in.data(), 1, file_chunk, c.fp);
    c.in.resize(got);
    if (got > 0) return true;
    if (std::ferror(c.fp)) {
        int e = errno;
        std::clearerr(c.fp);
        raise_channel_error(err_device_io, c.name + ": " + std::strerror(e));
    }
    c.eof = true;
    return false;
}

// True when at least one byte of the file is buffered; false at its end.
bool fill_file(Channel& c) { return c.in_pos < c.in.size() || refill_file(c); }

// The next byte of an input channel without taking it; -1 at the end of the input.
int peek_byte(Console& con, Channel& c) {
    if (c.kind == Channel::serial) return serial_peek(con, c);
    return fill_file(c) ? static_cast<unsigned char>(c.in[c.in_pos]) : -1;
}

void take_byte(Channel& c) { ++c.in_pos; }

void keep(std::string& item, int b) {
    if (item.size() < item_limit) item += static_cast<char>(b);
}

bool line_end(int b) { return b == '\r' || b == '\n'; }

// A tab counts as a blank between items.
bool blank(int b) { return b == ' ' || b == '\t'; }

// Before an item: blanks and line ends are skipped.
void skip_to_item(Console& con, Channel& c) {
    for (int b = peek_byte(con, c); blank(b) || line_end(b); b = peek_byte(con, c)) take_byte(c);
}

// After an item: a comma, or a line end (CR, CR LF or a lone LF), is taken.
void take_separator(Console& con, Channel& c) {
    int b = peek_byte(con, c);
    if (b == ',' || b == '\n') {
        take_byte(c);
    } else if (b == '\r') {
        take_byte(c);
        if (peek_byte(con, c) == '\n') take_byte(c);
    }
}

// Text up to the next comma, line end or end of input, not taken.
void take_until_separator(Console& con, Channel& c, std::string* item) {
    for (int b = peek_byte(con, c); b >= 0 && b != ',' && !line_end(b); b = peek_byte(con, c)) {
        if (item) keep(*item, b);
        take_byte(c);
    }
}

void read_file_line(Channel& c, std::string& line) {
    if (!fill_file(c)) raise_about_file(err_input_past_end, c, "");
    line.clear();
    for (;;) {
        const char* at = c.in.data() + c.in_pos;
        size_t left = c.in.size() - c.in_pos;
        // Lines end with CR LF; a lone LF ends a line as well, so that logs whose line ends
        // were turned into Unix ones still replay.
        const char* end = static_cast<const char*>(std::memchr(at, '\r', left));
        const char* lf = static_cast<const char*>(std::memchr(at, '\n', end ? end - at : left));
        if (lf) end = lf;
        size_t length = end ? static_cast<size_t>(end - at) : left;
        // Past line_limit the rest of the line is dropped, so one huge line costs no memory.
        line.append(at, std::min(length, line_limit - line.size()));
        if (!end) {
            c.in_pos += left;
            if (!fill_file(c)) return;  // the last line needs no line end
            continue;
        }
        c.in_pos += length + 1;
        if (*end == '\r' && fill_file(c) && c.in[c.in_pos] == '\n') ++c.in_pos;
        return;
    }
}

void write_file(Channel& c, const std::string& text) {
    // Every text goes out at once, in one write: a file holds every text written before a
    // failure, and a failure shows here. A disk that takes only part of it leaves the file cut
    // back to where it was, never shorter, so that nothing written before is touched and no
    // part of a line is left at the end.
    struct stat st;
    off_t before = fstat(c.fd, &st) == 0 ? st.st_size : -1;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = ::write(c.fd, text.data() + done, text.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        int e = put < 0 ? errno : ENOSPC;
        if (done > 0 && before >= 0 && ftruncate(c.fd, before) != 0) e = errno;
        raise_channel_error(write_error_code(e), c.name + ": " + std::strerror(e));
    }
}

// Closes the channel; returns false when the file's last bytes could not be written.
bool close_quietly(Channel& c, int* error) {
    bool ok = true;
    if (c.kind == Channel::file && c.fp) {
        errno = 0;
        if (std::fclose(c.fp) != 0) {
            ok = false;
            *error = errno;
        }
    } else if (c.kind == Channel::file && c.fd >= 0) {
        if (::close(c.fd) != 0) {
            ok = false;
            *error = errno;
        }
    } else if (c.kind == Channel::serial) {
        serial_close(c);
    }
    c = Channel{};
    return ok;
}

}  // namespace

void raise_channel_error(int code, const std::string& detail) {
    std::string what = error_text(code);
    if (!detail.empty()) what += ": " + detail;
    throw ConsoleError(code, what);
}

void open_file(Console& con, const std::string& name, OpenMode mode, int channel) {
    Channel& c = channel_at(con, channel);
    if (c.kind != Channel::closed) raise_channel_error(err_file_already_open, "channel " + std::to_string(channel));
    if (name.empty() || name.find('\0') != std::string::npos) raise_channel_error(err_bad_file_name, "\"" + name + "\"");
    // Without waiting: a FIFO would otherwise hold the open until someone opens its other end.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (mode == OpenMode::input) flags |= O_RDONLY;
    else flags |= O_WRONLY | O_CREAT | O_NOFOLLOW | (mode == OpenMode::output ? O_TRUNC : O_APPEND);
    int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0) {
        int e = errno;
        // A FIFO that nobody reads cannot be opened for writing without waiting.
        if (e == ENXIO) raise_channel_error(err_path_access, name + " is a FIFO (named pipe), not a file");
        raise_channel_error(open_error_code(e, mode), open_error_text(name, e, mode));
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        raise_channel_error(err_path_access, name + ": " + std::strerror(e));
    }
    if (const char* why = not_a_file(st)) {
        ::close(fd);
        raise_channel_error(err_path_access, name + " " + why);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* fp = nullptr;
    if (mode == OpenMode::input && !(fp = fdopen(fd, "rb"))) {
        int e = errno;
        ::close(fd);
        raise_channel_error(err_path_access, name + ": " + std::strerror(e));
    }
    c = Channel{};
    c.kind = Channel::file;
    c.mode = mode;
    c.name = name;
    c.fp = fp;
    if (!fp) c.fd = fd;
    log_event(con, "open " + std::to_string(channel) + " " + name);
}

void open_discard(Console& con, int channel) {
    Channel& c = channel_at(con, channel);
    if (c.kind != Channel::closed) raise_channel_error(err_file_already_open, "channel " + std::to_string(channel));
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) raise_channel_error(err_path_access, std::string("/dev/null: ") + std::strerror(errno));
    c = Channel{};
    c.kind = Channel::file;
    c.mode = OpenMode::append;
    c.name = "/dev/null";
    c.fd = fd;
    log_event(con, "open " + std::to_string(channel) + " /dev/null");
}

void close_channel(Console& con, int channel) {
    Channel& c = channel_at(con, channel);
    std::string name = c.name;
    int e = 0;
    if (c.kind != Channel::closed) log_event(con, "close " + std::to_string(channel));
    if (!close_quietly(c, &e)) raise_channel_error(write_error_code(e), name + ": " + std::strerror(e));
}

void close_all(Console& con) {
    // Runs on every way out, also while an error is being handled: it closes what it can
    // and raises nothing. First the program takes what has arrived into its files.
    Channels& chs = con.channels;
    Program* p = live_program(con);
    if (p && !chs.closing) {
        chs.closing = true;
        try {
            save_what_arrived(*p);
        } catch (...) {
        }
        chs.closing = false;
    }
    for (int n = 1; n <= max_channel; ++n) {
        int e = 0;
        if (con.channels.ch[n].kind != Channel::closed) log_event(con, "close " + std::to_string(n));
        close_quietly(con.channels.ch[n], &e);
    }
}

bool channel_open(const Console& con, int channel) {
    return channel >= 1 && channel <= max_channel && con.channels.ch[channel].kind != Channel::closed;
}

std::string read_channel_line(Console& con, int channel) {
    std::string line;
    read_channel_line_into(con, channel, line);
    return line;
}

bool read_channel_line_into(Console& con, int channel, std::string& line) {
    Channel& c = input_channel(con, channel);
    if (c.kind == Channel::serial) return serial_read_line(con, c, line);
    read_file_line(c, line);
    return true;
}

bool take_held_line(Console& con, int channel, std::string& line) {
    if (channel < 1 || channel > max_channel) return false;
    return serial_take_held_line(con, con.channels.ch[channel], line);
}

std::string read_chars(Console& con, int n, int channel) {
    Channel& c = input_channel(con, channel);
    if (n < 0) raise_channel_error(err_illegal_function, "read of " + std::to_string(n) + " characters");
    if (c.kind == Channel::serial) return serial_read_chars(con, c, static_cast<size_t>(n));
    std::string out;
    while (out.size() < static_cast<size_t>(n)) {
        if (!fill_file(c)) raise_channel_error(err_input_past_end, c.name);
        size_t take = std::min(static_cast<size_t>(n) - out.size(), c.in.size() - c.in_pos);
        out.append(c.in, c.in_pos, take);
        c.in_pos += take;
    }
    return out;
}

// Items follow the rules of the old BASIC's INPUT#.
std::string read_field_text(Console& con, int channel) {
    Channel& c = input_channel(con, channel);
    skip_to_item(con, c);
    int b = peek_byte(con, c);
    if (b < 0) raise_channel_error(err_input_past_end, c.name);
    std::string item;
    if (b != '"') {
        // Blanks inside and at the end belong to the value.
        take_until_separator(con, c, &item);
        take_separator(con, c);
        return item;
    }
    take_byte(c);
    // Commas and line ends inside the quotes belong to the value; a quote that never closes
    // runs to the end of the input.
    for (b = peek_byte(con, c); b >= 0; b = peek_byte(con, c)) {
        take_byte(c);
        if (b == '"') break;
        keep(item, b);
    }
    // What follows the closing quote up to the separator is dropped.
    take_until_separator(con, c, nullptr);
    take_separator(con, c);
    return item;
}

int16_t read_field_number(Console& con, int channel) {
    Channel& c = input_channel(con, channel);
    skip_to_item(con, c);
    int b = peek_byte(con, c);
    if (b < 0) raise_channel_error(err_input_past_end, c.name);
    std::string item;
    for (; b >= 0 && b != ',' && !blank(b) && !line_end(b); b = peek_byte(con, c)) {
        keep(item, b);
        take_byte(c);
    }
    // Blanks after a number lead to its separator, which is taken as after a text item.
    while (blank(peek_byte(con, c))) take_byte(c);
    take_separator(con, c);
    // Text that is no number reads as 0, as the old BASIC read it (to_number stops at the
    // first character that cannot continue a number); only a value that does not fit is an
    // error.
    double value = to_number(item);
    if (!fits16(value)) raise_channel_error(err_overflow, c.name + ": \"" + item + "\"");
    return sat16(value);
}

int bytes_waiting(Console& con, int channel) {
    Channel& c = open_channel_at(con, channel);
    if (c.kind != Channel::serial) return 0;  // only a receive buffer has waiting characters
    return static_cast<int>(std::min<size_t>(serial_bytes_waiting(con, c), 0x7fffffff));
}

bool no_more_items(Console& con, int channel) {
    Channel& c = input_channel(con, channel);
    skip_to_item(con, c);
    const int b = peek_byte(con, c);
    return b < 0 || b == 26;
}

bool at_end(Console& con, int channel) {
    Channel& c = input_channel(con, channel);
    if (c.kind == Channel::serial) return serial_at_end(con, c);
    return !fill_file(c);
}

void write_to(Console& con, int channel, const std::string& text) {
    Channel& c = output_channel(con, channel);
    if (c.kind == Channel::serial) {
        serial_write(con, c, text);
    } else {
        write_file(c, text);
    }
}

size_t write_some_to(Console& con, int channel, const char* bytes, size_t n) {
    Channel& c = output_channel(con, channel);
    if (c.kind != Channel::serial) raise_channel_error(err_bad_file_mode, c.name + " is no serial port");
    return serial_write_some(con, c, bytes, n);
}

void write_line_to(Console& con, int channel, const std::string& text) {
    Channel& c = output_channel(con, channel);
    // The text and its line end go out in one write and one flush.
    if (c.kind == Channel::serial) {
        serial_write(con, c, text + "\r");
    } else {
        write_file(c, text + "\r\n");
    }
}

}  // namespace gv
