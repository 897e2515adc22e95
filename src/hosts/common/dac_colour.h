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
