// What every frame benchmark reports: pixels and frames a second. The
// summary after the table reads frames/s.
#pragma once

#include <benchmark/benchmark.h>

#include "data/types.h"

inline void count_frames(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame_buffer_bytes));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
