// --night auto: the picture follows the sun at the record's own fix and time, only a change of
// the sun's word switches it, Ctrl-N holds until then, and a record without a fix or in local
// time leaves it as it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "export/export.h"
#include "frame/frame.h"
#include "machine/sun.h"
#include "receiver/receiver.h"

namespace {

// A record at Kent on 10 May 2014 at second t of the day (UTC, or local with reference 'H').
std::string record_at(int t, char letter = 'N', char reference = '6') {
    std::string line = "SONY731405106072056N5122363E00043528    8 11  50000000000000C4AAGPFOWGLELaDaFJJDeFJPEKFLVDaFKNCBEJCGNFM00000";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02d%02d%02d", reference, t / 3600, t / 60 % 60, t % 60);
    line.replace(12, 7, buf);
    line[19] = letter;
    return line;
}

struct Step {
    int offset_s;           // from the evening's end of civil twilight
    char letter, reference;
    bool ctrl_n;            // the operator toggles the picture before this record
    bool night;             // the picture after it
};

TEST(NightAuto, FollowsTheSunAndHoldsTheOperatorsChoiceUntilItsNextWord) {
    auto owned = std::make_unique<gv::Program>();
    gv::Program& p = *owned;
    // When the night begins at the sample's place that evening, by the sun itself.
    p.rec.record_line = record_at(0);
    gv::cut_fields(p.rec);
    const gv::ExportFix f = gv::decode_export_fix(p.rec);
    const int64_t midnight = f.epoch_s;
    int dusk = 12 * 3600;
    while (!gv::civil_night(midnight + dusk, f.lat_deg, f.lon_deg)) ++dusk;
    const Step steps[] = {
        {-3600, 'N', '6', false, false},  // day: the first word, the day picture
        {-60, 'N', '6', true, true},      // Ctrl-N by day: night held
        {-30, 'N', '6', false, true},     // the sun says day still: no change, so it holds
        {-20, 'N', '6', true, false},     // and back by hand
        {0, 'n', '6', false, false},      // after dusk, but no fix: nothing to go by
        {5, 'N', 'H', false, false},      // local time: no instant for the sun
        {10, 'N', '6', false, true},      // the sun's new word: night
        {600, 'N', '6', true, false},     // the operator wants the day picture at night
        {1200, 'N', '6', false, false},   // held: the sun has said nothing new
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.offset_s);
        if (s.ctrl_n) p.con.night = !p.con.night;
        p.rec.record_line = record_at(dusk + s.offset_s, s.letter, s.reference);
        gv::cut_fields(p.rec);
        gv::follow_the_sun(p);
        EXPECT_EQ(p.con.night, s.night);
    }
}

}  // namespace
