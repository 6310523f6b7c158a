// A long operator prompt in serial mode: the receiver goes on sending, nothing is lost, and
// the records after the prompt skip the slow displays for as many records as the prompt
// lasted seconds.
#include <gtest/gtest.h>

#include "serial/rig.h"

using namespace serialtest;

TEST(LiveCatchUp, ACommentOf75SecondsLosesNoRecordAndSkips74SecondaryDisplays) {
    Rig rig;
    rig.start_link();
    // A record a second by the receiver's clock; the prompt's length comes from the virtual
    // clock, so the simulator may send as fast as the line takes it.
    std::vector<std::string> lines = track(12 * 3600, 120);
    rig.start_receiver(lines, {"--flood", "--noise", "--ctrl-z", "--wait-command", "20000"});
    ASSERT_EQ(rig.run(serial_start() +
                      "wait records 5\nkey F2\n"
                      "wait prompt\nadvance 75\nline held for 75 s\n"
                      "wait records 6\nsnap first_after\n"
                      "wait records 79\nsnap last_skipped\n"
                      "wait records 80\nsnap caught_up\n"
                      "wait records 120\nkey E\n"),
              0)
        << rig.program_err;

    EXPECT_EQ(rig.log(), with_crlf(lines));
    // The prompt gives back the grid locator it covered, as it was before; while the secondary
    // displays are skipped it stays so, and then they write it again.
    EXPECT_EQ(cells(rig.snap("first_after"), 2, 40, 3), "GL=");
    EXPECT_EQ(cells(rig.snap("last_skipped"), 2, 40, 9), cells(rig.snap("first_after"), 2, 40, 9));
    EXPECT_EQ(cells(rig.snap("caught_up"), 2, 40, 3), "GL=");
    // The time line went on meanwhile: the 79th record is shown.
    EXPECT_EQ(cells(rig.snap("last_skipped"), 2, 27, 8), "12:01:18");
    // A prompt of more than a minute ends with two beeps.
    std::string events = slurp(rig.path("events"));
    EXPECT_NE(events.find("5 beep\n5 beep\n"), std::string::npos) << events;
    // The comment file beside the program: the record of the moment and the note.
    EXPECT_EQ(slurp(rig.path("C" + rig.log_name.substr(1))), lines[4] + "\r\nheld for 75 s\r\n");
}
