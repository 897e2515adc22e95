#include "hosts/terminal/picture/blocks/frame_sampler.h"

#include "platform/pc_types.h"

#include <stddef.h>

namespace {

constexpr int frame_width = vga_graphics_width;
constexpr int frame_height = vga_graphics_height;
// The source pixel for output pixel i of n across a source of size: the
// one under the output pixel's centre.
int source_of(int i, int n, int size)
{
    return static_cast<int>((static_cast<long>(2 * i + 1) * size) / (2L * n));
}

}  // namespace

void dac_colours(const uint8_t* dac, ColourMode depth, uint32_t colours[256])
{
    if (depth == ColourMode::dac_palette) {
        for (uint32_t i = 0; i < 256; ++i) {
            colours[i] = i;
        }
        return;
    }
    dac_rgb_table(dac, colours);
    if (depth == ColourMode::palette256) {
        for (int i = 0; i < 256; ++i) {
            const uint32_t rgb = colours[i];
            colours[i] = nearest_256(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                     static_cast<uint8_t>(rgb));
        }
    }
}

void sample_cells(const uint8_t* frame_buffer, const uint32_t colours[256], const PicturePlacement& fit,
                  std::vector<CellColours>& cells)
{
    cells.clear();
    if (fit.empty()) {
        return;
    }
    cells.reserve(static_cast<size_t>(fit.columns) * static_cast<size_t>(fit.rows));
    std::vector<int> source_x(static_cast<size_t>(fit.columns));
    for (int x = 0; x < fit.columns; ++x) {
        source_x[static_cast<size_t>(x)] = source_of(x, fit.columns, frame_width);
    }
    const int pixel_rows = 2 * fit.rows;
    for (int row = 0; row < fit.rows; ++row) {
        const uint8_t* upper = frame_buffer + source_of(2 * row, pixel_rows, frame_height) * frame_width;
        const uint8_t* lower = frame_buffer + source_of(2 * row + 1, pixel_rows, frame_height) * frame_width;
        for (int x : source_x) {
            cells.push_back({colours[upper[x]], colours[lower[x]]});
        }
    }
}
