// The 256x256 texture: the emblem and the signature, rendered as polished
// metal and mapped onto the palette, on a white background.
#pragma once

#include <cstdint>
#include <vector>

#include "palette.h"

namespace assetgen {

constexpr int texture_size = 256;

std::vector<uint8_t> build_texture(const PaletteBytes& palette);

}  // namespace assetgen
