// Comment entry (F2): the current record line and a typed note go to the comment file,
// and the spot is marked on the track.
#include <utility>

#include "console/console.h"
#include "display/display.h"
#include "program/keys.h"
#include "logging/guarded.h"
#include "logging/logging.h"
#include "plot/plot.h"

namespace gv {

namespace {
constexpr int comment_channel = 3;
}

void open_comment_file(Program& p) {
    auto& lg = p.log;
    lg.comment_file_open = 1;
    lg.comment_file_name = lg.log_file_name;
    if (p.setup.input_mode == 0) {
        // File mode has no log name: make one for this moment and keep the log name as it was.
        make_log_file_name(p);
        std::swap(lg.log_file_name, lg.comment_file_name);
    }
    // The log's name with its first character (the tens digit of the year) made "C".
    if (!lg.comment_file_name.empty()) lg.comment_file_name[0] = 'C';
    // Appended to, never emptied: a comment file of the same name may hold the notes of
    // an earlier run (same log name, or a replay started in the same second), and they
    // must not be lost.
    guarded(p, [&] { open_file(p.con, lg.comment_file_name, OpenMode::append, comment_channel); });
}

void enter_comment(Program& p) {
    auto& s = p.con.screen;
    key_disable(p, 2);     // presses of F2 during the entry are forgotten
    boundary(p);
    // Keys typed ahead (a waypoint letter, say) must not end up in the comment.
    while (!read_key_nowait(p.con).empty()) {
    }
    boundary(p);
    if (p.plot.awaiting_first_fix != 1) {
        int row = cursor_row(s), col = cursor_col(s);
        boundary(p);
        float start_s = seconds_since_midnight(p.con.clock);
        boundary(p);
        if (p.log.comment_file_open == 0) open_comment_file(p);
        boundary(p);
        clear_rect(s, 0, 8, 463, 23);
        boundary(p);
        guarded(p, [&] {
            write_to(p.con, comment_channel, p.rec.record_line + p.setup.crlf_text);
        });
        boundary(p);
        place_cursor(s, 2, 1);
        // The line keeps to the cleared rows' first row, up to column 58: a long comment
        // scrolls there instead of running over the log indicator, the status rows and the plot.
        p.log.comment_text = read_line_within(p.con, "Comment=", 58 - 8);
        boundary(p);
        guarded(p, [&] {
            write_to(p.con, comment_channel, p.log.comment_text + p.setup.crlf_text);
        });
        boundary(p);
        place_cursor(s, row, col);
        boundary(p);
        // The mark of the comment on the track, unless a view has the plot area.
        if (p.sat.sky_view_on == 0 && p.wp.waypoint_view_on == 0)
            mark_position(p);
        boundary(p);
        measure_pause(p, start_s);
        boundary(p);
    }
    key_enable(p, 2);
}

}  // namespace gv
