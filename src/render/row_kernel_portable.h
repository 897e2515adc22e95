// The renderer's inner loop, one screen row of 320 texel lookups, as the
// straightforward loop. It is the reference: a platform may put a faster
// kernel of its own in its target/row_kernel.h, and every kernel must give
// the same bytes as this one.
#pragma once

#include "data/types.h"
#include "platform/far_memory.h"

// Draws the row whose first byte is destination[offset]. Each pixel first
// steps (cu, cv), then takes the texel (cv >> 8, cu >> 8).
inline void render_row_portable(FarConstBytes source, FarBytes destination, uint16_t offset, TexCoord cu,
                                TexCoord cv, uint16_t pixel_step_u, uint16_t pixel_step_v)
{
    for (uint16_t x = 0; x < vga_graphics_width; ++x) {
        cu = static_cast<TexCoord>(cu + pixel_step_u);
        cv = static_cast<TexCoord>(cv + pixel_step_v);
        const uint16_t texel = static_cast<uint16_t>((cv & 0xFF00u) | (cu >> 8));
        destination.write(static_cast<uint16_t>(offset + x), source.read(texel));
    }
}
