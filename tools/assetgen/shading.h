// How the polished metal looks: a reflected environment with a sharp
// horizon, two specular lights and darkening in the creases.
#pragma once

#include <cstdint>
#include <vector>

#include "mathx.h"
#include "palette.h"
#include "surface.h"

namespace assetgen {

struct ShadePoint {
    Vec3 normal;       // unit, z toward the viewer
    Surface surface;
    double crease;     // 0 in the open, up to 1 deep in a crease
};

// The colour of a point, as DAC components 0..63.
Vec3 shade(const ShadePoint& p);

// Maps colours to the nearest palette entry, weighing brightness more than
// tint. Entry 0 is the background and 255 is black; neither is offered.
class PaletteMatcher {
public:
    explicit PaletteMatcher(const PaletteBytes& palette);
    uint8_t nearest(Vec3 colour) const;

private:
    std::vector<Vec3> entries_;
};

}  // namespace assetgen
