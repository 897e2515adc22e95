#include "hosts/terminal/frame_sampler.h"

#include "platform/pc_types.h"

#include <stddef.h>

namespace {

constexpr int frame_width = vga_graphics_width;
constexpr int frame_height = vga_graphics_height;
constexpr uint8_t cube_levels[6] = {0, 95, 135, 175, 215, 255};

int nearest_level(uint8_t value)
{
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        const int d = value - cube_levels[i];
        const int b = value - cube_levels[best];
        if (d * d < b * b) {
            best = i;
        }
    }
    return best;
}

int distance(int r1, int g1, int b1, int r2, int g2, int b2)
{
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

// The source pixel for output pixel i of n across a source of size: the
// one under the output pixel's centre.
int source_of(int i, int n, int size)
{
    return static_cast<int>((static_cast<long>(2 * i + 1) * size) / (2L * n));
}

}  // namespace

uint8_t nearest_256(uint8_t red, uint8_t green, uint8_t blue)
{
    const int r = nearest_level(red);
    const int g = nearest_level(green);
    const int b = nearest_level(blue);
    const int cube = distance(red, green, blue, cube_levels[r], cube_levels[g], cube_levels[b]);
    // Grey ramp 232..255: 8, 18, ..., 238.
    const int mean = (red + green + blue) / 3;
    int step = mean < 8 ? 0 : (mean - 8 + 5) / 10;
    if (step > 23) {
        step = 23;
    }
    const int level = 8 + 10 * step;
    const int grey = distance(red, green, blue, level, level, level);
    if (grey < cube) {
        return static_cast<uint8_t>(232 + step);
    }
    return static_cast<uint8_t>(16 + 36 * r + 6 * g + b);
}

void dac_colours(const uint8_t* dac, ColourDepth depth, uint32_t colours[256])
{
    dac_rgb_table(dac, colours);
    if (depth == ColourDepth::palette256) {
        for (int i = 0; i < 256; ++i) {
            const uint32_t rgb = colours[i];
            colours[i] = nearest_256(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                     static_cast<uint8_t>(rgb));
        }
    }
}

void sample_cells(const uint8_t* frame_buffer, const uint32_t colours[256], const PictureFit& fit,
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
