// The program's icon: the stored texture through the stored palette at full
// brightness, 256x256, as the package's icon file shows it. main() hands it
// to the window.
#pragma once

#include <stdint.h>

#include <vector>

inline constexpr int texture_icon_side = 256;

// Row by row, each pixel 0xAARRGGBB, opaque.
std::vector<uint32_t> texture_icon();
