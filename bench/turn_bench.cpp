// The record turn and its larger steps, over the sample's records in order (and round again).
#include "fixture.h"
#include "plot/plot.h"

namespace gv::bench {
namespace {

void run_turns(benchmark::State& state, bool sky_view) {
    auto prog = running_program(sky_view);
    const auto& lines = sample_lines();
    size_t i = 1;
    for (auto _ : state) {
        record_turn(*prog, lines[i]);
        if (++i == lines.size()) i = 0;
    }
    benchmark::DoNotOptimize(prog->con.screen.px.data());
    state.SetItemsProcessed(state.iterations());
}

// cut_fields and display_record, every display on.
void BM_RecordTurn(benchmark::State& state) { run_turns(state, false); }
BENCHMARK(BM_RecordTurn);

// The same with the sky view in the plot area instead of the track.
void BM_RecordTurnSkyView(benchmark::State& state) { run_turns(state, true); }
BENCHMARK(BM_RecordTurnSkyView);

void BM_CutFields(benchmark::State& state) {
    RecordState rec;
    const auto& lines = sample_lines();
    size_t i = 0;
    for (auto _ : state) {
        rec.record_line = lines[i];
        cut_fields(rec);
        benchmark::DoNotOptimize(rec.field[23].data());
        if (++i == lines.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CutFields);

// The fields of a record and the decoded values of its fix, copied into the program as the
// turn would have left them for the step; the texts keep their buffers, so nothing allocates.
void load_record(Program& p, const RecordState& rec, const FixState& fix) {
    for (int n = 1; n <= 23; ++n) p.rec.field[n].assign(rec.field[n]);
    FixState& f = p.fix;
    f.lat_hemisphere.assign(fix.lat_hemisphere);
    f.lon_hemisphere.assign(fix.lon_hemisphere);
    f.lat_deg = fix.lat_deg, f.lat_min = fix.lat_min, f.lat_sec = fix.lat_sec;
    f.lon_deg = fix.lon_deg, f.lon_min = fix.lon_min, f.lon_sec = fix.lon_sec;
    f.current_lat_s = fix.current_lat_s, f.current_lon_s = fix.current_lon_s;
    f.current_lat_deg = fix.current_lat_deg;
    f.height_m = fix.height_m, f.speed_shown = fix.speed_shown, f.heading_deg = fix.heading_deg;
    f.sats_used = fix.sats_used, f.dop_index = fix.dop_index;
}

// Each of the turn's steps on records that the turns before it have prepared, loaded before
// the step (BM_StepOverhead is the loading alone). A window of consecutive records is used
// over and over, so that the loading stays in the cache.
constexpr size_t step_window = 128;
template <class Step>
void run_step(benchmark::State& state, bool sky_view, Step step) {
    auto prog = running_program(sky_view);
    Program& p = *prog;
    const auto& lines = sample_lines();
    // The decoded records, so the step sees what it would see inside the turn.
    std::vector<RecordState> records;
    std::vector<FixState> fixes;
    for (size_t k = 0; k < step_window; ++k) {
        record_turn(p, lines[1 + k]);
        records.push_back(p.rec);
        fixes.push_back(p.fix);
    }
    size_t i = 0;
    for (auto _ : state) {
        load_record(p, records[i], fixes[i]);
        step(p);
        if (++i == records.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StepOverhead(benchmark::State& state) {
    run_step(state, false, [](Program& p) { benchmark::DoNotOptimize(p.rec.field[2].data()); });
}
BENCHMARK(BM_StepOverhead);
void BM_ShowTimeLine(benchmark::State& state) { run_step(state, false, show_time_line); }
BENCHMARK(BM_ShowTimeLine);
void BM_ShowSatellites(benchmark::State& state) { run_step(state, false, show_satellites); }
BENCHMARK(BM_ShowSatellites);
void BM_ShowSatellitesSkyView(benchmark::State& state) { run_step(state, true, show_satellites); }
BENCHMARK(BM_ShowSatellitesSkyView);
void BM_ShowGridLocator(benchmark::State& state) { run_step(state, false, show_grid_locator); }
BENCHMARK(BM_ShowGridLocator);
void BM_Indicators(benchmark::State& state) {
    run_step(state, false, [](Program& p) {
        show_heading_needle(p);
        show_speed_bar(p);
        show_height_marker(p);
    });
}
BENCHMARK(BM_Indicators);

// The plot step of the turn: the marker taken away, the position converted, the view moved
// when the marker nears the edge, the track pixel and the marker drawn.
void BM_PlotRecord(benchmark::State& state) { run_step(state, false, plot_record); }
BENCHMARK(BM_PlotRecord);

}  // namespace
}  // namespace gv::bench
