// The row kernel of the host builds: the reference loop.
#pragma once

#include "render/row_kernel_portable.h"

inline void render_row(FarConstBytes source, FarBytes destination, uint16_t offset, TexCoord cu, TexCoord cv,
                       uint16_t pixel_step_u, uint16_t pixel_step_v)
{
    render_row_portable(source, destination, offset, cu, cv, pixel_step_u, pixel_step_v);
}
