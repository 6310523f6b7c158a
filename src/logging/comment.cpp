// Comment entry (F2): the current record line and a typed note go to the comment file,
// and the spot is marked on the track.
#include <utility>

#include "machine/console.h"
#include "display/display.h"
#include "program/keys.h"
#include "logging/logging.h"
#include "plot/plot.h"
#include "program/note.h"

namespace gv {

namespace {

constexpr int comment_channel = 3;
// How long a failure of the comment file stays on row 24.
constexpr double comment_note_s = 5;

// Comments never end a recording: a comment file that cannot be made or written is said on
// row 24 for a few seconds, and the next F2 tries again.
void comment_failed(Program& p, const ConsoleError& e) {
    // The file and the system's reason, without the error's name.
    std::string what = e.what();
    size_t colon = what.find(": ");
    show_note(p, "No comment written: " + (colon == std::string::npos ? what : what.substr(colon + 2)), comment_note_s);
}

}  // namespace

bool write_comment_entry(Program& p, const std::string& record, const std::string& comment, bool show) {
    // The file is made with its first entry, never before: a prompt left by Escape makes none.
    if (p.log.comment_file_open == 0 && !open_comment_file(p, show)) return false;
    if (!channel_open(p.con, comment_channel)) return false;
    try {
        write_to(p.con, comment_channel, record + p.setup.crlf_text + comment + p.setup.crlf_text);
        return true;
    } catch (const ConsoleError& e) {
        if (show) comment_failed(p, e);
        return false;
    }
}

bool open_comment_file(Program& p, bool show) {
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
    try {
        open_file(p.con, lg.comment_file_name, OpenMode::append, comment_channel);
        return true;
    } catch (const ConsoleError& e) {
        lg.comment_file_open = 0;
        if (show) comment_failed(p, e);
        return false;
    }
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
        // The prompt has the first 58 columns of rows 2 and 3; after it they show again what
        // they showed, the status texts, whatever was typed and however it ended.
        const Block covered = save_block(s, 0, 8, 463, 23);
        clear_rect(s, 0, 8, 463, 23);
        boundary(p);
        // The record line and the comment go into the file together, after the prompt, so
        // that the file never holds half an entry; a way out during the prompt writes the
        // entry with what was typed so far. Escape writes nothing.
        p.live.comment_record = p.rec.record_line;
        p.live.comment_open = true;
        boundary(p);
        place_cursor(s, 2, 1);
        // The line keeps to the cleared rows' first row, up to column 58: a long comment
        // scrolls there instead of running over the log indicator, the status rows and the plot.
        std::string text;
        const bool entered = read_line_or_escape(p.con, "Comment=", 58 - 8, text);
        p.live.comment_open = false;
        put_block(s, 0, 8, covered);
        if (entered) p.log.comment_text = text;
        boundary(p);
        if (entered) {
            write_comment_entry(p, p.live.comment_record, p.log.comment_text, true);
            gpx_live_comment(p, p.live.comment_record, p.log.comment_text);
        }
        boundary(p);
        place_cursor(s, row, col);
        boundary(p);
        // The mark of the comment on the track, unless a view has the plot area.
        if (entered && p.sat.sky_view_on == 0 && p.wp.waypoint_view_on == 0)
            mark_position(p);
        boundary(p);
        measure_pause(p, start_s);
        boundary(p);
    }
    key_enable(p, 2);
}

}  // namespace gv
