// A program set up as a file replay of the sample log is before its first record: starting
// values, the fixed screen, the plot origin at the centre, 1 km per grid square. The console
// has no backend, so a step boundary costs only the key checks.
#pragma once
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/display.h"
#include "frame/frame.h"
#include "program/program.h"
#include "receiver/receiver.h"
#include "satellites/satellites.h"

namespace gv::bench {

inline const std::string sample_log = GPSVIEW_SOURCE_DIR "/samples/kent-run.log";

// The record lines of the sample, without their line ends.
inline const std::vector<std::string>& sample_lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        std::ifstream in(sample_log, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (is_record_line(line)) out.push_back(line);
        }
        if (out.empty()) throw std::runtime_error("no records in " + sample_log);
        return out;
    }();
    return lines;
}

inline std::unique_ptr<Program> replay_program(bool sky_view) {
    auto prog = std::make_unique<Program>();
    Program& p = *prog;
    set_graphics_mode(p.con.screen);
    set_starting_values(p);
    p.setup.input_mode = 0;
    p.setup.input_file_name = sample_log;
    p.setup.start_x = 259;
    p.setup.start_y = 112;
    p.setup.plot_mode = 0;
    p.plot.plot_scale_km = 1;
    draw_fixed_screen(p);
    p.plot.plot_origin_x = p.setup.start_x;
    p.plot.plot_origin_y = p.setup.start_y;
    if (sky_view) toggle_sky_view(p);
    return prog;
}

// One turn as the main loop runs it, the record already read: cut, then the whole turn.
inline void record_turn(Program& p, const std::string& line) {
    p.rec.record_line = line;
    cut_fields(p.rec);
    display_record(p);
}

// A program after the first record of the sample: the track is tied to the plot origin.
inline std::unique_ptr<Program> running_program(bool sky_view) {
    auto prog = replay_program(sky_view);
    record_turn(*prog, sample_lines().front());
    return prog;
}

}  // namespace gv::bench
