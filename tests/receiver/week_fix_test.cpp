// Dates across the GPS week rollover: which dates move on, and everything that shows or sends
// the moved date (time line, NMEA, APRS, GPX) against what keeps the date as received.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "display/display.h"
#include "export/export.h"
#include "export/gpx.h"
#include "machine/calendar.h"
#include "receiver/aprs.h"
#include "receiver/nmea_in.h"
#include "receiver/receiver.h"
#include "receiver/week_fix.h"
#include "support/run_gpsview.h"

namespace gv {
namespace {

enum Input { replay = 0, live = 1 };
enum Fix { off = 0, live_only = 1, replays_too = 2 };

// A fresh program with one record's field 2, its input and the clock's date.
struct Dated {
    Program p;
    Dated(Input input, Fix fix, const std::string& clock, const std::string& field2) {
        p.fix.weekday_names = {"", "SUN", "MON", "TUE", "WED", "THE", "FRI", "SAT", "", "", ""};
        p.setup.input_mode = input;
        p.setup.week_fix = fix;
        EXPECT_TRUE(set_virtual_clock(p.con.clock, clock + "T00:00:05"));
        p.rec.field[2] = field2;
    }
    std::string time_line() {
        show_time_line(p);
        std::string row = row_text(p.con.screen, 2);
        return row.substr(0, 38);
    }
    std::string export_date() {
        ExportFix f = decode_export_fix(p.rec, week_fix_record(p));
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                      f.second);
        return f.has_time ? buf : "none";
    }
};

TEST(WeekFix, ALiveDateMovesOnOnlyWhenThatBringsItWithinAWeekOfTheClock) {
    struct Case {
        Input input;
        Fix fix;
        const char* clock;
        const char* field2;
        const char* line;    // row 2, columns 1..38
        const char* sent;    // the exports' UTC date and time
    } cases[] = {
        // The first day after the first rollover, and the last day before it: 1024 weeks.
        {live, live_only, "2019-04-07", "9908220120000", "DATE..TIME=19/ 4/ 7 (SUN) 12:00:00 UTC", "2019-04-07 12:00:00"},
        {live, live_only, "2019-04-06", "9908216120000", "DATE..TIME=19/ 4/ 6 (SAT) 12:00:00 UTC", "2019-04-06 12:00:00"},
        // The first day of GPS time, two rollovers back: 2048 weeks.
        {live, live_only, "2019-04-07", "8001060120000", "DATE..TIME=19/ 4/ 7 (SUN) 12:00:00 UTC", "2019-04-07 12:00:00"},
        // The second rollover's receiver, a week past the third.
        {live, live_only, "2038-11-28", "1904070120000", "DATE..TIME=38/11/21 (SUN) 12:00:00 UTC", "2038-11-21 12:00:00"},
        // A week either side of the clock moves; eight days do not.
        {live, live_only, "2019-04-14", "9908220120000", "DATE..TIME=19/ 4/ 7 (SUN) 12:00:00 UTC", "2019-04-07 12:00:00"},
        {live, live_only, "2019-03-31", "9908220120000", "DATE..TIME=19/ 4/ 7 (SUN) 12:00:00 UTC", "2019-04-07 12:00:00"},
        {live, live_only, "2019-04-15", "9908220120000", "DATE..TIME=99/ 8/22 (SUN) 12:00:00 UTC", "1999-08-22 12:00:00"},
        {live, live_only, "2019-03-30", "9908220120000", "DATE..TIME=99/ 8/22 (SUN) 12:00:00 UTC", "1999-08-22 12:00:00"},
        // GPS time: the leap seconds are those of the true date (18 s in 2019, 13 s in 1999).
        {live, live_only, "2019-04-07", "990822A000010", "DATE..TIME=19/ 4/ 7 (SUN) 00:00:10 GPS", "2019-04-06 23:59:52"},
        // A date near the clock's, a date that moves nowhere near it, and no date at all.
        {live, live_only, "2024-06-09", "2406090120000", "DATE..TIME=24/ 6/ 9 (SUN) 12:00:00 UTC", "2024-06-09 12:00:00"},
        {live, live_only, "2026-01-10", "9501033090507", "DATE..TIME=95/ 1/ 3 (WED) 09:05:07 UTC", "1995-01-03 09:05:07"},
        {live, live_only, "2019-04-07", "9913220120000", "DATE..TIME=99/13/22 (SUN) 12:00:00 UTC", "none"},
        // --no-week-fix, and a replay without --week-fix, show the date as received.
        {live, off, "2019-04-07", "9908220120000", "DATE..TIME=99/ 8/22 (SUN) 12:00:00 UTC", "1999-08-22 12:00:00"},
        {replay, live_only, "2019-04-07", "9908220120000", "DATE..TIME=99/ 8/22 (SUN) 12:00:00 UTC", "1999-08-22 12:00:00"},
        // A replay with --week-fix: the most rollovers that keep the date on or before the clock's.
        {replay, replays_too, "2026-01-10", "9501032090507", "DATE..TIME=14/ 8/19 (TUE) 09:05:07 UTC", "2014-08-19 09:05:07"},
        {replay, replays_too, "2036-01-10", "9501032090507", "DATE..TIME=34/ 4/ 4 (TUE) 09:05:07 UTC", "2034-04-04 09:05:07"},
        {replay, replays_too, "2019-04-07", "9908220120000", "DATE..TIME=19/ 4/ 7 (SUN) 12:00:00 UTC", "2019-04-07 12:00:00"},
        {replay, replays_too, "2019-04-06", "9908220120000", "DATE..TIME=99/ 8/22 (SUN) 12:00:00 UTC", "1999-08-22 12:00:00"},
        {replay, replays_too, "2026-01-10", "2406090120000", "DATE..TIME=24/ 6/ 9 (SUN) 12:00:00 UTC", "2024-06-09 12:00:00"},
        // --week-fix on a live receiver is the live rule.
        {live, replays_too, "2026-01-10", "9501032090507", "DATE..TIME=95/ 1/ 3 (TUE) 09:05:07 UTC", "1995-01-03 09:05:07"},
    };
    for (const Case& c : cases) {
        for (bool plain : {false, true}) {
            Dated d(c.input, c.fix, c.clock, c.field2);
            d.p.setup.plain_drawing = plain;
            const std::string what = std::string(c.field2) + " at " + c.clock + " input " + std::to_string(c.input) +
                                     " fix " + std::to_string(c.fix) + (plain ? " plain" : "");
            EXPECT_EQ(d.time_line(), c.line) << what;
            EXPECT_EQ(d.export_date(), c.sent) << what;
            // The record itself keeps the date as received.
            EXPECT_EQ(d.p.rec.field[2], c.field2) << what;
        }
    }
}

TEST(WeekFix, TheDateIsMadeAgainWhenTheRecordsDateChanges) {
    Dated d(live, live_only, "2019-04-07", "9908220235959");
    EXPECT_EQ(d.time_line(), "DATE..TIME=19/ 4/ 7 (SUN) 23:59:59 UTC");
    d.p.rec.field[2] = "9908231000000";
    EXPECT_EQ(d.time_line(), "DATE..TIME=19/ 4/ 8 (MON) 00:00:00 UTC");
    d.p.rec.field[2] = "1904081000001";
    EXPECT_EQ(d.time_line(), "DATE..TIME=19/ 4/ 8 (MON) 00:00:01 UTC");
}

TEST(WeekFix, TheTitleSaysOnceThatDatesMoveOn) {
    Dated d(live, live_only, "2019-04-07", "2019-04-07");
    d.p.rec.field[2] = "1904070120000";
    d.time_line();
    EXPECT_EQ(window_title(d.p.con), "gpsview");
    d.p.rec.field[2] = "9908220120000";
    d.time_line();
    EXPECT_EQ(window_title(d.p.con), "gpsview - dates moved on 1024 weeks (GPS week rollover)");
    // Another note takes its place; the next days do not say it again.
    set_title_part(d.p.con, TitlePart::note, "");
    d.p.rec.field[2] = "9908230120000";
    d.time_line();
    EXPECT_EQ(window_title(d.p.con), "gpsview");

    Dated twice(live, live_only, "2019-04-07", "8001060120000");
    twice.time_line();
    EXPECT_EQ(window_title(twice.p.con), "gpsview - dates moved on 2048 weeks (GPS week rollover)");
}

// APRS's local timestamp is the day of the month, and its UTC one takes off GPS time's leap
// seconds: both of the true date.
TEST(WeekFix, AprsTimestampsAreOfTheMovedDate) {
    struct Case {
        Fix fix;
        const char* field2;
        const char* stamp;
    } cases[] = {
        {live_only, "990822a120000", "071200/"},
        {off, "990822a120000", "221200/"},
        {live_only, "990822A120000", "115942h"},
        {off, "990822A120000", "115947h"},
    };
    for (const Case& c : cases) {
        Dated d(live, c.fix, "2019-04-07", c.field2);
        d.p.rec.field[3] = "N3539291";
        d.p.rec.field[4] = "E13944288";
        std::string why, info = aprs_position_report(d.p, why);
        EXPECT_EQ(info.substr(1, 7), c.stamp) << c.field2 << " fix " << c.fix << ": " << why;
    }
}

// A record line of the sample receiver on a date and at 12:00:00 UTC of its weekday.
std::string record_on(const std::string& yymmdd, char ref) {
    return std::string("SONY73") + yymmdd + ref + "120000" + "N3539291E13944288  -25100045ABCDEFGHIJKLMC4A" +
           "DJSFMbbaABAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA12345";
}

TEST(WeekFix, GpxMovesTheDatesOnlyWithWeekFix) {
    std::string log = record_on("950103", '2') + "\r\n";
    for (bool fix : {false, true}) {
        std::istringstream in(log);
        std::ostringstream out;
        GpxCounts c = write_gpx(in, out, "old.log", fix, days_from_civil(2026, 1, 10));
        EXPECT_EQ(c.points, 1);
        const std::string time = fix ? "<time>2014-08-19T12:00:00Z</time>" : "<time>1995-01-03T12:00:00Z</time>";
        EXPECT_NE(out.str().find(time), std::string::npos) << out.str();
    }
}

// A real receiver's capture with its RMC dates 1024 weeks back, as a receiver past its
// rollover sends them: the dates shown and sent are gpsd's own for the capture as recorded
// (its .chk says 2016-04-21T22:32:51Z for the first fix), and the records keep the old date.
TEST(WeekFix, ACaptureRolledBackShowsGpsdsDates) {
    const std::string capture = gvtest::read_file(std::string(GPSVIEW_SOURCE_DIR) + "/tests/receiver/navika-100.nmea");
    // The date of RMC (ninth field) and of ZDA (day, month and year, the second to fourth).
    auto rolled_back = [](const std::string& line) {
        const bool rmc = line.rfind("$GPRMC,", 0) == 0, zda = line.rfind("$GPZDA,", 0) == 0;
        if (!rmc && !zda) return line;
        std::string body = line.substr(1, line.find('*') - 1);
        size_t at = 0;
        for (int k = 0; k < (rmc ? 9 : 2); ++k) at = body.find(',', at) + 1;
        if (rmc) body.replace(at, 6, "050996");
        else body.replace(at, 10, "05,09,1996");
        unsigned char sum = 0;
        for (char ch : body) sum ^= static_cast<unsigned char>(ch);
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X", sum);
        return "$" + body + tail;
    };
    NmeaState s;
    std::vector<std::string> records;
    std::istringstream in(capture);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string record;
        if (nmea_take_line(s, rolled_back(line), record)) records.push_back(record);
    }
    ASSERT_GE(records.size(), 15u);
    Program p;
    p.fix.weekday_names = {"", "SUN", "MON", "TUE", "WED", "THE", "FRI", "SAT", "", "", ""};
    p.setup.input_mode = 1;
    ASSERT_TRUE(set_virtual_clock(p.con.clock, "2016-04-22T00:00:05"));
    int checked = 0;
    for (const std::string& r : records) {
        p.rec.record_line = r;
        cut_fields(p.rec);
        if (p.rec.field[2].substr(0, 6) != "960905") continue;
        show_time_line(p);
        EXPECT_EQ(row_text(p.con.screen, 2).substr(0, 26), "DATE..TIME=16/ 4/21 (THE) ") << r;
        ExportFix f = decode_export_fix(p.rec, week_fix_record(p));
        EXPECT_EQ(f.year * 10000 + f.month * 100 + f.day, 20160421) << r;
        if (r.substr(13, 6) == "223251") EXPECT_EQ(f.hour * 10000 + f.minute * 100 + f.second, 223251);
        EXPECT_EQ(p.rec.record_line, r);
        ++checked;
    }
    EXPECT_GE(checked, 15);
}

}  // namespace
}  // namespace gv
