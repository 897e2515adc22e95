/*
 * Renders the texture in stages. The relief is first sampled on a grid finer than the texels, then
 * a blurred copy of its heights is made, and both must be complete before shading starts, because
 * a sample's slope and crease depend on its neighbours. The shaded samples of a texel are then
 * averaged and matched to one palette index.
 */
#include "texture.h"

#include <algorithm>
#include <cstddef>

#include "emblem.h"
#include "lettering.h"
#include "shading.h"

namespace assetgen {
namespace {

constexpr int oversample = 4;  // samples per texel along each axis
// Texel samples start at index 2 and end at 1025 of 1028, so the neighbours one step away stay
// inside the grid.
constexpr int margin = 2;      // extra samples round the edge for the slopes
constexpr int grid = texture_size * oversample + 2 * margin;
constexpr double step = 1.0 / oversample;

struct Relief {
    // Row by row, with j choosing the row. There are over a million samples, so they live on the
    // heap.
    std::vector<Surface> at = std::vector<Surface>(static_cast<std::size_t>(grid) * grid);
    Surface& operator()(int i, int j) { return at[static_cast<std::size_t>(j) * grid + static_cast<std::size_t>(i)]; }
    const Surface& operator()(int i, int j) const
    {
        return at[static_cast<std::size_t>(j) * grid + static_cast<std::size_t>(i)];
    }
};

double coordinate(int i)
{
    // Samples sit at the centres of their cells: indices 2 to 5 give 0.125, 0.375, 0.625 and 0.875
    // in texel 0, and the margin before them gives negative coordinates.
    return (i - margin + 0.5) * step;
}

Relief sample_relief()
{
    Relief relief;
    for (int j = 0; j < grid; ++j) {
        double y = coordinate(j);
        for (int i = 0; i < grid; ++i) {
            double x = coordinate(i);
            Surface s;
            // Outside the box s keeps Material::none, so the lettering alone decides the sample.
            if (x >= 30.0 && x <= 227.0 && y >= 6.0) {  // the emblem's box, with room to spare
                s = emblem_surface(x, y);
            }
            // At equal heights the emblem wins, because it is the first argument.
            relief(i, j) = higher(s, lettering_surface(x, y));
        }
    }
    return relief;
}

// Slope along one axis from the neighbours that are part of the relief.
double slope(const Surface& before, const Surface& here, const Surface& after)
{
    // Background neighbours are left out, or the drop to the background would tilt the normals
    // along the outline. With one neighbour left the difference spans one step instead of two, and
    // with none the sample counts as flat.
    bool b = before.material != Material::none;
    bool a = after.material != Material::none;
    if (a && b) {
        return (after.height - before.height) / (2.0 * step);
    }
    if (a) {
        return (after.height - here.height) / step;
    }
    if (b) {
        return (here.height - before.height) / step;
    }
    return 0.0;
}

// Box blur of the heights (background at 0), run twice, to find creases:
// points well below their surroundings.
std::vector<double> blurred_heights(const Relief& relief, int radius)
{
    std::vector<double> h(static_cast<std::size_t>(grid) * grid);
    for (std::size_t k = 0; k < h.size(); ++k) {
        h[k] = relief.at[k].material == Material::none ? 0.0 : relief.at[k].height;
    }
    std::vector<double> tmp(h.size());
    auto pass = [&](std::vector<double>& src, std::vector<double>& dst, bool rows) {
        for (int line = 0; line < grid; ++line) {
            auto at = [&](int k) -> std::size_t {
                // Positions past the ends repeat the edge sample, so the divisor stays the same
                // along the whole line.
                int kk = std::clamp(k, 0, grid - 1);
                return rows ? static_cast<std::size_t>(line) * grid + static_cast<std::size_t>(kk)
                            : static_cast<std::size_t>(kk) * grid + static_cast<std::size_t>(line);
            };
            double sum = 0.0;
            for (int k = -radius; k <= radius; ++k) {
                sum += src[at(k)];
            }
            for (int k = 0; k < grid; ++k) {
                dst[at(k)] = sum / (2 * radius + 1);
                // Slides the window by one, adding the sample that enters and dropping the one
                // that leaves, so the cost does not grow with the radius.
                sum += src[at(k + radius + 1)] - src[at(k - radius)];
            }
        }
    };
    for (int round = 0; round < 2; ++round) {
        // Rows go into tmp and columns come back into h, which therefore holds the result after
        // each round.
        pass(h, tmp, true);
        pass(tmp, h, false);
    }
    return h;
}

}  // namespace

std::vector<uint8_t> build_texture(const PaletteBytes& palette)
{
    Relief relief = sample_relief();
    std::vector<double> blur = blurred_heights(relief, 3 * oversample);
    PaletteMatcher matcher(palette);

    // Index 0 is the background, and the matcher never returns it, so a covered texel cannot turn
    // into background.
    std::vector<uint8_t> texels(static_cast<std::size_t>(texture_size) * texture_size, 0);
    for (int v = 0; v < texture_size; ++v) {
        for (int u = 0; u < texture_size; ++u) {
            Vec3 sum{0, 0, 0};
            int covered = 0;
            for (int sj = 0; sj < oversample; ++sj) {
                for (int si = 0; si < oversample; ++si) {
                    int i = margin + u * oversample + si;
                    int j = margin + v * oversample + sj;
                    const Surface& s = relief(i, j);
                    if (s.material == Material::none) {
                        continue;
                    }
                    ShadePoint p;
                    p.surface = s;
                    double gx = slope(relief(i - 1, j), s, relief(i + 1, j));
                    double gy = slope(relief(i, j - 1), s, relief(i, j + 1));
                    p.normal = normalize({-gx, -gy, 1.0});
                    // Positive where the sample lies lower than its blurred surroundings. Shading
                    // clamps the crease to 0..1, so ten texels lower is already the darkest.
                    double below = blur[static_cast<std::size_t>(j) * grid + static_cast<std::size_t>(i)] - s.height;
                    p.crease = below / 10.0;
                    sum = sum + shade(p);
                    ++covered;
                }
            }
            constexpr int samples = oversample * oversample;
            // At least half of the 16 samples must be covered: 7 leave the texel background, 8
            // draw it.
            if (2 * covered < samples) {
                continue;  // background
            }
            // Edge texels blend into the white background.
            Vec3 colour = sum * (1.0 / samples) + Vec3{63, 63, 63} * (static_cast<double>(samples - covered) / samples);
            texels[static_cast<std::size_t>(v) * texture_size + static_cast<std::size_t>(u)] = matcher.nearest(colour);
        }
    }
    return texels;
}

}  // namespace assetgen
