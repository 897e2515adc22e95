// The recordings' timing, from mode 13h's refresh (platform/pc_types.h).
#pragma once

#include <stdint.h>

#include "platform/pc_types.h"

constexpr uint64_t vga_rate_numerator = vga_refresh_numerator;
constexpr uint64_t vga_rate_denominator = vga_refresh_denominator;

// GIF players show delays under 2 cs as 10 cs, so the GIF keeps the frame
// on screen at each tick of a 50 Hz grid (2 cs a frame), numbered from 1.
constexpr uint64_t gif_tick_centiseconds = 2;
constexpr uint64_t gif_ticks_per_second = 100 / gif_tick_centiseconds;

// The frame that is on screen at grid tick n (0 at the start of frame 1).
constexpr uint64_t frame_at_gif_tick(uint64_t tick)
{
    return tick * vga_rate_numerator / (gif_ticks_per_second * vga_rate_denominator) + 1;
}

// How many ticks a run of the given frames lasts, to the nearest tick, so
// the GIF is never more than half a tick (10 ms, less than a frame) longer
// or shorter than the run.
constexpr uint64_t gif_ticks_for_frames(uint64_t frames)
{
    const uint64_t numerator = frames * gif_ticks_per_second * vga_rate_denominator;
    return (2 * numerator + vga_rate_numerator) / (2 * vga_rate_numerator);
}
