// The set-up sequence: the fixed screen, the channels, the key handlers, then the main loop.
#include "machine/numbers.h"
#include "display/display.h"
#include "export/nmea.h"
#include "frame/frame.h"
#include "frame/player.h"
#include "program/keys.h"
#include "logging/logging.h"
#include "plot/plot.h"
#include "receiver/receiver.h"
#include "satellites/satellites.h"
#include "waypoints/waypoints.h"

namespace gv {

void draw_fixed_screen(Program& p) {
    Screen& s = p.con.screen;
    clear_screen(s);
    place_cursor(s, 1, 55);
    // The name gets row 1 up to the dial's north mark in column 76: a longer one (a typed
    // path) would wrap onto the status rows. Its end is what tells files apart, so a long
    // name shows its last characters.
    const size_t name_room = 76 - 62;
    auto name_end = [name_room](const std::string& name) {
        return name.size() <= name_room ? name : name.substr(name.size() - name_room);
    };
    if (p.setup.input_mode != 1) {
        write_text(s, "I_FILE=");
        write_line(s, name_end(p.setup.input_file_name));
    } else {
        write_text(s, "O_FILE=");
        write_line(s, name_end(p.log.log_file_name));
    }
    place_cursor(s, 1, 1);
    write_line(s, title_banner);

    IndicatorState& ind = p.ind;
    ind.heading_needle_len_y = 13;
    ind.heading_needle_len_x = sat16(round_int(13.0f / p.setup.aspect));
    ind.heading_dial_radius = sat16(round_int(15.0f * p.setup.aspect_inverse));
    draw_circle(s, 602, 23, ind.heading_dial_radius, 15, p.setup.aspect);
    ind.heading_dial_x = 602;
    ind.heading_dial_y = 23;

    // The marker image is drawn in the plot frame's corner, saved and wiped before the frame exists.
    draw_line(s, 56, 24, 60, 28, 15);
    draw_line(s, 56, 28, 60, 24, 15);
    p.plot.marker_image = save_block(s, 56, 24, 60, 28);
    clear_rect(s, 56, 24, 60, 28);

    draw_plot_grid(p);
    draw_gauge_scales(p);
    draw_satellite_boxes(p);

    PlotState& pl = p.plot;
    pl.ellipsoid_f = 0.0033427731799399794;
    pl.ellipsoid_a_m = 6377397.155;
    pl.ellipsoid_e2 = pl.ellipsoid_f * (2 - pl.ellipsoid_f);
    pl.rad_per_arcsec = 4.848136811728395e-06;
}

static void install_keys(Program& p) {
    // The player keeps when each key ran, for a seek to do it again.
    on_key(p, 10, exit_key);
    on_key(p, 1, played_key(1, toggle_display_hold));
    on_key(p, 2, played_key(2, enter_comment));
    on_key(p, 3, played_key(3, change_plot_scale));
    on_key(p, 4, played_key(4, request_link_setup));
    on_key(p, 5, played_key(5, toggle_log_writing));
    on_key(p, 6, played_key(6, toggle_distance_unit));
    on_key(p, 7, played_key(7, request_track_redraw));
    on_key(p, 8, played_key(8, toggle_sky_view));
    on_key(p, 9, played_key(9, toggle_waypoint_view));
    for (int n : {1, 3, 10, 5, 6, 2, 4}) key_enable(p, n);
    key_enable(p, 7);
    // From here on a function key is an event of the program, not typed text.
    p.con.function_key_events = true;
}

void setup_and_run(Program& p, bool ask_scale, bool resumed) {
    for (;;) {
        try {
            // A seek's program brought to a checkpoint is set up already, at the end of a
            // record's display.
            if (!resumed) {
                if (ask_scale) ask_plot_scale(p);
                ask_scale = false;
                draw_fixed_screen(p);
                open_channels(p);
                if (p.setup.input_mode == 1)
                    write_to(p.con, 1, p.setup.receiver_command + p.setup.crlf_text);
                p.plot.plot_origin_x = p.setup.start_x;
                p.plot.plot_origin_y = p.setup.start_y;
                install_keys(p);
                player_start(p);
            }
            for (;;) {
                if (!resumed) {
                    read_record(p);
                    if (p.con.options.night == 2) follow_the_sun(p);
                    // A seek's replay sends nothing out on its way.
                    if (!p.player.hidden) nmea_record(p);
                    boundary(p);
                    display_record(p);
                    boundary(p);
                    if (p.track.redraw_due) redraw_track(p);
                }
                resumed = false;
                player_turn(p);
            }
        } catch (const RestartSetup&) {
            // A new replay file name was typed: everything is drawn and opened again.
            p.con.function_key_events = false;
            p.con.function_presses.clear();
            p.con.player_looks = false;
            for (int n = 1; n <= 10; ++n) key_disable(p, n);
        } catch (const ConsoleError& e) {
            // Errors that the steps themselves do not recover from: a full disk ends the run
            // in order, everything else gets the default report.
            recover(p, e, ErrorPlace::other);
            default_error_report(p, e, "the main loop");
        }
    }
}

}  // namespace gv
