// The frames every benchmark here draws: the frame loop's whole motion.
#pragma once

#include <stdint.h>

#include <vector>

#include "data/types.h"

// The motion repeats after 512 frames: every zoom, angle and scroll.
constexpr uint32_t motion_length = 512;

struct MotionFrame {
    int16_t zoom;
    Angle angle;
    TexCoord scroll;  // both u and v
};

// Frame n of the motion as the frame loop sets it (n counts from 1 and
// wraps with the motion).
MotionFrame motion_frame(uint32_t n);

// Where every pixel of a frame reads: the texel offset in the block the
// frame's path draws from, in the order of the screen's bytes.
struct FrameTexels {
    const uint8_t* source;
    std::vector<uint16_t> texels;
};

// The texels of frame n, from the renderer's own row arithmetic; checked
// against the frame the renderer draws (empty texels when they disagree).
// Needs the rotated texture built.
FrameTexels frame_texels(uint32_t n);

// A frame drawn by the renderer; the argument for peers drawn on the same
// frames.
void draw_motion_frame(uint32_t n, uint8_t* frame);
