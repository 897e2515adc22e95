// The frame loop's figures, stated once: the fade's step and length and the
// motion's cycle. demo.cpp runs by them; whatever counts frames from outside
// the system (the recorder's progress, the tests) derives its counts from them.
#pragma once

#include <stdint.h>

constexpr uint8_t full_brightness = 128;
constexpr uint8_t fade_step = 2;
static_assert(full_brightness % fade_step == 0, "the fade lands exactly on full brightness and on black");

// The frames of a whole fade-in, and of the fade-out that follows it.
constexpr uint8_t fade_frames = full_brightness / fade_step;

// The last frame of a run whose first key is counted in frame n (n >= 1;
// a key typed ahead is counted in frame 1): the fade-out takes as many
// frames as the fade-in had reached.
constexpr uint64_t last_frame_after_key(uint64_t n)
{
    return n + (n < fade_frames ? n : uint64_t{fade_frames});
}

// The motion: frame F draws with the frame index F mod 256 (zoom and angle)
// and the scroll F * scroll_step on both axes.
constexpr uint16_t scroll_step = 384;  // 1.5 texels a frame
constexpr int16_t zoom_centre = 280;

// The motion repeats after this many frames: a multiple of the byte-wide
// frame index whose scroll comes round to 0, and no shorter one does.
constexpr uint16_t motion_cycle_frames = 512;
static_assert(motion_cycle_frames % 256 == 0 && uint32_t{scroll_step} * motion_cycle_frames % 65536 == 0 &&
                  (motion_cycle_frames == 256 || uint32_t{scroll_step} * (motion_cycle_frames - 256) % 65536 != 0),
              "the motion's cycle is the shortest one");
