// The rotating zoomer: one whole 320x200 frame of the turned, zoomed and
// warped texture.
#pragma once

#include "data/types.h"
#include "platform/far_memory.h"

// Angles 33..95 and 161..223 are drawn from rotated_texture, the rest from
// texture; the two paths round differently and are not interchangeable.
bool uses_rotated_path(Angle angle);

void render_rotozoom(int16_t zoom, Angle angle, TexCoord u, TexCoord v, FarBytes destination);
