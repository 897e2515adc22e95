/*
 * Enlarges a frame by repeating pixels in whole numbers: picture_scale picks the factors,
 * scale_row widens one source row, and scale_frame stacks copies of that row until the picture is
 * full.
 */
#include "frame_scaler.h"

#include <cstring>

#include "data/types.h"

uint32_t PictureScale::width() const
{
    return screen_width * across;
}

uint32_t PictureScale::height() const
{
    return screen_height * down;
}

PictureScale picture_scale(bool square_pixels, uint32_t k)
{
    if (square_pixels) {
        return {k, k};
    }
    // With k = 2 this gives 10 across and 12 down, so 320x200 becomes 3200x2400.
    return {5 * k, 6 * k};
}

void scale_row(const uint8_t* frame, size_t bytes_per_pixel, uint32_t y, PictureScale scale, uint8_t* out)
{
    const uint8_t* in = frame + static_cast<size_t>(y) * screen_width * bytes_per_pixel;
    for (uint32_t x = 0; x < screen_width; ++x, in += bytes_per_pixel) {
        for (uint32_t i = 0; i < scale.across; ++i, out += bytes_per_pixel) {
            std::memcpy(out, in, bytes_per_pixel);
        }
    }
}

std::vector<uint8_t> scale_frame(const uint8_t* frame, size_t bytes_per_pixel, PictureScale scale)
{
    const size_t row_bytes = static_cast<size_t>(scale.width()) * bytes_per_pixel;
    std::vector<uint8_t> out(row_bytes * scale.height());
    uint8_t* row = out.data();
    for (uint32_t y = 0; y < screen_height; ++y) {
        scale_row(frame, bytes_per_pixel, y, scale, row);
        // Starts at 1 because scale_row already wrote the first copy; a down of 6 adds five more.
        for (uint32_t i = 1; i < scale.down; ++i) {
            std::memcpy(row + i * row_bytes, row, row_bytes);
        }
        row += scale.down * row_bytes;
    }
    return out;
}
