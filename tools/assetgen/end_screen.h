// The 80x25 colour text screen shown after the animation: a shaded block
// logo between two grey bands, blue drips, and two credit lines.
#pragma once

#include <array>
#include <cstdint>

namespace assetgen {

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
using ScreenBytes = std::array<uint8_t, screen_columns * screen_rows * 2>;

ScreenBytes build_end_screen();

}  // namespace assetgen
