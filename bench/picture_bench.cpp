// The window's picture scaled into a window: the whole picture, as after a change of the
// window, and the text rows a record of the drive changes, at an exact and a sharp size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/window_picture.h"

namespace gv::bench {
namespace {

void scale(benchmark::State& state, int w, int h, int y0, int y1) {
    std::vector<uint8_t> pic(screen_w * screen_h);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = (i * 7919 >> 3) % 5 == 0;
    uint32_t grey[257];
    for (int v = 0; v <= 256; ++v) grey[v] = static_cast<uint32_t>(v) * 0x010101u;
    const PictureLayout l = lay_out_picture(w, h, true);
    const PictureScaler s = make_scaler(l);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scale_picture(pic.data(), l, s, 0, y0, screen_w - 1, y1, out.data(), w, grey));
        benchmark::ClobberMemory();
    }
}

// 1280 x 1000 within 1600 x 1200 is exact; 1366 x 768 is sharp.
void BM_ScaleWholeExact(benchmark::State& state) { scale(state, 1600, 1200, 0, screen_h - 1); }
void BM_ScaleWholeSharp(benchmark::State& state) { scale(state, 1366, 768, 0, screen_h - 1); }
// Rows 1 to 5 of text: the status rows and the time line.
void BM_ScaleStatusRowsExact(benchmark::State& state) { scale(state, 1600, 1200, 0, 39); }
void BM_ScaleStatusRowsSharp(benchmark::State& state) { scale(state, 1366, 768, 0, 39); }
BENCHMARK(BM_ScaleWholeExact);
BENCHMARK(BM_ScaleWholeSharp);
BENCHMARK(BM_ScaleStatusRowsExact);
BENCHMARK(BM_ScaleStatusRowsSharp);

}  // namespace
}  // namespace gv::bench
