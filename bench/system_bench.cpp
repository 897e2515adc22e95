// The whole system on the headless host: the virtual PC, the palette
// uploads and the keyboard, unpaced and without a trace, beside the
// renderer alone; and a soak run whose memory must not grow with its length.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "demo/demo.h"
#include "hosts/headless/headless_host.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

// A run that never sees a key, halted after the given number of frames.
uint64_t run_frames(VirtualPc& pc, uint64_t frames)
{
    RunScript script;
    script.max_frames = frames;
    HeadlessHost host(script);
    return host.run(pc, demo_main).frames;
}

long peak_resident_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Frames per second of the whole system; compare with BM_FrameLoopMotion's.
void BM_WholeSystemHeadless(benchmark::State& state)
{
    auto pc = std::make_unique<VirtualPc>();
    const auto frames = static_cast<uint64_t>(state.range(0));
    uint64_t drawn = 0;
    for (auto _ : state) {
        drawn += run_frames(*pc, frames);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
    state.counters["us/frame"] = benchmark::Counter(static_cast<double>(drawn),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                    benchmark::Counter::OneK::kIs1000);
}

// One run of 10^4 frames, then one of 10^6, in the same process: the peak
// resident size after each, which must be the same within a few KiB.
void BM_SoakHeadless(benchmark::State& state)
{
    auto pc = std::make_unique<VirtualPc>();
    long after_short = 0;
    long after_long = 0;
    uint64_t drawn = 0;
    for (auto _ : state) {
        drawn += run_frames(*pc, 10'000);
        after_short = peak_resident_kib();
        drawn += run_frames(*pc, 1'000'000);
        after_long = peak_resident_kib();
    }
    state.counters["peak_KiB_1e4"] = static_cast<double>(after_short);
    state.counters["peak_KiB_1e6"] = static_cast<double>(after_long);
    state.counters["growth_KiB"] = static_cast<double>(after_long - after_short);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_WholeSystemHeadless)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoakHeadless)->Iterations(1)->Unit(benchmark::kSecond);
