// PNG previews of the texture and the palette, for the documentation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palette.h"

namespace assetgen {

// The texture through the palette, each texel as a 2x2 square.
bool write_texture_preview(const std::string& path, const std::vector<uint8_t>& texture, const PaletteBytes& palette,
                           std::string& error);

// The 256 colours as a 16x16 grid of swatches, entry 0 top left, by rows.
bool write_palette_preview(const std::string& path, const PaletteBytes& palette, std::string& error);

}  // namespace assetgen
