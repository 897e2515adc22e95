// The renderer's inner loop: one screen row of 320 texel lookups. Kept apart
// so that a target can put a faster kernel of its own in its place; every
// kernel must give the same bytes as the plain loop of row_kernel_portable.h.
#pragma once

#include "data/types.h"
#include "platform/far_memory.h"

#if defined(TWIRL_TARGET_DOS)
#include "platform/dos/row_kernel_dos.h"
#else
#include "platform/virtual_pc/row_kernels.h"

// Draws the row whose first byte is destination[offset], with the fastest
// kernel the processor runs.
inline void render_row(FarConstBytes source, FarBytes destination, uint16_t offset, TexCoord cu,
                       TexCoord cv, uint16_t pixel_step_u, uint16_t pixel_step_v)
{
    render_row_dispatched(source, destination, offset, cu, cv, pixel_step_u, pixel_step_v);
}
#endif
