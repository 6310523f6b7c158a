// Lines as read_record hands them over: records stay records, sentences become records once
// their epoch is complete, and a port that has given records keeps to them.
#include <gtest/gtest.h>

#include "display/sample_record.h"
#include "receiver/nmea_feed.h"

namespace gv {
namespace {

const std::string rmc1 = "$GPRMC,092750.00,A,5321.6802,N,00630.3372,W,12.5,231.4,280511,,,A*71";
const std::string rmc2 = "$GPRMC,092751.00,A,5321.6802,N,00630.3372,W,12.5,231.4,280511,,,A*70";

TEST(NmeaFeed, SentencesBecomeRecordsAndBadOnesAreCountedInTheTitle) {
    auto p = std::make_unique<Program>();
    std::string line = rmc1;
    EXPECT_FALSE(take_receiver_line(*p, line)) << "the epoch is still open";
    EXPECT_EQ(window_title(p->con).find("bad checksum"), std::string::npos);
    line = rmc2.substr(0, rmc2.size() - 2) + "00";
    EXPECT_FALSE(take_receiver_line(*p, line));
    EXPECT_NE(window_title(p->con).find("NMEA: 1 sentence with a bad checksum dropped"), std::string::npos)
        << window_title(p->con);
    line = rmc2;
    ASSERT_TRUE(take_receiver_line(*p, line));
    EXPECT_EQ(line.substr(0, 19), "SONY801105286092750");
    // The end of the input brings the last epoch.
    std::string last;
    ASSERT_TRUE(nmea_last_record(*p, last));
    EXPECT_EQ(last.substr(13, 6), "092751");
    EXPECT_FALSE(nmea_last_record(*p, last));
}

TEST(NmeaFeed, APortThatGaveRecordsKeepsToRecords) {
    auto p = std::make_unique<Program>();
    std::string line = test::sample_line();
    ASSERT_TRUE(take_receiver_line(*p, line));
    EXPECT_EQ(line, test::sample_line());
    for (const std::string& s : {rmc1, rmc2, rmc1}) {
        line = s;
        EXPECT_FALSE(take_receiver_line(*p, line)) << s;
        EXPECT_EQ(line, s);
    }
    std::string last;
    EXPECT_FALSE(nmea_last_record(*p, last));
}

// What the lines show the receiver's channel carries, for its Ctrl-Z: a line that is no
// sentence says nothing, a sentence with a good checksum says NMEA, a record says records,
// and a port that gave records stays one.
TEST(NmeaFeed, TheLinesTellTheReceiverChannelWhatItCarries) {
    auto p = std::make_unique<Program>();
    const DataKind& kind = p->con.channels.ch[1].data_kind;
    struct Step {
        std::string line;
        DataKind after;
    } steps[] = {
        {"\x7f\x1a~x", DataKind::unknown},
        {rmc1.substr(0, rmc1.size() - 2) + "00", DataKind::unknown},
        {rmc1, DataKind::nmea},
        {test::sample_line(), DataKind::records},
        {rmc2, DataKind::records},
    };
    for (const Step& s : steps) {
        std::string line = s.line;
        take_receiver_line(*p, line);
        EXPECT_EQ(kind, s.after) << s.line;
    }
}

}  // namespace
}  // namespace gv
