// What the terminal host writes for a frame as an image, over one cycle of
// the motion: the bytes of a frame (mean and worst) and the time the
// encoder takes for one, for kitty graphics at each zlib setting worth
// weighing and for sixel at the sizes a terminal's cells give.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "motion_frames.h"
#include "hosts/terminal/kitty_graphics.h"
#include "hosts/terminal/sixel_image.h"

namespace {

// Bytes of each frame of the cycle, then the time of a frame in steady state
// (out keeps its room, as the host's buffer does).
template <typename Encode>
void measure(benchmark::State& state, Encode encode)
{
    const auto& frames = motion_cycle();
    if (frames.size() != 512) {
        state.SkipWithError("the run did not show the whole motion");
        return;
    }
    std::string out;
    double total = 0;
    size_t worst = 0;
    for (const ShownFrame& frame : frames) {
        out.clear();
        encode(out, frame);
        total += static_cast<double>(out.size());
        worst = std::max(worst, out.size());
    }
    size_t next = 0;
    for (auto _ : state) {
        out.clear();
        encode(out, frames[next]);
        benchmark::DoNotOptimize(out.data());
        next = (next + 1) % frames.size();
    }
    state.counters["bytes/frame"] = total / static_cast<double>(frames.size());
    state.counters["worst_bytes"] = static_cast<double>(worst);
}

void BM_KittyFrame(benchmark::State& state, KittyCompression compression)
{
    KittyFrameEncoder encoder(1, compression);
    measure(state, [&](std::string& out, const ShownFrame& frame) {
        encoder.append_frame(out, frame.pixels.data(), frame.dac.data(), KittyPlacement{133, 50});
    });
}

void BM_SixelFrame(benchmark::State& state, unsigned width, unsigned height)
{
    SixelEncoder encoder;
    measure(state, [&](std::string& out, const ShownFrame& frame) {
        encoder.append_frame(out, frame.pixels.data(), frame.dac.data(), width, height);
    });
}

}  // namespace

BENCHMARK_CAPTURE(BM_KittyFrame, chosen, default_kitty_compression)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, level1, KittyCompression{KittyFormat::rgb, 1, KittyStrategy::standard})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, level2, KittyCompression{KittyFormat::rgb, 2, KittyStrategy::standard})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, level3, KittyCompression{KittyFormat::rgb, 3, KittyStrategy::standard})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, level4, KittyCompression{KittyFormat::rgb, 4, KittyStrategy::standard})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, level6, KittyCompression{KittyFormat::rgb, 6, KittyStrategy::standard})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, level9, KittyCompression{KittyFormat::rgb, 9, KittyStrategy::standard})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, level1_filtered, KittyCompression{KittyFormat::rgb, 1, KittyStrategy::filtered})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, level6_filtered, KittyCompression{KittyFormat::rgb, 6, KittyStrategy::filtered})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, rle, KittyCompression{KittyFormat::rgb, 1, KittyStrategy::rle})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, huffman_only, KittyCompression{KittyFormat::rgb, 1, KittyStrategy::huffman_only})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, png_level1, KittyCompression{KittyFormat::png_palette, 1, KittyStrategy::standard})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, png_level2, KittyCompression{KittyFormat::png_palette, 2, KittyStrategy::standard})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, png_level4, KittyCompression{KittyFormat::png_palette, 4, KittyStrategy::standard})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, png_level6, KittyCompression{KittyFormat::png_palette, 6, KittyStrategy::standard})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KittyFrame, png_level1_rle, KittyCompression{KittyFormat::png_palette, 1, KittyStrategy::rle})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SixelFrame, 320x200, 320, 200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SixelFrame, 640x480, 640, 480)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SixelFrame, 1280x960, 1280, 960)->Unit(benchmark::kMicrosecond);
