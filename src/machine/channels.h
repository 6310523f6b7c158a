// Channels 1, 2, 3, 4 and 10: files and serial ports behind one interface.
// Every failing operation raises a ConsoleError with its numeric code.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "machine/port_path.h"

namespace gv {

struct Console;
class Port;

enum class OpenMode { input, output, append };

struct SerialSettings {
    std::string port;              // "COM1" or "COM2"
    int speed = 0;
    char parity = 'N';
    int data_bits = 8, stop_bits = 1;
    bool text_mode = true;         // ASC: Ctrl-Z ends a receiver's records; BIN: bytes pass unchanged
    int cd_ms = 0, cs_ms = 1000, ds_ms = 1000;
    bool cs_given = false, ds_given = false, cd_given = false;
    bool rts = true;               // RS: the request-to-send line is not raised
    int rb = 256, tb = 128;        // receive and transmit buffer sizes
    int op_ms = -1;                // open time-out; -1 = ten times the larger of CD and DS
};

// Parses "COM1:9600,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000"; raises err_bad_file_name
// (unknown port or option) or err_illegal_function (a value out of range).
SerialSettings parse_serial_settings(const std::string& text);

// What a receiver sends, as the lines the program has taken from it show: the fixed-column
// records of the old receiver, or NMEA sentences.
enum class DataKind { unknown, records, nmea };

struct Channel {
    enum Kind { closed, file, serial } kind = closed;
    OpenMode mode = OpenMode::input;
    std::string name;       // file name or device path
    std::FILE* fp = nullptr;  // files
    int fd = -1;            // files
    // Serial channels: their device, TCP stream or gpsd (nullptr once the device has gone),
    // and the path it was opened by, which a retry after a hang-up opens again.
    std::shared_ptr<Port> port;
    PortPath where;
    SerialSettings settings;
    std::string in;         // bytes read ahead and not yet taken
    size_t in_pos = 0;
    bool eof = false;       // a file has no more bytes; a receiver of records has sent Ctrl-Z
    // A text-mode port ends at a Ctrl-Z only once it is known to carry records: from an NMEA
    // receiver (or before anything legible came) a 0x1A is noise like any other byte.
    DataKind data_kind = DataKind::unknown;
    bool hung_up = false;   // the serial device went away
    bool hangup_reported = false;  // a read or write has raised the hang-up; the next one retries
    bool overflowed = false;       // received bytes were dropped; the next read raises it
    bool lf_may_follow = false;    // a line ended with CR: a LF that comes next belongs to it
    unsigned cuts = 0;             // bumped when held bytes are dropped: a read under way looks again
    bool reopenable = true;        // false for a literal pseudo-terminal node: its number is
                                   // handed to the next program that asks once it is gone
    bool gone = false;             // hung up and not to be opened again
    double last_byte_s = 0;        // the console's clock when the last byte came (or at the open)
    std::shared_ptr<struct AutoBaud> autobaud;  // a receiver's speed being found (autobaud.cpp)
};

constexpr int max_channel = 10;
// Bound on the bytes a serial channel holds for the program; past it a read raises err_comm_overflow.
constexpr size_t serial_buffer_limit = 16u << 20;
// Bound on one line taken by read_channel_line; the rest of a longer line is dropped.
constexpr size_t line_limit = 1u << 20;

struct Channels {
    Channel ch[max_channel + 1];
    bool closing = false;             // close_all is taking what has arrived into the files
    bool awaiting_receiver = false;  // a read of the receiver is in progress
};

void open_file(Console& con, const std::string& name, OpenMode mode, int channel);
// An output channel whose writes go nowhere, for lines that must not be written twice.
void open_discard(Console& con, int channel);
// settings: the text of parse_serial_settings; its port is mapped to --com1 or --com2.
void open_serial(Console& con, const std::string& settings, int channel);
void close_channel(Console& con, int channel);
void close_all(Console& con);
bool channel_open(const Console& con, int channel);

// Text up to the line end, which is taken and dropped. A file's lines end with CR LF, CR or
// LF; a file's last line without a line end is still a line. A serial channel's lines end
// with CR LF, LF alone or CR alone: after a CR the next character is taken only when it is a
// LF (at once, or when it comes).
std::string read_channel_line(Console& con, int channel);
// The same into a string kept from line to line, so that its buffer is used again. False when
// a text-mode receiver of records sent Ctrl-Z before the line was whole: the input has ended
// and the part of a line is dropped.
bool read_channel_line_into(Console& con, int channel, std::string& line);
// A whole line that a serial channel already holds, without waiting and without raising;
// false when it holds none (the bytes of a line still coming stay).
bool take_held_line(Console& con, int channel, std::string& line);
std::string read_chars(Console& con, int n, int channel);  // exactly n characters, waiting
// Leading blanks skipped; quoted text runs to the closing quote; other text ends at a comma or
// the line end. read_field_number: the item ends at a comma, a blank or the line end and must be
// a 16-bit number (err_overflow or err_input_past_end otherwise).
std::string read_field_text(Console& con, int channel);
int16_t read_field_number(Console& con, int channel);
// Skips blanks, tabs and line ends; true when nothing but them was left, or a Ctrl-Z (the end
// mark of a DOS text file) comes next.
bool no_more_items(Console& con, int channel);
int bytes_waiting(Console& con, int channel);
// File: end reached. Text-mode receiver of records: waits for a character; true if it is
// Ctrl-Z or one came before; otherwise the character stays for the next read. Any other serial
// channel has no end.
bool at_end(Console& con, int channel);
// Writes text as it is; write_line_to adds the line end (CR LF in a file, CR on a serial channel).
// Every write is checked and flushed: a full disk raises err_disk_full.
// A file gets each text in one write; should the disk take only part of it, the file is cut
// back to its length before the write, so that it only ever ends with whole texts.
void write_to(Console& con, int channel, const std::string& text);
void write_line_to(Console& con, int channel, const std::string& text);
// A serial channel: as many of the n bytes as the port takes now, without waiting. Raises
// err_device_io when the device has hung up or the write fails.
size_t write_some_to(Console& con, int channel, const char* bytes, size_t n);

// Reads whatever the open serial channels have into their buffers, without waiting.
void pump_serial(Console& con);
// File descriptors of the open serial channels, for waiting.
void serial_fds(const Console& con, std::vector<int>& fds);

// The serial side of the channel operations (serial.cpp), called by channels.cpp once it has
// checked the channel number and mode.
bool serial_read_line(Console& con, Channel& c, std::string& line);  // false: Ctrl-Z
std::string serial_read_chars(Console& con, Channel& c, size_t n);
int serial_peek(Console& con, Channel& c);  // next byte, waiting; -1 at a Ctrl-Z that ends the input
bool serial_at_end(Console& con, Channel& c);
size_t serial_bytes_waiting(Console& con, Channel& c);
void serial_write(Console& con, Channel& c, const std::string& bytes);
size_t serial_write_some(Console& con, Channel& c, const char* bytes, size_t n);
bool serial_take_held_line(Console& con, Channel& c, std::string& line);
void serial_close(Channel& c);  // never raises

// Raises code with the message of the old BASIC error and a detail for the report.
[[noreturn]] void raise_channel_error(int code, const std::string& detail = "");

}  // namespace gv
