// A fresh program with the plot as set-up leaves it: starting values, ellipsoid, marker image,
// the dotted grid; and a headless backend that answers line prompts and counts beeps.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "machine/screen.h"
#include "frame/frame.h"
#include "program/program.h"
#include "plot/plot.h"

namespace gv::test {

// The pixels of the plot frame and grid as the normal dotted drawing leaves them on an
// empty plot area: solid frame, lines dotted two on, two off from their left or top end.
inline bool grid_pixel(int x, int y) {
    if (x == 55 || x == 463 || y == 24 || y == 199) return true;
    if (y > 24 && y < 199 && (y - 24) % 35 == 0 && (x - 55) % 4 < 2) return true;
    if (x > 55 && x < 463 && (x - 55) % 51 == 0 && (y - 24) % 4 < 2) return true;
    return false;
}
// The eleven inner lines over their full length, ends on the frame included.
inline bool on_inner_line(int x, int y) {
    return ((y - 24) % 35 == 0 && y > 24 && y < 199) || ((x - 55) % 51 == 0 && x > 55 && x < 463);
}

// Types the next scripted answer whenever the program waits for the keyboard, so an answer
// arrives after the handler has dropped the keys typed ahead. Out of answers, it ends the run
// as a script that has run out does.
class AnsweringBackend : public Backend {
public:
    std::deque<std::string> answers;
    int beeps = 0;
    double seconds_per_answer = 0;  // the virtual clock moves this far while the operator types
    std::function<void()> while_waiting;

    void step(Console&) override {}
    void wait(Console&, const std::vector<int>&, int) override {}
    void keyboard_wait(Console& con) override {
        if (answers.empty()) throw EndProgram{3};
        if (while_waiting) while_waiting();
        if (seconds_per_answer > 0) advance_clock(con.clock, seconds_per_answer);
        type_text(con, answers.front());
        answers.pop_front();
    }
    void beep(Console&) override { ++beeps; }
    void flush(Console&) override {}
};

class PlotTest : public ::testing::Test {
protected:
    Program p;
    Screen& s = p.con.screen;
    PlotState& g = p.plot;
    AnsweringBackend* backend = nullptr;

    void SetUp() override {
        set_starting_values(p);
        auto b = std::make_unique<AnsweringBackend>();
        backend = b.get();
        p.con.backend = std::move(b);
        ASSERT_TRUE(set_virtual_clock(p.con.clock, "2024-05-01T12:00:00"));
        g.ellipsoid_f = 0.0033427731799399794;
        g.ellipsoid_a_m = 6377397.155;
        g.ellipsoid_e2 = g.ellipsoid_f * (2 - g.ellipsoid_f);
        g.rad_per_arcsec = 4.848136811728395e-06;
        g.plot_scale_km = 1;
        // The marker image as set-up captures it: an X drawn in the corner and wiped again.
        draw_line(s, 56, 24, 60, 28, 15);
        draw_line(s, 56, 28, 60, 24, 15);
        g.marker_image = save_block(s, 56, 24, 60, 28);
        clear_rect(s, 56, 24, 60, 28);
        draw_plot_grid(p);
    }

    void set_position(float lat_s, float lon_s) {
        p.fix.current_lat_s = lat_s;
        p.fix.current_lon_s = lon_s;
        p.fix.current_lat_deg = lat_s / 3600.0;
    }

    // The first fix at 35 N, 135 E with the plot origin at (x, y).
    void first_fix_at(int x, int y) {
        g.plot_origin_x = static_cast<int16_t>(x);
        g.plot_origin_y = static_cast<int16_t>(y);
        set_position(35 * 3600.0f, 135 * 3600.0f);
        take_first_fix(p);
    }

    // The marker X centred on (x, y): the two diagonals lit, the rest of the 5 x 5 box dark.
    bool marker_drawn_at(int x, int y) const {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (pixel_at(s, x + dx, y + dy) != (dx == dy || dx == -dy)) return false;
        return true;
    }
};

}  // namespace gv::test
