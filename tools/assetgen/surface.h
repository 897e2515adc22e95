// A point of the relief that the texture is a picture of.
#pragma once

#include <cstdint>

namespace assetgen {

enum class Material : uint8_t { none, emblem, lettering };

// The metals: a cool cyan steel for most of the emblem, and barely tinted
// greys for the small parts, so that the picture is not one hue alone.
enum class Alloy : uint8_t { steel, silver, warm, violet, blue, straw, sage };

struct Surface {
    Material material = Material::none;
    double height = 0.0;  // texels above the background plane
    // How high in the environment a flat face at this point looks: the
    // parts are polished a little off flat, so their reflections sweep
    // from sky at the top through the horizon to the floor at the bottom.
    double elevation = 0.0;
    Alloy alloy = Alloy::steel;
};

// Keeps the higher of two surfaces.
inline Surface higher(const Surface& a, const Surface& b)
{
    if (b.material == Material::none) {
        return a;
    }
    if (a.material == Material::none || b.height > a.height) {
        return b;
    }
    return a;
}

}  // namespace assetgen
