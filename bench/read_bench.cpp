// read_record from a replay file on channel 1: the end-of-input test, the line read, the
// record test and the cut.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "fixture.h"

namespace gv::bench {
namespace {

// A replay file of `copies` passes over the sample in a fresh temporary directory.
struct ReplayFile {
    std::string dir, path;
    size_t records = 0;
    explicit ReplayFile(int copies) {
        char tmpl[] = "/tmp/gpsview-bench-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        path = dir + "/replay.log";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write " + path);
        for (int c = 0; c < copies; ++c)
            for (const std::string& line : sample_lines()) {
                std::fputs(line.c_str(), f);
                std::fputs("\r\n", f);
                ++records;
            }
        std::fclose(f);
    }
    ~ReplayFile() {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

void BM_ReadRecord(benchmark::State& state) {
    ReplayFile file(4);
    auto prog = replay_program(false);
    Program& p = *prog;
    open_file(p.con, file.path, OpenMode::input, 1);
    size_t left = file.records;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            close_channel(p.con, 1);
            open_file(p.con, file.path, OpenMode::input, 1);
            left = file.records;
            state.ResumeTiming();
        }
        read_record(p);
        --left;
        benchmark::DoNotOptimize(p.rec.field[23].data());
    }
    close_all(p.con);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sample_lines().front().size() + 2));
}
BENCHMARK(BM_ReadRecord);

// The line read alone, without the record test and the cut.
void BM_ReadChannelLine(benchmark::State& state) {
    ReplayFile file(4);
    Console con;
    open_file(con, file.path, OpenMode::input, 1);
    size_t left = file.records;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            close_channel(con, 1);
            open_file(con, file.path, OpenMode::input, 1);
            left = file.records;
            state.ResumeTiming();
        }
        std::string line = read_channel_line(con, 1);
        --left;
        benchmark::DoNotOptimize(line.data());
    }
    close_all(con);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadChannelLine);

}  // namespace
}  // namespace gv::bench
