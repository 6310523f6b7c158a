// What the fuzz targets share: a program set up as the set-up sequence leaves it, a scratch
// directory, and a way to feed bytes in as the replay file.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "machine/console.h"
#include "frame/frame.h"
#include "program/program.h"

namespace gvfuzz {

// A directory of the fuzzer's own under /tmp, made once per process and removed at its end.
inline const std::string& scratch_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/gv-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) std::abort();
        return std::string(made);
    }();
    static const bool removed_at_exit = [] {
        return std::atexit([] {
                   std::error_code ec;
                   std::filesystem::remove_all(dir, ec);
               }) == 0;
    }();
    (void)removed_at_exit;
    return dir;
}

inline void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// A fresh program after start-up and the fixed screen, in file mode, as setup_and_run has it
// just before the first read_record: starting values (GPS and ASP from the environment), the
// answers of the prompts, the fixed screen, the recovery installed, the plot origin set.
inline std::unique_ptr<gv::Program> set_up_program(float scale_km, int16_t plot_mode = 0) {
    auto prog = std::make_unique<gv::Program>();
    gv::Program& p = *prog;
    gv::set_graphics_mode(p.con.screen);
    gv::set_starting_values(p);
    p.setup.input_mode = 0;
    p.setup.input_file_name = "fuzz.log";
    p.setup.start_x = 259;
    p.setup.start_y = 112;
    p.setup.plot_mode = plot_mode;
    p.plot.plot_scale_km = scale_km;
    gv::draw_fixed_screen(p);
    gv::on_error(p, true);
    p.plot.plot_origin_x = p.setup.start_x;
    p.plot.plot_origin_y = p.setup.start_y;
    return prog;
}

// Channel n as an input file holding the bytes (no copy: they must outlive the channel).
inline bool open_bytes_channel(gv::Program& p, int n, const uint8_t* data, size_t size) {
    std::FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!fp) return false;
    gv::Channel& c = p.con.channels.ch[n];
    c = gv::Channel{};
    c.kind = gv::Channel::file;
    c.mode = gv::OpenMode::input;
    c.name = "fuzz.log";
    c.fp = fp;
    return true;
}

}  // namespace gvfuzz
