// The beacon relay: records with a valid position go out on the link port, at most one per
// beacon interval by the records' own clock.
#include "machine/numbers.h"
#include "machine/text.h"
#include "display/display.h"
#include "program/hemisphere.h"
#include "program/recovery.h"
#include "program/keys.h"
#include "program/note.h"
#include "plot/plot.h"
#include "receiver/aprs.h"
#include "receiver/receiver.h"
#include "receiver/sky_line.h"

namespace gv {

bool beacon_turn(Program& p) {
    LinkState& l = p.link;
    const std::string& when = p.rec.field[2];
    if (no_position_letter(chars(p.rec.field[3], 1, 1))) return false;
    l.beacon_time_s = static_cast<float>(to_number(chars(when, 8, 2)) * 3600 + to_number(chars(when, 10, 2)) * 60 +
                                         to_number(chars(when, 12, 2)));
    l.beacon_elapsed_s = l.beacon_time_s - l.last_beacon_time_s;
    // One APRS beacon per fix: gpsd may give a cycle twice, and a fast receiver several
    // epochs in one second, which the report's timestamp could not tell apart.
    const bool repeated = p.aprs.kiss && p.aprs.sent_before && l.beacon_elapsed_s == 0;
    // The same second again, or a day that has rolled over, counts as a full interval.
    if (!(l.beacon_elapsed_s > 0)) l.beacon_elapsed_s = l.beacon_interval_s;
    if (!repeated && beacon_due(p)) {
        l.last_beacon_time_s = l.beacon_time_s;
        return true;
    }
    if (p.aprs.sent_before && !p.aprs.last_course_known) {
        // The last beacon stood still before any course was known: the first course of a
        // moving fix is the one the next corner turns from.
        p.aprs.last_course_known = record_course(p, p.aprs.last_course_deg);
    }
    return false;
}

void relay_record(Program& p) {
    // The receiver alone, or a link that is down or being set up again: nothing to relay.
    // A KISS link keeps itself (receiver/kiss.cpp) and takes its beacons whenever one is due.
    if (!p.aprs.kiss) {
        link_tick(p);
        if (!link_ready(p) || p.live.link_resetup_step != 0) return;
    }
    if (beacon_turn(p)) {
        if (p.aprs.kiss)
            send_aprs_beacon(p);
        else
            // A record of an NMEA or gpsd fix goes to the link as its 108 columns, as the
            // old receiver's went: its sky would be hundreds of characters more at 2400
            // bit/s, past what a TNC takes in one packet.
            link_send(p, std::string(line_without_sky(p.rec.record_line)) + p.setup.crlf_text);
    }
    if (p.aprs.kiss)
        keep_kiss_link(p);
    else
        drain_link_input(p);
}

void ask_beacon_interval(Program& p) {
    Screen& s = p.con.screen;
    int row = cursor_row(s), col = cursor_col(s);
    float start_s = seconds_since_midnight(p.con.clock);
    clear_rect(s, 0, 8, 463, 23);
    // Each refused answer ("?Redo from start") and its new prompt go on down the screen, over
    // the speed gauge and the plot, and may scroll it: what lay outside the prompt's two rows
    // is put back once the answer is taken.
    const Block above = save_block(s, 0, 0, screen_w - 1, 7);
    const Block beside = save_block(s, 464, 8, screen_w - 1, 23);
    const Block below = save_block(s, 0, 24, screen_w - 1, screen_h - 1);
    place_cursor(s, 2, 1);
    // Given beforehand, it answers the first ask only: F4 asks the operator again.
    type_answer(p.con, p.answers.given.beacon_interval);
    p.link.beacon_entry = sat16(read_numbers(p.con, "Beacon Interval=", 1, true)[0]);
    p.link.beacon_interval_s = sat16(round_int(floor_int(p.link.beacon_entry)));
    if (p.link.beacon_interval_s <= 10) p.link.beacon_interval_s = 10;
    p.answers.taken.beacon_interval = std::to_string(p.link.beacon_entry);
    // An answer taken at once leaves the cursor on row 3; below that, something was refused
    // (or the answer ran on), and the prompt's rows hold only the leftovers of that.
    const bool ran_on = cursor_row(s) > 3;
    put_block(s, 0, 0, above);
    put_block(s, 464, 8, beside);
    put_block(s, 0, 24, below);
    if (ran_on) clear_rect(s, 0, 8, 463, 23);
    place_cursor(s, row, col);
    // Before the first fix there is no position to mark.
    if (p.sat.sky_view_on == 0 && p.wp.waypoint_view_on == 0 && p.plot.awaiting_first_fix == 0)
        draw_reference_circle(p, p.plot.marker_x, p.plot.marker_y);
    measure_pause(p, start_s);
}

void request_link_setup(Program& p) {
    key_disable(p, 4);
    while (!read_key_nowait(p.con).empty()) {
    }
    // Without a working link device F4 first tries to open it; the set-up follows only when it
    // is there. A KISS link is there as soon as it is named: it keeps trying by itself.
    if (p.aprs.kiss) {
        p.link.aux_link_state = 2;
    } else if (!p.live.link_present) {
        open_link(p);
        if (p.live.link_present) p.link.aux_link_state = 2;
    } else {
        link_retry(p, true);
        if (link_ready(p)) {
            p.live.link_resetup_step = 0;
            p.link.aux_link_state = 2;
        }
    }
    key_enable(p, 4);
}

}  // namespace gv
