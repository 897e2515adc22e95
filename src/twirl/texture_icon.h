// The program's icon: the stored texture through the stored palette at full
// brightness, its background transparent, at any size up to 256x256. The
// package's icon files and the window's icon are both made from it.
#pragma once

#include <stdint.h>

#include <vector>

inline constexpr uint32_t texture_icon_side = 256;

// size x size (1 to 256), row by row, 8-bit straight RGBA: each pixel the
// area-weighted mean, in premultiplied colour, of the texels it covers.
std::vector<uint8_t> texture_icon_rgba(uint32_t size);

// The same as 0xAARRGGBB pixels, for the window.
std::vector<uint32_t> texture_icon_argb(uint32_t size);
