// Start-up: the starting values, the two environment settings and the operator's prompts.
#include <cmath>

#include "machine/format.h"
#include "machine/numbers.h"
#include "frame/frame.h"
#include "logging/logging.h"
#include "receiver/receiver.h"

namespace gv {

// Runs both before the prompts and, through replay_to, on the fresh program of each seek.
// replay_to then puts back p.setup and the plot scale of the run it left, so a starting value kept
// anywhere else has to be set here, or the replay would begin from a different state than the run
// it repeats.
void set_starting_values(Program& p) {
    p.link.beacon_interval_s = 30;
    p.link.last_beacon_time_s = 0.0f;
    p.link.aux_link_state = 2;
    p.fix.first_display_pass = 1;
    p.ind.speed_bar_top = 199;
    p.plot.awaiting_first_fix = 1;
    p.plot.grid_colour = 7;
    p.plot.grid_style = 0xCCCC;
    p.log.comment_file_open = 0;
    p.fix.distance_unit_factor = 1.0f;
    p.wp.selected_waypoint = 0;

    p.setup.data_dir = environment("GPS");
    // The pixel aspect is never below 0.47; an unset or unreadable ASP gives 0, hence 0.47.
    // A value that does not fit single precision is taken as the largest one that does.
    double asp = to_number(environment("ASP"));
    float aspect = static_cast<float>(std::fmin(asp, 3.4e38));
    if (!(aspect > 0.47f)) aspect = 0.47f;
    p.setup.aspect = aspect;
    // The inverse stops at 1 for a tall aspect, so radii made from it never shrink: 0.47 gives
    // about 2.13, while 2.0 gives 1 and not 0.5.
    p.setup.aspect_inverse = aspect > 1.0f ? 1.0f : 1.0f / aspect;

    p.wp.wp_needle_len_y = 38;
    // The needle's horizontal reach divides by the aspect itself, with no such limit. At 0.47 it
    // is 38 / 0.47 = 80.9, floored to 80, and the dial radius is 42 * 2.13, rounded to 89. At 2.0
    // they are 19 and 42.
    p.wp.wp_needle_len_x = sat16(floor_int(38.0f / p.setup.aspect));
    p.wp.wp_dial_radius = sat16(round_int(42.0f * p.setup.aspect_inverse));
    p.wp.waypoint_file_name = "WAYPOI.DAT";
    p.plot.grid_px_x = 51;
    p.plot.grid_px_y = 35;
    p.plot.shift_x_min = 58;
    p.plot.shift_x_max = 460;
    p.plot.shift_y_min = 27;
    p.plot.shift_y_max = 196;
    // Counted from 1, with SUN first; the blank entries at both ends keep an index of 0 or 8 to 10
    // inside the list.
    p.fix.weekday_names = {"", "SUN", "MON", "TUE", "WED", "THE", "FRI", "SAT", "", "", ""};
    p.setup.cr_text = "\r";
    p.log.log_frozen = 0;
    p.setup.crlf_text = "\r\n";
    p.setup.receiver_command = "@SKB";
    // Entries 1 to 10 stand for the single values, later ones for widening ranges. Each text from
    // 1 on is padded to eight characters, so one drawn over another leaves nothing of it behind.
    p.fix.dop_texts = {"",         " 1      ", " 2      ", " 3      ", " 4      ", " 5      ",
                       " 6      ", " 7      ", " 8      ", " 9      ", "10      ", "11 - 12 ",
                       "13 - 15 ", "16 - 20 ", "21 - 30 ", "31 - 50 ", "51 - 99 ", "Over 100"};
    p.fix.hdop_label = "HDOP = ";
    p.fix.pdop_label = "PDOP = ";
    p.fix.cos_30 = static_cast<float>(std::cos(0.523599f));
    p.fix.cos_60 = static_cast<float>(std::cos(1.0472f));
    p.fix.degree_factor = 0.0174553f;
}

// The input-source prompt, asked again (on the same row) until the answer is 0, 1 or 2.
static int16_t ask_operation_mode(Program& p) {
    Screen& s = p.con.screen;
    for (;;) {
        place_cursor(s, 3, 10);
        type_answer(p.con, p.answers.given.mode);
        std::string answer = read_line(p.con, "Operation MODE (COM1=1,COM2=2,File=0) = ");
        // The fraction is floored away before the test: 1.9 selects COM1, while -0.5 becomes -1
        // and is asked again.
        int16_t mode = sat16(floor_int(to_number(answer)));
        if (mode >= 0 && mode <= 2) {
            p.answers.taken.mode = std::to_string(mode);
            return mode;
        }
        beep(p.con);
    }
}

// Both numbers are asked again when either is out of range. The limits themselves are allowed, and
// since X starts at 55 an accepted position is never mistaken for the start_x of 0 that startup
// tests for.
static void ask_start_position(Program& p) {
    Screen& s = p.con.screen;
    write_line(s, "");
    for (;;) {
        type_answer(p.con, p.answers.given.start);
        std::vector<double> xy = read_numbers(p.con, "START Posion (55,24..463,199) X,Y =", 2, true);
        int16_t x = sat16(xy[0]), y = sat16(xy[1]);
        if (x >= 55 && x <= 463 && y >= 24 && y <= 199) {
            p.setup.start_x = x;
            p.setup.start_y = y;
            p.answers.taken.start = std::to_string(x) + "," + std::to_string(y);
            return;
        }
        beep(p.con);
    }
}

static void ask_plot_mode(Program& p) {
    for (;;) {
        type_answer(p.con, p.answers.given.plot_mode);
        int16_t mode = sat16(read_numbers(p.con, "Plot mode (0,1)  =", 1, true)[0]);
        if (mode == 0 || mode == 1) {
            p.setup.plot_mode = mode;
            p.answers.taken.plot_mode = std::to_string(mode);
            return;
        }
        beep(p.con);
    }
}

// Called from setup_and_run, after the other prompts. The number is narrowed to single precision
// before it is tested, so a tiny one such as 1e-50 becomes 0 and is refused too. The answer is
// kept as the line typed, not as the number read.
void ask_plot_scale(Program& p) {
    for (;;) {
        type_answer(p.con, p.answers.given.scale);
        double v = read_numbers(p.con, "Plot SCALE (km/GRID) =", 1, false)[0];
        float scale = static_cast<float>(v);
        // A scale too large for single precision would become infinity: refused like 0.
        if (scale > 0.0f && std::isfinite(scale)) {
            p.plot.plot_scale_km = scale;
            p.answers.taken.scale = p.con.last_line;
            return;
        }
        beep(p.con);
    }
}

// Leaves a start position for presets 1 to 5. Preset 6 stores 0,0 and other numbers up to 255,
// except 10, store nothing; both leave start_x at 0, which makes startup ask for the position and
// plot mode.
void preset_menu(Program& p) {
    Screen& s = p.con.screen;
    auto& m = p.setup.menu_labels;
    m = {"", "F1:L-U", "F2:L-L", "F3:C  ", "F4:R-U", "F5:R-L", "F6:SET", "F7:", "F8:", "F9:", "F10:EXIT"};
    const char* four = "\\      \\ \\      \\ \\      \\ \\      \\";
    place_cursor(s, cursor_row(s) + 2, 10);
    write_formatted(s, four, {m[1], m[2], m[3], m[4]});
    write_line(s, "");
    place_cursor(s, cursor_row(s), 10);
    write_formatted(s, four, {m[5], m[6], m[7], m[8]});
    write_line(s, "");
    place_cursor(s, cursor_row(s), 10);
    write_formatted(s, "\\      \\ \\      \\", {m[9], m[10]});
    write_line(s, "");
    // A key types its whole label and a carriage return, so one press answers the prompt below.
    // This replaces the texts startup gave keys 1, 2 and 10.
    for (int n = 1; n <= 10; ++n) set_soft_key(p.con, n, m[n] + p.setup.cr_text);

    place_cursor(s, cursor_row(s) + 1, 10);
    write_text(s, "Select MODE = ");
    // A preset given beforehand is its function key pressed, which types the key's label.
    if (!p.answers.given.preset.empty())
        type_ahead(p.con, {function_key(static_cast<int>(to_number(p.answers.given.preset)))});
    p.answers.given.preset.clear();
    std::string answer = read_line(p.con, "");
    // The leading F is dropped and the number read from the rest: "F3:C  " gives 3 and "F10:EXIT"
    // gives 10. A digit typed alone is too short and counts as 0, no preset.
    double choice = round_int(to_number(answer.size() > 1 ? answer.substr(1) : std::string()));
    if (choice < 0 || choice > 255)
        throw ConsoleError(err_illegal_function, "preset choice out of range");
    struct Preset {
        int16_t x, y;
    };
    // The corner presets lie whole grid steps of 51 by 35 inside the frame 55,24 to 463,199: 55 +
    // 2 * 51 = 157 and 24 + 35 = 59. The third is the frame's middle, (55 + 463) / 2 = 259.
    static const Preset presets[] = {{157, 59}, {157, 164}, {259, 112}, {361, 59}, {361, 164}, {0, 0}};
    int c = static_cast<int>(choice);
    if (c >= 1 && c <= 6) {
        p.answers.taken.preset = std::to_string(c);
        p.setup.start_x = presets[c - 1].x;
        p.setup.start_y = presets[c - 1].y;
    } else if (c == 10) {
        close_all(p.con);
        end_program(p.con, 0);
    }
}

void startup(Program& p) {
    Screen& s = p.con.screen;
    set_graphics_mode(s);
    clear_screen(s);
    set_starting_values(p);
    set_soft_key(p.con, 1, "1" + p.setup.cr_text);
    set_soft_key(p.con, 2, "2" + p.setup.cr_text);
    // F10 answers 0 here, which is file mode; it means exit only once the preset menu or the
    // set-up has given it that role.
    set_soft_key(p.con, 10, "0" + p.setup.cr_text);
    note_missing_devices(p);

    int16_t mode = 0;
    try {
        mode = ask_operation_mode(p);
    } catch (const ConsoleError& e) {
        default_error_report(p, e, "start-up");
    }
    if (mode == 0) {
        p.setup.input_mode = 0;
        list_files(p.con, "");
        write_line(s, "");
        place_cursor(s, cursor_row(s), 10);
        type_answer(p.con, p.answers.given.file);
        p.setup.input_file_name = read_line(p.con, "Input FILE NAME = ");
        p.answers.taken.file = p.setup.input_file_name;
    } else {
        // Must come before setup_and_run, whose open_channels needs a real path in place of
        // "auto".
        find_auto_receiver(p, mode);
        p.setup.receiver_port = mode == 2 ? "COM2" : "COM1";
        p.setup.input_mode = 1;
        make_log_file_name(p);
        try {
            preset_menu(p);
        } catch (const ConsoleError& e) {
            default_error_report(p, e, "preset menu");
        }
        ask_reference_ellipsoid(p);
    }

    // The set-up draws its screen anew: a note from the prompts goes with the rest.
    p.live.note_shown = false;
    // Only presets 1 to 5 make this nonzero. They skip the remaining prompts and take plot mode 0
    // and 10 km per grid step; a replayed file never sees the menu, so it goes on to the prompts.
    if (p.setup.start_x != 0) {
        p.setup.plot_mode = 0;
        p.plot.plot_scale_km = 10;
        setup_and_run(p, false);
    }
    ask_start_position(p);
    ask_plot_mode(p);
    // The scale is asked inside setup_and_run, which clears the flag after the first pass, so a
    // restart for another replay file keeps the scale.
    setup_and_run(p, true);
}

}  // namespace gv
