// The floor under any renderer of these frames: per pixel one load from the
// 64 KiB source at an address worked out beforehand and one store, and
// nothing else; the addresses are those of the motion's own 512 frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "frame_counters.h"
#include "motion.h"
#include "render/rotated_texture.h"

namespace {

// `repeats` draws of each frame before the next: with more than one, the
// frame's 128 KB of addresses come from the cache rather than memory.
void floor_of_motion(benchmark::State& state, uint32_t repeats)
{
    build_rotated_texture();
    std::vector<FrameTexels> frames;
    for (uint32_t n = 1; n <= motion_length; ++n) {
        frames.push_back(frame_texels(n));
        if (frames.back().texels.empty()) {
            state.SkipWithError("the texel addresses do not give the renderer's frame");
            return;
        }
    }
    std::vector<uint8_t> frame(frame_buffer_bytes);
    uint32_t draws = 0;
    for (auto _ : state) {
        const FrameTexels& f = frames[(draws++ / repeats) % motion_length];
        const uint8_t* const source = f.source;
        const uint16_t* const texels = f.texels.data();
        uint8_t* const out = frame.data();
#pragma GCC unroll 8
        for (size_t i = 0; i < frame_buffer_bytes; ++i) {
            out[i] = source[texels[i]];
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    count_frames(state);
}

void BM_Floor(benchmark::State& state)
{
    floor_of_motion(state, 1);
}

void BM_FloorHotAddresses(benchmark::State& state)
{
    floor_of_motion(state, 16);
}

}  // namespace

BENCHMARK(BM_Floor);
BENCHMARK(BM_FloorHotAddresses);
