// The emblem: bevelled slabs with rounded corners turning round a spiral.
#pragma once

#include "surface.h"

namespace assetgen {

Surface emblem_surface(double x, double y);

}  // namespace assetgen
