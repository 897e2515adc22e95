// Speed of the renderer, the bulk of every frame's work: both paths, and the
// parameters of a run of frames as the frame loop sets them.
#include <benchmark/benchmark.h>

#include <vector>

#include "data/stored_data.h"
#include "render/rotated_texture.h"
#include "render/rotozoom.h"

namespace {

void draw_one(benchmark::State& state, int16_t zoom, Angle angle)
{
    build_rotated_texture();
    std::vector<uint8_t> frame(frame_buffer_bytes);
    for (auto _ : state) {
        render_rotozoom(zoom, angle, 0x1234, 0x1234, FarBytes(frame.data()));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame_buffer_bytes));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_NormalPath(benchmark::State& state)
{
    draw_one(state, 280, 1);
}

void BM_RotatedPath(benchmark::State& state)
{
    draw_one(state, 280, 65);
}

// 512 frames repeat the whole motion: every zoom, angle and scroll.
void BM_FrameLoopMotion(benchmark::State& state)
{
    build_rotated_texture();
    std::vector<uint8_t> frame(frame_buffer_bytes);
    uint8_t frame_index = 0;
    TexCoord scroll = 0;
    for (auto _ : state) {
        scroll = static_cast<TexCoord>(scroll + 384u);
        frame_index = static_cast<uint8_t>(frame_index + 1u);
        const auto zoom = static_cast<int16_t>(cosine_table[frame_index] + 280);
        const auto angle = static_cast<Angle>(2u * frame_index + 1u);
        render_rotozoom(zoom, angle, scroll, scroll, FarBytes(frame.data()));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame_buffer_bytes));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_NormalPath);
BENCHMARK(BM_RotatedPath);
BENCHMARK(BM_FrameLoopMotion);

BENCHMARK_MAIN();
