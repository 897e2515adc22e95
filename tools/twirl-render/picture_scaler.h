// The recorder's picture scaler: nearest-neighbour scaling of mode 13h frames,
// whole bytes a pixel, as a VGA monitor shows them (4:3, so each pixel 5/6 as
// wide as it is tall) or with square pixels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/pc_types.h"

struct PictureScale {
    uint32_t across = 1;                  // picture pixels a frame pixel in its row
    uint32_t rows = vga_graphics_height;  // the picture's height: the 200 frame rows spread over it

    uint32_t width() const;
    uint32_t height() const { return rows; }
    uint64_t pixels() const { return uint64_t{width()} * height(); }
    // The first picture row that shows frame row y; frame row y is shown on
    // rows first_row(y) to first_row(y + 1) - 1, so when rows is not a
    // multiple of 200 the frame rows are repeated unevenly (480 rows: 3, 2,
    // 3, 2, 2, ...), as a 4:3 monitor spreads 200 lines over its height.
    uint32_t first_row(uint32_t y) const;
};

// The picture sizes twirl-render makes. The default is 4:3 at 640x480 (each
// pixel 2 across, 2 or 3 down); scale k > 0 makes the exact 4:3 picture with
// every pixel 5k across and 6k down (1600k x 1200k); square pixels are k by
// k (320k x 200k).
PictureScale picture_scale(bool square_pixels, uint32_t k);

// The 320x200 picture with bytes_per_pixel bytes a pixel, scaled.
std::vector<uint8_t> scale_frame(const uint8_t* frame, size_t bytes_per_pixel, PictureScale scale);

// One row of the scaled picture, widened but not repeated: what each of the
// rows that show source row y holds.
void scale_row(const uint8_t* frame, size_t bytes_per_pixel, uint32_t y, PictureScale scale, uint8_t* out);
