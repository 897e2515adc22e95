// What the terminal host writes for the frames of a run: the bytes of a
// frame (mean and worst over one cycle of the motion, each frame drawn over
// the one before it) and the time the differ takes for a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include "motion_frames.h"
#include "hosts/terminal/picture/blocks/frame_differ.h"
#include "hosts/terminal/picture/blocks/frame_sampler.h"
#include "hosts/terminal/picture/blocks/block_fit.h"

namespace {

std::vector<std::vector<CellColours>> cycle_cells(const PicturePlacement& fit, ColourMode depth)
{
    std::vector<std::vector<CellColours>> cells;
    for (const ShownFrame& frame : motion_cycle()) {
        uint32_t colours[256];
        dac_colours(frame.dac.data(), depth, colours);
        cells.emplace_back();
        sample_cells(frame.pixels.data(), colours, fit, cells.back());
    }
    return cells;
}

void BM_TerminalFrame(benchmark::State& state, int columns, int rows, ColourMode depth, DrawOrder order)
{
    if (motion_cycle().size() != 512) {
        state.SkipWithError("the run did not show the whole motion");
        return;
    }
    const PicturePlacement fit = fit_half_blocks(columns, rows);
    const auto cells = cycle_cells(fit, depth);
    FrameDiffer differ(depth, order, order == DrawOrder::by_colour);
    differ.clear_screen();
    // One cycle to reach the steady state (the frames repeat), one measured.
    for (const auto& frame : cells) {
        differ.paint(frame, fit);
    }
    double total = 0;
    size_t worst = 0;
    for (const auto& frame : cells) {
        const size_t bytes = differ.paint(frame, fit).size();
        total += static_cast<double>(bytes);
        worst = std::max(worst, bytes);
    }
    size_t next = 0;
    for (auto _ : state) {
        std::string bytes = differ.paint(cells[next], fit);
        benchmark::DoNotOptimize(bytes.data());
        next = (next + 1) % cells.size();
    }
    state.counters["bytes/frame"] = total / static_cast<double>(cells.size());
    state.counters["worst_bytes"] = static_cast<double>(worst);
}

}  // namespace

// Grouped by colour, for a terminal with synchronized output; in reading
// order, for one without (a frame caught half drawn tears). In 24-bit
// colour, the nearest of the 256, and the DAC's own indices with the
// terminal's palette set to it.
const bool registered = [] {
    const std::pair<const char*, ColourMode> depths[] = {{"truecolor", ColourMode::truecolor},
                                                          {"palette256", ColourMode::palette256},
                                                          {"dac_palette", ColourMode::dac_palette}};
    const std::pair<const char*, DrawOrder> orders[] = {{"by_colour", DrawOrder::by_colour},
                                                        {"reading", DrawOrder::reading}};
    for (const auto& [order_name, order] : orders) {
        for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{200, 60}}) {
            for (const auto& [depth_name, depth] : depths) {
                const std::string name = "BM_TerminalFrame/" + std::to_string(columns) + "x" + std::to_string(rows) +
                                         "/" + depth_name + "/" + order_name;
                benchmark::RegisterBenchmark(name.c_str(), BM_TerminalFrame, columns, rows, depth, order);
            }
        }
    }
    return true;
}();
