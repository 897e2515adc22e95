// Speed of the renderer, the bulk of every frame's work: both paths, and the
// parameters of a run of frames as the frame loop sets them, with the kernel
// the processor gets and with each kernel it runs forced.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/stored_data.h"
#include "frame_counters.h"
#include "motion.h"
#include "platform/virtual_pc/row_kernels.h"
#include "render/rotated_texture.h"
#include "render/rotozoom.h"

namespace {

void draw_one(benchmark::State& state, int16_t zoom, Angle angle)
{
    use_row_kernel(best_row_kernel());
    build_rotated_texture();
    std::vector<uint8_t> frame(frame_buffer_bytes);
    for (auto _ : state) {
        render_rotozoom(zoom, angle, 0x1234, 0x1234, FarBytes(frame.data()));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    count_frames(state);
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
void frame_loop_motion(benchmark::State& state, RowKernel kernel)
{
    if (!use_row_kernel(kernel)) {
        state.SkipWithError("the processor lacks this kernel");
        return;
    }
    build_rotated_texture();
    std::vector<uint8_t> frame(frame_buffer_bytes);
    uint32_t n = 0;
    for (auto _ : state) {
        draw_motion_frame(++n, frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    count_frames(state);
    use_row_kernel(best_row_kernel());
}

void BM_FrameLoopMotion(benchmark::State& state)
{
    frame_loop_motion(state, best_row_kernel());
    state.SetLabel(row_kernel_name(best_row_kernel()));
}

}  // namespace

BENCHMARK(BM_NormalPath);
BENCHMARK(BM_RotatedPath);
BENCHMARK(BM_FrameLoopMotion);

namespace {

// The same, with each kernel the processor runs.
const bool kernels_registered = [] {
    for (const RowKernel kernel : all_row_kernels) {
        if (row_kernel_runs_here(kernel)) {
            benchmark::RegisterBenchmark((std::string("BM_FrameLoopMotion/") + row_kernel_name(kernel)).c_str(),
                                         frame_loop_motion, kernel);
        }
    }
    return true;
}();

}  // namespace
