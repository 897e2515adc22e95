// The signature in the lower-left corner: a short italic script word with
// an underline swash, drawn as strokes and extruded like the emblem.
#pragma once

#include "surface.h"

namespace assetgen {

// The box the signature is fitted into, in texels (inclusive).
struct TexelBox {
    int x0, y0, x1, y1;
};
constexpr TexelBox lettering_box{9, 216, 106, 251};

Surface lettering_surface(double x, double y);

}  // namespace assetgen
