// What the terminal host writes for a frame as an image, over one cycle of
// the motion: the bytes of a frame (mean and worst) and the time the
// encoder takes for one, for kitty graphics at each zlib setting worth
// weighing and for sixel at the sizes a terminal's cells give.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "motion_frames.h"
#include "hosts/terminal/picture/kitty_graphics.h"
#include "hosts/terminal/picture/sixel_image.h"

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
        encoder.append_frame(out, frame.pixels.data(), frame.dac.data(), PicturePlacement{133, 50});
    });
}

void BM_SixelFrame(benchmark::State& state, unsigned width, unsigned height)
{
    SixelEncoder encoder;
    measure(state, [&](std::string& out, const ShownFrame& frame) {
        encoder.append_frame(out, frame.pixels.data(), frame.dac.data(), width, height);
    });
}

struct KittyCase {
    const char* name;
    KittyCompression compression;
};

// zlib's levels where they change bytes or time, its strategies, and the
// two formats.
const KittyCase kitty_cases[] = {
    {"chosen", default_kitty_compression},
    {"rgb_level1", {KittyFormat::rgb, 1, KittyStrategy::standard}},
    {"rgb_level2", {KittyFormat::rgb, 2, KittyStrategy::standard}},
    {"rgb_level4", {KittyFormat::rgb, 4, KittyStrategy::standard}},
    {"rgb_level6", {KittyFormat::rgb, 6, KittyStrategy::standard}},
    {"rgb_level9", {KittyFormat::rgb, 9, KittyStrategy::standard}},
    {"rgb_level6_filtered", {KittyFormat::rgb, 6, KittyStrategy::filtered}},
    {"rgb_rle", {KittyFormat::rgb, 1, KittyStrategy::rle}},
    {"rgb_huffman_only", {KittyFormat::rgb, 1, KittyStrategy::huffman_only}},
    {"png_level1", {KittyFormat::png_palette, 1, KittyStrategy::standard}},
    {"png_level2", {KittyFormat::png_palette, 2, KittyStrategy::standard}},
    {"png_level4", {KittyFormat::png_palette, 4, KittyStrategy::standard}},
    {"png_level6", {KittyFormat::png_palette, 6, KittyStrategy::standard}},
    {"png_level6_filtered", {KittyFormat::png_palette, 6, KittyStrategy::filtered}},
    {"png_rle", {KittyFormat::png_palette, 1, KittyStrategy::rle}},
};

// The sizes of the picture at 4:3 in the cells of common terminals.
const unsigned sixel_sizes[][2] = {{320, 200}, {640, 480}, {960, 720}, {1280, 960}};

const bool registered = [] {
    for (const KittyCase& c : kitty_cases) {
        benchmark::RegisterBenchmark((std::string("BM_KittyFrame/") + c.name).c_str(), BM_KittyFrame, c.compression)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const auto& size : sixel_sizes) {
        benchmark::RegisterBenchmark(
            ("BM_SixelFrame/" + std::to_string(size[0]) + "x" + std::to_string(size[1])).c_str(), BM_SixelFrame,
            size[0], size[1])
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
