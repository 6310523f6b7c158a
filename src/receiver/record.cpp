// Receiver records: which lines are records, reading one from channel 1, and cutting its
// 23 fixed-column fields.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "export/pace.h"
#include "program/recovery.h"
#include "program/keys.h"
#include "receiver/nmea_feed.h"
#include "receiver/nmea_in.h"
#include "receiver/receiver.h"
#include "receiver/sky_line.h"

namespace gv {

namespace {

struct Columns {
    size_t first;  // 1-based
    size_t width;
};

// Field n at record_columns[n]; a full record is 108 characters.
constexpr Columns record_columns[24] = {
    {0, 0},                                                           // no field 0
    {1, 6},   {7, 13},  {20, 8},  {28, 9},  {37, 5},  {42, 3},  {45, 3}, {48, 13},
    {61, 1},  {62, 1},  {63, 1},                                      // DOP, satellites used, datum
    {64, 5},  {69, 5},  {74, 5},  {79, 5},  {84, 5},  {89, 5},  {94, 5}, {99, 5},  // channels 1..8
    {104, 1}, {105, 2}, {107, 1}, {108, 1},
};

// A failing read of channel 1 goes to the error recovery. When the recovery lets the program
// go on (a receive error or an overflow without Q), the same read runs again after a short
// sleep, so that an error that keeps coming does not spin the processor.
// Meanwhile the program still looks at its keys and its title, as in any wait for the receiver.
// A file's read never waits, so a replay takes the time only once a read has failed: the
// clock is not asked twice a record for nothing. The wait is on the console's clock, as the
// silent receiver's is.
template <class Read>
auto read_with_retry(Program& p, Read read) {
    const Clock& clock = p.con.clock;
    double since = p.setup.input_mode == 1 ? monotonic_seconds(clock) : -1;
    for (;;) {
        try {
            return read();
        } catch (const ConsoleError& err) {
            if (since < 0) since = monotonic_seconds(clock);
            recover(p, err, ErrorPlace::serial_read);
            console_wait(p.con, {}, 100);
            if (p.live.waits)
                receiver_waiting(p, static_cast<long>((monotonic_seconds(clock) - since) * 1000));
        }
    }
}

// While a line of the receiver is read, a press of F10 ends the program at once.
struct ReadingReceiver {
    Channels& chs;
    bool was;
    explicit ReadingReceiver(Program& p) : chs(p.con.channels), was(chs.awaiting_receiver) {
        chs.awaiting_receiver = p.setup.input_mode == 1;
    }
    ~ReadingReceiver() { chs.awaiting_receiver = was; }
};

// --pace: a replay accepts at most `pace` records per second. The wait sleeps in the console,
// so the window stays alive and keys keep arriving; their handlers run at the boundaries
// between the sleeps, as they would between two lines.
constexpr double pace_catch_up_s = 0.1;

void pace_replay(Program& p) {
    double rate = p.con.options.pace;
    RecordState& rec = p.rec;
    if (!(rate > 0) || p.setup.input_mode != 0) return;
    double now = monotonic_seconds(p.con.clock);
    if (rec.paced_before) {
        double due = rec.last_accept_s + 1.0 / rate;
        // The player's pause holds the record here; a seek asked for ends the wait.
        for (; replay_waits(p, now, due); now = monotonic_seconds(p.con.clock)) {
            console_wait(p.con, {}, replay_wait_ms(p, now, due));
            wait_boundary(p);
        }
        // The next record is due a period after this one was due, so that the sleeps' overshoot
        // (a sleep lasts at least a millisecond) does not add up: a record a little late is
        // followed at once. One later than a tenth of a second (a prompt) starts afresh.
        if (now - due < pace_catch_up_s) now = due;
    }
    rec.paced_before = true;
    rec.last_accept_s = now;
}

}  // namespace

namespace {

// A whole record: every field has its full width, known here, so each copy is a few moves.
template <size_t N>
void cut_full_field(RecordState& rec, const char* line) {
    constexpr size_t at = record_columns[N].first - 1, width = record_columns[N].width;
    std::memcpy(rec.field[N].data(), line + at, width);
}

// Fields that are not at their full width (after a short record, or set by hand) are brought
// to it before the copies, out of their way.
[[gnu::cold, gnu::noinline]] void widen_fields(RecordState& rec) {
    for (size_t n = 1; n <= 23; ++n) rec.field[n].resize(record_columns[n].width);
}

template <size_t... I>
void cut_full_record(RecordState& rec, const char* line, std::index_sequence<I...>) {
    if (((rec.field[I + 1].size() != record_columns[I + 1].width) || ...)) widen_fields(rec);
    (cut_full_field<I + 1>(rec, line), ...);
}

}  // namespace

void cut_fields(RecordState& rec, const std::vector<SkySatellite>* sky) {
    const std::string& line = rec.record_line;
    constexpr size_t full = record_columns[23].first - 1 + record_columns[23].width;
    static_assert(full == record_columns_full);
    if (line.size() >= full) {
        cut_full_record(rec, line.data(), std::make_index_sequence<23>{});
        if (sky) rec.sky = *sky;
        rec.has_sky = sky || read_sky(line, rec.sky);
        return;
    }
    rec.has_sky = false;
    rec.sky.clear();
    for (int n = 1; n <= 23; ++n) {
        size_t at = record_columns[n].first - 1;
        // A line that ends inside or before a field leaves it short or empty.
        // Assigned in place, so that the field keeps its buffer from record to record.
        std::string& field = rec.field[n];
        const size_t width = at < line.size() ? std::min(record_columns[n].width, line.size() - at) : 0;
        field.assign(line.data() + std::min(at, line.size()), width);
    }
}

bool is_record_line(const std::string& line) {
    return line.size() >= 6 && line[0] == 'S' && line[1] == 'O' && line[2] == 'N' && line[3] == 'Y' &&
           ((line[4] == '7' && line[5] == '3') || (line[4] == '8' && line[5] == '0'));
}

void read_record(Program& p) {
    ReadingReceiver reading(p);
    for (;;) {
        // Read into a buffer of its own: a line that is no record must leave the last record as it was.
        std::string& line = p.rec.next_line;
        // The line read takes the line end whole, also the LF after a receiver's CR. A Ctrl-Z
        // from a receiver of records inside a line ends the input there; the part of a line is
        // no record.
        // At the end, an NMEA receiver's last epoch still gathering is the last record.
        if (read_with_retry(p, [&] { return at_end(p.con, 1); }) ||
            !read_with_retry(p, [&] { return read_channel_line_into(p.con, 1, line); })) {
            if (!nmea_last_record(p, line)) show_end_of_input(p);
        } else if (!take_receiver_line(p, line)) {
            // A record, or an NMEA sentence that completes an epoch and so becomes one.
            boundary(p);
            continue;
        }
        pace_replay(p);
        pace_by_clock(p, line);
        p.rec.record_line.swap(line);
        // A record built from NMEA here brings its sky along: it is not read back from the text.
        cut_fields(p.rec, built_sky(p.nmea, p.rec.record_line));
        if (p.setup.input_mode == 1) record_accepted(p);
        return;
    }
}

}  // namespace gv
