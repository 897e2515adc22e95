// The master palette: 256 lightly tinted greys on the DAC's 32-step scale.
#pragma once

#include <array>
#include <cstdint>

namespace assetgen {

constexpr std::size_t palette_entries = 256;
using PaletteBytes = std::array<uint8_t, palette_entries * 3>;

// Step k (0..31) of the 32-step scale as a 6-bit DAC value: 0, 2, ... 30,
// then 33, 35, ... 63, so that the top step is full brightness.
constexpr uint8_t scale_value(int step)
{
    return static_cast<uint8_t>(step <= 15 ? 2 * step : 2 * step + 1);
}

PaletteBytes build_palette();

}  // namespace assetgen
