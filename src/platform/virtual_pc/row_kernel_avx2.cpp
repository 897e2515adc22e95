// The row's texel offsets sixteen at a time in the 16-bit lanes of AVX2,
// which wrap modulo 65,536 exactly as the plain loop's words do. Only this
// function is built for AVX2, so that no shared inline code built for AVX2
// can stand in for the baseline build elsewhere.
#include "platform/virtual_pc/row_kernel_simd.h"

#if defined(TWIRL_ROW_KERNELS_X86)
#include <immintrin.h>

__attribute__((target("avx2"))) void render_row_avx2(const uint8_t* source, uint8_t* row, TexCoord cu,
                                                     TexCoord cv, uint16_t pixel_step_u, uint16_t pixel_step_v)
{
    constexpr uint16_t lanes = 16;
    static_assert(vga_graphics_width % lanes == 0);
    // Lane i holds pixel x + i, whose coordinate is the start plus (x + i + 1) steps.
    const __m256i ordinal = _mm256_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    __m256i u = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(cu)),
                                 _mm256_mullo_epi16(ordinal, _mm256_set1_epi16(static_cast<short>(pixel_step_u))));
    __m256i v = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(cv)),
                                 _mm256_mullo_epi16(ordinal, _mm256_set1_epi16(static_cast<short>(pixel_step_v))));
    const __m256i stride_u = _mm256_set1_epi16(static_cast<short>(static_cast<uint16_t>(pixel_step_u * lanes)));
    const __m256i stride_v = _mm256_set1_epi16(static_cast<short>(static_cast<uint16_t>(pixel_step_v * lanes)));
    const __m256i v_integer = _mm256_set1_epi16(static_cast<short>(0xFF00));

    alignas(32) uint16_t texels[vga_graphics_width];
    for (uint16_t x = 0; x < vga_graphics_width; x = static_cast<uint16_t>(x + lanes)) {
        const __m256i texel = _mm256_or_si256(_mm256_and_si256(v, v_integer), _mm256_srli_epi16(u, 8));
        _mm256_store_si256(reinterpret_cast<__m256i*>(texels + x), texel);
        u = _mm256_add_epi16(u, stride_u);
        v = _mm256_add_epi16(v, stride_v);
    }
    gather_row(source, texels, row);
}
#endif
