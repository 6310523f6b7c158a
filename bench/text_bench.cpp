// Text on the screen: plain text, formatted fields, and the formatter alone. The values come
// from the sample's records in turn, so the texts change as they do in a replay.
#include "machine/format.h"
#include "machine/numbers.h"
#include "fixture.h"

namespace gv::bench {
namespace {

// The decoded fixes of the sample, for values that change like the real ones.
const std::vector<FixState>& sample_fixes() {
    static const std::vector<FixState> fixes = [] {
        auto prog = running_program(false);
        std::vector<FixState> out;
        for (const std::string& line : sample_lines()) {
            record_turn(*prog, line);
            out.push_back(prog->fix);
        }
        return out;
    }();
    return fixes;
}

// A 35-character status text: the position row as the turn writes it.
void BM_WriteText(benchmark::State& state) {
    Screen s;
    const auto& lines = sample_lines();
    std::vector<std::string> texts;
    for (const std::string& line : lines) texts.push_back("Position=" + line.substr(19, 26));
    size_t i = 0;
    for (auto _ : state) {
        place_cursor(s, 3, 1);
        write_text(s, texts[i]);
        if (++i == texts.size()) i = 0;
    }
    benchmark::DoNotOptimize(s.px.data());
    state.SetItemsProcessed(state.iterations() * 35);  // characters
}
BENCHMARK(BM_WriteText);

// The same text every time: what rewriting an unchanged status row costs.
void BM_WriteTextUnchanged(benchmark::State& state) {
    Screen s;
    const std::string text = "Position=N51:22:36.2  E  0:43:52.8";
    for (auto _ : state) {
        place_cursor(s, 3, 1);
        write_text(s, text);
    }
    benchmark::DoNotOptimize(s.px.data());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WriteTextUnchanged);

// The position line: two first-character fields and six numeric ones.
void BM_WriteFormattedPosition(benchmark::State& state) {
    Screen s;
    const auto& fixes = sample_fixes();
    size_t i = 0;
    for (auto _ : state) {
        const FixState& f = fixes[i];
        place_cursor(s, 3, 1);
        write_formatted(s, "Position=!##:##:##.#  !###:##:##.#",
                        {f.lat_hemisphere, f.lat_deg, f.lat_min, f.lat_sec, f.lon_hemisphere, f.lon_deg,
                         f.lon_min, f.lon_sec});
        if (++i == fixes.size()) i = 0;
    }
    benchmark::DoNotOptimize(s.px.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFormattedPosition);

// The position line's text alone, without the screen: the formatter's part of the above.
void BM_FormatFieldsPosition(benchmark::State& state) {
    const auto& fixes = sample_fixes();
    size_t i = 0;
    for (auto _ : state) {
        const FixState& f = fixes[i];
        benchmark::DoNotOptimize(format_fields("Position=!##:##:##.#  !###:##:##.#",
                                               {f.lat_hemisphere, f.lat_deg, f.lat_min, f.lat_sec,
                                                f.lon_hemisphere, f.lon_deg, f.lon_min, f.lon_sec}));
        if (++i == fixes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatFieldsPosition);

// A text field: the height as received.
void BM_WriteFormattedText(benchmark::State& state) {
    Screen s;
    const auto& lines = sample_lines();
    std::vector<std::string> heights;
    for (const std::string& line : lines) heights.push_back(line.substr(36, 5));
    size_t i = 0;
    for (auto _ : state) {
        place_cursor(s, 5, 60);
        write_formatted(s, "\\   \\", {heights[i]});
        if (++i == heights.size()) i = 0;
    }
    benchmark::DoNotOptimize(s.px.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFormattedText);

// The formatter alone, on the numeric fields of the satellite table and the scale.
void BM_FormatFieldsNumbers(benchmark::State& state) {
    const auto& fixes = sample_fixes();
    size_t i = 0;
    for (auto _ : state) {
        const FixState& f = fixes[i];
        benchmark::DoNotOptimize(format_fields("SV###", {f.sats_used}));
        benchmark::DoNotOptimize(format_fields("EV####", {f.heading_deg - 180}));
        benchmark::DoNotOptimize(format_fields("###.##km/gr", {f.lat_sec}));
        if (++i == fixes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_FormatFieldsNumbers);

// Decimal texts of the record fields into numbers.
void BM_ToNumber(benchmark::State& state) {
    const auto& lines = sample_lines();
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        texts.push_back(line.substr(36, 5));  // height, leading blanks
        texts.push_back(line.substr(41, 3));  // speed
        texts.push_back(line.substr(22, 2));  // minutes
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(to_number(texts[i]));
        if (++i == texts.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToNumber);

}  // namespace
}  // namespace gv::bench
