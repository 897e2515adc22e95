#include "twirl/texture_icon.h"

#include <cmath>
#include <cstddef>

#include "data/stored_data.h"
#include "hosts/common/picture/dac_colour.h"

namespace {

constexpr uint32_t side = texture_icon_side;

std::vector<uint8_t> texture_indices()
{
    std::vector<uint8_t> indices(texture_bytes);
    const FarConstBytes texels = texture();
    for (uint32_t i = 0; i < texture_bytes; ++i) {
        indices[i] = texels.read(static_cast<uint16_t>(i));
    }
    return indices;
}

// Which texels are the picture's background: those of the corner texel's
// colour that reach the edge through texels of that colour (so the same
// colour inside the picture stays).
std::vector<bool> background(const std::vector<uint8_t>& indices)
{
    std::vector<bool> outside(indices.size(), false);
    std::vector<uint32_t> pending;
    const uint8_t colour = indices[0];
    auto reach = [&](uint32_t x, uint32_t y) {
        const uint32_t i = y * side + x;
        if (!outside[i] && indices[i] == colour) {
            outside[i] = true;
            pending.push_back(i);
        }
    };
    for (uint32_t k = 0; k < side; ++k) {
        reach(k, 0);
        reach(k, side - 1);
        reach(0, k);
        reach(side - 1, k);
    }
    while (!pending.empty()) {
        const uint32_t i = pending.back();
        pending.pop_back();
        const uint32_t x = i % side;
        const uint32_t y = i / side;
        if (x > 0) {
            reach(x - 1, y);
        }
        if (x + 1 < side) {
            reach(x + 1, y);
        }
        if (y > 0) {
            reach(x, y - 1);
        }
        if (y + 1 < side) {
            reach(x, y + 1);
        }
    }
    return outside;
}

// The 256x256 icon as premultiplied RGBA in doubles, 0 to 255: the texture,
// its background transparent.
std::vector<double> full_size_icon()
{
    const std::vector<uint8_t> indices = texture_indices();
    uint32_t colours[256];
    dac_rgb_table(master_palette, colours);
    const std::vector<bool> outside = background(indices);
    std::vector<double> rgba(side * side * 4);
    for (size_t i = 0; i < side * side; ++i) {
        const double alpha = outside[i] ? 0.0 : 1.0;
        for (size_t c = 0; c < 3; ++c) {
            rgba[4 * i + c] = static_cast<double>((colours[indices[i]] >> (16 - 8 * c)) & 0xFFu) * alpha;
        }
        rgba[4 * i + 3] = 255.0 * alpha;
    }
    return rgba;
}

// How much of texel t lies under output pixel o of n across (the pixel's
// share of the 256 texels, which need not be whole).
double overlap(uint32_t o, uint32_t n, uint32_t t)
{
    const double from = static_cast<double>(o) * side / n;
    const double to = static_cast<double>(o + 1) * side / n;
    return std::fmax(0.0, std::fmin(to, t + 1.0) - std::fmax(from, static_cast<double>(t)));
}

// The icon at size x size: each pixel the area-weighted mean of the texels
// it covers, in premultiplied colour, then made straight for PNG.
}  // namespace

std::vector<uint8_t> texture_icon_rgba(uint32_t size)
{
    // The texture through the palette is the same for every size.
    static const std::vector<double> full = full_size_icon();
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            double sum[4] = {0, 0, 0, 0};
            double area = 0;
            for (uint32_t ty = y * side / size; ty < side && ty <= (y + 1) * side / size; ++ty) {
                const double wy = overlap(y, size, ty);
                for (uint32_t tx = x * side / size; tx < side && tx <= (x + 1) * side / size; ++tx) {
                    const double w = wy * overlap(x, size, tx);
                    for (size_t c = 0; c < 4; ++c) {
                        sum[c] += w * full[4 * (ty * side + tx) + c];
                    }
                    area += w;
                }
            }
            const double alpha = sum[3] / area;
            uint8_t* pixel = &out[4 * (static_cast<size_t>(y) * size + x)];
            for (size_t c = 0; c < 3; ++c) {
                pixel[c] = alpha > 0 ? static_cast<uint8_t>(std::lround(std::fmin(sum[c] / area * 255.0 / alpha, 255.0)))
                                     : 0;
            }
            pixel[3] = static_cast<uint8_t>(std::lround(alpha));
        }
    }
    return out;
}

std::vector<uint32_t> texture_icon_argb(uint32_t size)
{
    const std::vector<uint8_t> rgba = texture_icon_rgba(size);
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = uint32_t{rgba[4 * i + 3]} << 24 | uint32_t{rgba[4 * i]} << 16 | uint32_t{rgba[4 * i + 1]} << 8 |
                    rgba[4 * i + 2];
    }
    return pixels;
}
