// The row kernel of the host builds: the fastest form the processor runs,
// each giving the same bytes as the reference loop.
#pragma once

#include "platform/virtual_pc/row_kernels.h"

inline void render_row(FarConstBytes source, FarBytes destination, uint16_t offset, TexCoord cu, TexCoord cv,
                       uint16_t pixel_step_u, uint16_t pixel_step_v)
{
    render_row_dispatched(source, destination, offset, cu, cv, pixel_step_u, pixel_step_v);
}
