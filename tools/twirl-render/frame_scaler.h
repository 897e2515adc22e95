// Whole-number nearest-neighbour scaling of mode 13h frames, as a VGA
// monitor shows them (4:3, so each pixel 5/6 as wide as it is tall) or with
// square pixels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct PictureScale {
    uint32_t across = 1;
    uint32_t down = 1;

    uint32_t width() const;
    uint32_t height() const;
};

// The 4:3 picture is the smallest whole-number pair that makes 320x200 4:3,
// 5 across and 6 down (1600x1200), times k; square pixels are k by k.
PictureScale picture_scale(bool square_pixels, uint32_t k);

// The 320x200 picture with bytes_per_pixel bytes a pixel, each pixel
// repeated scale.across times in its row and each row scale.down times.
std::vector<uint8_t> scale_frame(const uint8_t* frame, size_t bytes_per_pixel, PictureScale scale);

// One row of the scaled picture, widened but not repeated: what each of the
// scale.down output rows of source row y holds.
void scale_row(const uint8_t* frame, size_t bytes_per_pixel, uint32_t y, PictureScale scale, uint8_t* out);
