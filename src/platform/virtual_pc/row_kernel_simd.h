// What the SIMD row kernels share: each draws one whole row of 320 bytes at
// `row` from a 64 KiB `source`, with the plain loop's arithmetic.
#pragma once

#include <stdint.h>
#include <string.h>

#include "data/types.h"

#if defined(__x86_64__) || defined(__i386__)
#define TWIRL_ROW_KERNELS_X86 1

void render_row_sse2(const uint8_t* source, uint8_t* row, TexCoord cu, TexCoord cv, uint16_t pixel_step_u,
                     uint16_t pixel_step_v);
void render_row_avx2(const uint8_t* source, uint8_t* row, TexCoord cu, TexCoord cv, uint16_t pixel_step_u,
                     uint16_t pixel_step_v);
#endif

// The texel loads: no SIMD gather reads single bytes, so eight scalar loads
// make each 8-byte store. The first pixel goes to the lowest address on
// either byte order, so the kernels may be built for any processor.
inline void gather_row(const uint8_t* source, const uint16_t* texels, uint8_t* row)
{
    for (uint16_t x = 0; x < vga_graphics_width; x = static_cast<uint16_t>(x + 8u)) {
        uint64_t eight = 0;
        for (unsigned k = 0; k < 8; ++k) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            const unsigned shift = 8u * (7u - k);
#else
            const unsigned shift = 8u * k;
#endif
            eight |= static_cast<uint64_t>(source[texels[x + k]]) << shift;
        }
        memcpy(row + x, &eight, sizeof eight);
    }
}
