// How a VGA monitor shows a DAC colour: each 6-bit component as an 8-bit
// value, the full range 0..63 spread over 0..255. Every host and
// tool that shows the picture uses this one rule, so they show the same
// colours.
#pragma once

#include <stdint.h>

constexpr uint8_t dac_to_8bit(uint8_t component)
{
    return static_cast<uint8_t>(((component & 0x3Fu) * 255u + 31u) / 63u);
}

// The 16 colours of the text modes, in attribute order, as the DAC holds
// them after a mode set.
inline constexpr uint8_t text_mode_dac[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// The 256 colours of a 768-byte DAC (or palette) as 0xRRGGBB.
inline void dac_rgb_table(const uint8_t* dac, uint32_t rgb[256])
{
    for (unsigned i = 0; i < 256; ++i) {
        rgb[i] = (uint32_t{dac_to_8bit(dac[3 * i])} << 16) | (uint32_t{dac_to_8bit(dac[3 * i + 1])} << 8) |
                 dac_to_8bit(dac[3 * i + 2]);
    }
}

// The nearest colour of the xterm 256-colour set's 6x6x6 cube (16..231) or
// grey ramp (232..255), for a terminal without 24-bit colour.
constexpr uint8_t nearest_256(uint8_t red, uint8_t green, uint8_t blue)
{
    constexpr uint8_t cube_levels[6] = {0, 95, 135, 175, 215, 255};
    auto nearest_level = [&](int value) {
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            const int d = value - cube_levels[i];
            const int b = value - cube_levels[best];
            if (d * d < b * b) {
                best = i;
            }
        }
        return best;
    };
    auto distance = [](int r1, int g1, int b1, int r2, int g2, int b2) {
        return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
    };
    const int r = nearest_level(red);
    const int g = nearest_level(green);
    const int b = nearest_level(blue);
    const int cube = distance(red, green, blue, cube_levels[r], cube_levels[g], cube_levels[b]);
    // Grey ramp 232..255: 8, 18, ..., 238.
    const int mean = (red + green + blue) / 3;
    int step = mean < 8 ? 0 : (mean - 8 + 5) / 10;
    if (step > 23) {
        step = 23;
    }
    const int level = 8 + 10 * step;
    const int grey = distance(red, green, blue, level, level, level);
    if (grey < cube) {
        return static_cast<uint8_t>(232 + step);
    }
    return static_cast<uint8_t>(16 + 36 * r + 6 * g + b);
}
