// The row's texel offsets eight at a time in the 16-bit lanes of SSE2, which
// wrap modulo 65,536 exactly as the plain loop's words do. Built for SSE2
// by its attribute alone: a 32-bit x86 baseline may lack it, and the
// run-time check chooses it only where the processor has it.
#include "platform/virtual_pc/row_kernel_simd.h"

#if defined(TWIRL_ROW_KERNELS_X86)
#include <emmintrin.h>

__attribute__((target("sse2"))) void render_row_sse2(const uint8_t* source, uint8_t* row, TexCoord cu,
                                                     TexCoord cv, uint16_t pixel_step_u, uint16_t pixel_step_v)
{
    constexpr uint16_t lanes = 8;
    static_assert(vga_graphics_width % lanes == 0);
    // Lane i holds pixel x + i, whose coordinate is the start plus (x + i + 1) steps.
    const __m128i ordinal = _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    __m128i u = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(cu)),
                              _mm_mullo_epi16(ordinal, _mm_set1_epi16(static_cast<short>(pixel_step_u))));
    __m128i v = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(cv)),
                              _mm_mullo_epi16(ordinal, _mm_set1_epi16(static_cast<short>(pixel_step_v))));
    const __m128i stride_u = _mm_set1_epi16(static_cast<short>(static_cast<uint16_t>(pixel_step_u * lanes)));
    const __m128i stride_v = _mm_set1_epi16(static_cast<short>(static_cast<uint16_t>(pixel_step_v * lanes)));
    const __m128i v_integer = _mm_set1_epi16(static_cast<short>(0xFF00));

    alignas(16) uint16_t texels[vga_graphics_width];
    for (uint16_t x = 0; x < vga_graphics_width; x = static_cast<uint16_t>(x + lanes)) {
        const __m128i texel = _mm_or_si128(_mm_and_si128(v, v_integer), _mm_srli_epi16(u, 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(texels + x), texel);
        u = _mm_add_epi16(u, stride_u);
        v = _mm_add_epi16(v, stride_v);
    }
    gather_row(source, texels, row);
}
#endif
