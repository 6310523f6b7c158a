// An NMEA receiver in process, through the receiver channel's own buffer: every way out logs
// the sentences that have arrived as the running program would have converted them, the epoch
// still gathering too; the log starts at the first valid fix north or south of the equator; and
// a 0x1A from an NMEA receiver is noise, while a receiver of records still ends at its Ctrl-Z.
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "logging/logging.h"
#include "program/hemisphere.h"
#include "program/recovery.h"
#include "receiver/nmea_in.h"
#include "receiver/receiver.h"
#include "serial/rig.h"
#include "waypoints/temp_dir.h"

namespace {

using serialtest::nmea_log;
using serialtest::nmea_track;

std::string joined(const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string out;
    for (size_t k = from; k < to && k < lines.size(); ++k) out += lines[k] + "\r\n";
    return out;
}

std::vector<std::string> first(const std::vector<std::string>& lines, size_t n) {
    return {lines.begin(), lines.begin() + static_cast<long>(std::min(n, lines.size()))};
}

// The receiver port on a pseudo-terminal of the test's own, the log open and waiting for the
// first fix, as at the end of the set-up.
struct Receiver {
    gvtest::TempDir dir;
    std::unique_ptr<gv::Program> program = std::make_unique<gv::Program>();
    gv::Program& p = *program;
    int master = -1;

    explicit Receiver(bool nmea_log = false) {
        int slave = -1;
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("no pseudo-terminal");
        close(slave);
        p.con.options.com1 = name;
        p.con.options.nmea_log = nmea_log;
        p.setup.input_mode = 1;
        p.setup.receiver_port = "COM1";
        p.setup.crlf_text = "\r\n";
        p.setup.data_dir = dir.path + "/";
        p.log.log_file_name = "24010700.005";
        gv::on_error(p, true);
        gv::open_serial(p.con, settings, 1);
        gv::open_log(p);
        p.plot.awaiting_first_fix = 1;
        gv::start_live_waits(p);
    }
    ~Receiver() {
        p.live.waits = false;
        gv::close_all(p.con);
        close(master);
    }
    static constexpr const char* settings = "COM1:9600,N,8,1,ASC,CD0,CS0,DS0,RB2048,RS,OP10000";

    // Bytes as the receiver sends them, once the channel holds them all.
    void send(const std::string& bytes) {
        const gv::Channel& c = p.con.channels.ch[1];
        const size_t want = c.in.size() - c.in_pos + bytes.size();
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
            gv::pump_serial(p.con);
        }
        for (int i = 0; i < 400 && c.in.size() - c.in_pos < want; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            gv::pump_serial(p.con);
        }
        ASSERT_EQ(c.in.size() - c.in_pos, want);
    }
    // The turns of n records as far as the log goes: the record read, its first valid fix
    // starting the log, and the turn's log write.
    void turns(int n) {
        for (int k = 0; k < n; ++k) {
            gv::read_record(p);
            if (p.plot.awaiting_first_fix == 1 && gv::valid_fix_letter(p.rec.field[3].substr(0, 1))) {
                gv::switch_log_writing(p);
                p.plot.awaiting_first_fix = 0;
            }
            gv::write_log_record(p);
        }
    }
    std::string log() const { return gvtest::read_file(dir.file(p.log.log_file_name)); }
    std::string raw_log() const { return gvtest::read_file(dir.file(p.log.log_file_name + ".nmea")); }
};

// Records taken by the turns before the way out, then sentences (and the start of one) that
// only the way out takes: the log is the straight run's, and with --nmea-log every whole
// sentence is beside it as it came.
TEST(NmeaReceiverWayOut, LogsTheSentencesThatArrivedAndTheEpochStillGathering) {
    struct Case {
        const char* what;
        char hemisphere;
        int turns;         // records the running program took before the way out
        size_t sentences;  // whole sentences sent; then the first part of the next one
    } cases[] = {
        {"all of them waiting", 'N', 0, 50},
        {"after five turns", 'N', 5, 50},
        {"an epoch cut short", 'N', 3, 37},
        {"the first epoch alone", 'N', 0, 5},
        {"south of the equator", 'S', 0, 50},
        {"south, after turns", 'S', 2, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Receiver r(true);
        const std::vector<std::string> all = nmea_track(12 * 3600, 14, c.hemisphere);
        const std::vector<std::string> sent = first(all, c.sentences);
        r.send(joined(all, 0, c.sentences) + all[c.sentences].substr(0, 20));
        r.turns(c.turns);
        gv::close_all(r.p.con);
        EXPECT_EQ(r.log(), nmea_log(sent));
        EXPECT_EQ(r.raw_log(), joined(sent, 0, sent.size()));
    }
}

// The raw sentences cannot be kept (their name is taken by a directory): the way out says so
// and still logs every epoch.
TEST(NmeaReceiverWayOut, GoesOnWhenTheRawSentencesCannotBeKept) {
    Receiver r(true);
    ASSERT_EQ(mkdir(r.dir.file("24010700.005.nmea").c_str(), 0755), 0);
    const std::vector<std::string> lines = nmea_track(12 * 3600, 6);
    r.send(joined(lines, 0, lines.size()));
    gv::close_all(r.p.con);
    EXPECT_EQ(r.log(), nmea_log(lines));
}

// The log's first record is the first valid fix, N or S, also when only the way out reads it.
TEST(NmeaReceiverWayOut, StartsTheLogAtAFixSouthOfTheEquator) {
    Receiver r;
    std::vector<std::string> lines;
    for (char letter : {'n', 's', 'S', 'n', 'N'}) lines.push_back(serialtest::track(12 * 3600, 1, letter)[0]);
    r.send(joined(lines, 0, lines.size()));
    gv::close_all(r.p.con);
    EXPECT_EQ(r.log(), joined(lines, 2, lines.size()));
}

// A 0x1A from an NMEA receiver: a byte in the noise before the first sentence (a speed being
// looked for), a u-blox binary message between two epochs, one inside a sentence (which is then
// no sentence). None ends the input; every epoch becomes its record.
TEST(NmeaReceiverCtrlZ, ACtrlZFromAnNmeaReceiverIsNoise) {
    Receiver r;
    gv::Program& p = r.p;
    const std::vector<std::string> cycles = nmea_track(12 * 3600, 8);
    std::vector<std::string> lines = {"\x7f\x1a~x\xff"};
    for (size_t k = 0; k < cycles.size(); ++k) {
        lines.push_back(cycles[k]);
        if (k == 9) lines.push_back(std::string("\xb5\x62\x01\x07\x1a\x00\x1a\x1a\x33", 9));
        if (k == 22) lines.push_back(cycles[k].substr(0, 10) + "\x1a" + cycles[k].substr(10));
    }
    r.send(joined(lines, 0, lines.size()));
    gv::NmeaState straight;
    std::vector<std::string> want;
    for (const std::string& l : lines)
        if (std::string record; !l.empty() && l[0] == '$' && gv::nmea_take_line(straight, l, record))
            want.push_back(record);
    ASSERT_EQ(want.size(), 8u);
    for (const std::string& record : want) {
        ASSERT_FALSE(gv::at_end(p.con, 1));
        gv::read_record(p);
        EXPECT_EQ(p.rec.record_line, record);
    }
    EXPECT_EQ(p.con.channels.ch[1].data_kind, gv::DataKind::nmea);
    EXPECT_FALSE(p.con.channels.ch[1].eof);
}

// A receiver of records still ends at its Ctrl-Z, inside a line or after one; before the port has
// given a record, or once it has given NMEA, the same bytes are a line like any other.
TEST(NmeaReceiverCtrlZ, EndsTheInputOfAReceiverOfRecordsOnly) {
    Receiver r;
    gv::Program& p = r.p;
    struct Case {
        gv::DataKind kind;
        std::string bytes;
        std::vector<std::string> lines;  // taken before the end, or all of them without one
        bool ends;
    } cases[] = {
        {gv::DataKind::records, "SONY73 whole\r\nSONY73 half\x1a" "cd\r\n", {"SONY73 whole"}, true},
        {gv::DataKind::records, "\x1a" "after\r\n", {}, true},
        {gv::DataKind::nmea, "$GP half\x1a" "cd\r\n\x1a" "after\r\n", {"$GP half\x1a" "cd", "\x1a" "after"}, false},
        {gv::DataKind::unknown, "\x1a\r\nSONY73 next\r\n", {"\x1a", "SONY73 next"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        gv::close_channel(p.con, 1);
        gv::open_serial(p.con, Receiver::settings, 1);
        p.con.channels.ch[1].data_kind = c.kind;
        r.send(c.bytes);
        std::vector<std::string> got;
        std::string line;
        while (gv::take_held_line(p.con, 1, line)) got.push_back(line);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(c.ends, p.con.channels.ch[1].eof);
        if (c.ends) {
            EXPECT_TRUE(gv::at_end(p.con, 1));
        }
    }
}

}  // namespace
