// An independent model of the rotating zoomer for the tests: every pixel is
// worked out on its own from the frame's closed form, in plain 64-bit
// integers reduced modulo 65,536 at the end, with no running sums and no
// per-row updates.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

enum class RenderPath { normal, rotated };

// The rotated path serves the angles within 31 steps of a quarter turn (64)
// or of three quarters (192).
RenderPath model_path(uint8_t angle);

// The four steps, modulo 65,536: floor(zoom * t / 256) for the table entries
// at the path's table angle a and at a + 64.
struct ModelSteps {
    uint16_t step_u;
    uint16_t step_v;
    uint16_t row_step_u;
    uint16_t row_step_v;
};
ModelSteps model_steps(int16_t zoom, uint8_t angle);

// The source coordinate of pixel (x, y), in the axes of the path's source.
// Pixel (-1, 0) is the start of the top row, one step before its first pixel.
struct ModelCoord {
    uint16_t u;
    uint16_t v;
};
ModelCoord model_coord(int16_t zoom, uint8_t angle, uint16_t u, uint16_t v, int x, int y);

// A texel of a 256x256 source, by column and row.
using TexelSource = std::function<uint8_t(uint8_t column, uint8_t row)>;

struct ModelSources {
    TexelSource normal;   // what the normal path reads
    TexelSource rotated;  // what the rotated path reads
};

// The stored texture, and the same texture turned by a quarter turn: texel
// (u', v') of the turned copy is texel (-v' mod 256, u') of the texture.
ModelSources stored_sources();

// The 64,000 pixels of the frame, row by row.
std::vector<uint8_t> model_frame(int16_t zoom, uint8_t angle, uint16_t u, uint16_t v, const ModelSources& sources);
