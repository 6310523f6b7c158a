// The beacon relay end to end: the converse set-up bytes on the link device, the interval
// prompt, which records go out by their own clock, and F4 repeating the set-up.
#include <signal.h>

#include <gtest/gtest.h>

#include "serial/rig.h"

using namespace serialtest;

namespace {

int hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }

struct Step {
    int time_s;
    char letter;
    bool sent;
};

}  // namespace

TEST(LiveBeacon, GoesOutByTheRecordsClockAndF4RepeatsTheSetUp) {
    // The first record of each set-up is not relayed. Interval 30, then 5 (which counts as 10).
    const std::vector<Step> steps = {
        {hms(11, 59, 50), 'N', false},  // set-up, interval 30
        {hms(12, 0, 0), 'N', true},     // 43200 s since the start value 0
        {hms(12, 0, 10), 'N', false},
        {hms(12, 0, 29), 'N', false},
        {hms(12, 0, 30), 'N', true},
        {hms(12, 0, 59), 'N', false},
        {hms(12, 1, 0), 'n', false},    // no position: never sent
        {hms(12, 1, 1), 'X', true},     // any other letter is sent
        {hms(12, 1, 1), 'N', true},     // the same second again counts as a full interval
        {hms(12, 1, 5), 'N', false},    // set-up after F4, interval 10
        {hms(12, 1, 8), 'N', false},
        {hms(12, 1, 11), 'N', true},
        {hms(23, 59, 50), 'N', true},
        {hms(0, 0, 5), 'N', true},      // past midnight: elapsed negative, sent
        {hms(0, 0, 10), 'N', false},
        {hms(0, 0, 15), 'N', true},
    };
    std::vector<std::string> lines, beacons;
    std::string raw = "\x03\r\rCONV\r";
    for (size_t i = 0; i < steps.size(); ++i) {
        Fix f;
        f.time_s = steps[i].time_s;
        f.letter = steps[i].letter;
        f.lat_s += 0.5 * static_cast<double>(i);
        lines.push_back(record(f));
        if (i == 9) raw += "\x03\r\rCONV\r";
        if (steps[i].sent) {
            beacons.push_back(lines.back());
            raw += lines.back() + "\r\n";
        }
    }

    Rig rig;
    rig.start_link({"--chatter", "--chatter-ms", "50"});
    // No end of input: the program waits for more records until the device has taken every
    // byte, then it is stopped as Ctrl-C stops it.
    rig.start_receiver(lines, {"--flood", "--noise", "--wait-command", "20000"});
    rig.launch(serial_start("", "30") +
               "wait records 9\nkey F4\n"
               "wait prompt\nsnap again\nline 5\n");
    wait_until([&] { return slurp(rig.path("link.raw")).size() >= raw.size() || rig.program.wait(0) >= 0; }, 60);
    rig.program.signal(SIGTERM);
    ASSERT_EQ(rig.finish(30), 0) << rig.program_err;

    std::string packets;
    for (const std::string& b : beacons) packets += b + "\n";
    EXPECT_EQ(settled(rig.path("beacons"), packets), packets);
    // Everything the device received, in order: the two set-ups and the relayed lines.
    EXPECT_EQ(settled(rig.path("link.raw"), raw), raw);
    Snap again = rig.snap("again");
    EXPECT_EQ(cells(again, 2, 1, 16), "Beacon Interval=");
    // The chatter of the device reached neither the screen nor the receiver.
    EXPECT_EQ(settled(rig.path("receiver.rec"), "@SKB\r\n"), "@SKB\r\n");
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(again, row).find("chatter"), std::string::npos);
    // Each set-up ends with a beep: in the first record's turn and in the tenth's.
    std::string events = slurp(rig.path("events"));
    EXPECT_NE(events.find("0 beep\n"), std::string::npos) << events;
    EXPECT_NE(events.find("9 beep\n"), std::string::npos) << events;
}

// Beacons written just before the program ends must reach a link device that is slow to take
// them: closing the link port must not drop bytes a write has already accepted (on a
// pseudo-terminal the output queue reads as empty at once, so a flush there loses them).
TEST(LiveBeacon, EveryBeaconReachesASlowLinkDeviceBeforeTheEnd) {
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
        Fix f;
        f.time_s = hms(12, 0, 0) + 10 * i;
        lines.push_back(record(f));
    }
    std::string raw = "\x03\r\rCONV\r";
    for (size_t i = 1; i < lines.size(); ++i) raw += lines[i] + "\r\n";

    Rig rig;
    IdlePty device;
    device.open(rig.path("com2"));
    rig.start_receiver(lines, {"--flood", "--ctrl-z", "--wait-command", "20000"});
    ASSERT_EQ(rig.run(serial_start("", "10") + "wait records 60\nkey E\n"), 0) << rig.program_err;
    std::string got = device.read_all();
    EXPECT_EQ(got.size(), raw.size());
    EXPECT_TRUE(got == raw) << "the bytes the device got differ from those sent";
}
