/*
 * Both pictures are made the same way: a square buffer of palette indices is filled, turned into
 * RGB through the palette and handed to the PNG writer, whose result and error text go back to the
 * caller unchanged.
 */
#include "previews.h"

#include "png_writer.h"
#include "texture.h"

namespace assetgen {

bool write_texture_preview(const std::string& path, const std::vector<uint8_t>& texture, const PaletteBytes& palette,
                           std::string& error)
{
    constexpr uint32_t zoom = 2;
    constexpr uint32_t side = texture_size * zoom;
    std::vector<uint8_t> indices(side * side);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            // Integer division repeats the texels: output columns 6 and 7 both read texel 3.
            indices[y * side + x] = texture[(y / zoom) * texture_size + x / zoom];
        }
    }
    return write_png(path, side, side, indices_to_rgb(indices.data(), indices.size(), palette.data()), error);
}

bool write_palette_preview(const std::string& path, const PaletteBytes& palette, std::string& error)
{
    constexpr uint32_t swatch = 24;
    constexpr uint32_t side = 16 * swatch;
    std::vector<uint8_t> indices(side * side);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            // The bottom right swatch gives 15 * 16 + 15 = 255, so the index fits a byte.
            indices[y * side + x] = static_cast<uint8_t>((y / swatch) * 16 + x / swatch);
        }
    }
    return write_png(path, side, side, indices_to_rgb(indices.data(), indices.size(), palette.data()), error);
}

}  // namespace assetgen
