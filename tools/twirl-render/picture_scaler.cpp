/*
 * Maps the 320x200 frame onto a larger picture with integer arithmetic alone. picture_scale
 * chooses the size, scale_row widens one frame row, and scale_frame puts it at first_row(y) and
 * copies it down to where the next row begins.
 */
#include "picture_scaler.h"

#include <cstring>

#include "platform/pc_types.h"

uint32_t PictureScale::width() const
{
    return vga_graphics_width * across;
}

uint32_t PictureScale::first_row(uint32_t y) const
{
    // Rounds y * rows / 200 up. At 480 rows, y = 1 gives 679 / 200 = 3 and y = 2 gives 1159 / 200
    // = 5, so row 0 fills three rows and row 1 two. y = 200 gives exactly rows, which ends the
    // last row's span.
    return static_cast<uint32_t>((static_cast<uint64_t>(y) * rows + vga_graphics_height - 1) / vga_graphics_height);
}

PictureScale picture_scale(bool square_pixels, uint32_t k)
{
    if (square_pixels) {
        const uint32_t each = k == 0 ? 1 : k;
        return {each, vga_graphics_height * each};
    }
    if (k == 0) {
        return {2, 480};
    }
    return {5 * k, 6 * k * vga_graphics_height};
}

void scale_row(const uint8_t* frame, size_t bytes_per_pixel, uint32_t y, PictureScale scale, uint8_t* out)
{
    const uint8_t* in = frame + static_cast<size_t>(y) * vga_graphics_width * bytes_per_pixel;
    for (uint32_t x = 0; x < vga_graphics_width; ++x, in += bytes_per_pixel) {
        for (uint32_t i = 0; i < scale.across; ++i, out += bytes_per_pixel) {
            std::memcpy(out, in, bytes_per_pixel);
        }
    }
}

std::vector<uint8_t> scale_frame(const uint8_t* frame, size_t bytes_per_pixel, PictureScale scale)
{
    const size_t row_bytes = static_cast<size_t>(scale.width()) * bytes_per_pixel;
    std::vector<uint8_t> out(row_bytes * scale.height());
    for (uint32_t y = 0; y < vga_graphics_height; ++y) {
        uint8_t* row = out.data() + scale.first_row(y) * row_bytes;
        scale_row(frame, bytes_per_pixel, y, scale, row);
        for (uint32_t r = scale.first_row(y) + 1; r < scale.first_row(y + 1); ++r) {
            std::memcpy(out.data() + r * row_bytes, row, row_bytes);
        }
    }
    return out;
}
