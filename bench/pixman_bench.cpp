// pixman's nearest-neighbour affine transform on the motion's frames: one
// composite a frame of the 256x256 texture, tiled, into a 320x200 image. It
// has no warp; otherwise the same turn, zoom and scroll.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <string.h>

#include <vector>

#include "data/stored_data.h"
#include "frame_counters.h"
#include "motion.h"

namespace {

// 16.16 fixed point: a step of zoom * t / 65536 texels a pixel.
pixman_transform_t motion_transform(uint32_t n)
{
    const MotionFrame f = motion_frame(n);
    const Angle quarter = static_cast<Angle>(f.angle + 64u);
    const pixman_fixed_t uu = f.zoom * cosine_table[f.angle];
    const pixman_fixed_t uv = f.zoom * cosine_table[quarter];
    const pixman_fixed_t vu = f.zoom * sine_table[f.angle];
    const pixman_fixed_t vv = f.zoom * sine_table[quarter];
    // The scroll is the texel at the centre of the screen.
    const pixman_fixed_t centre = static_cast<pixman_fixed_t>(f.scroll) << 8;
    pixman_transform_t t{};
    t.matrix[0][0] = uu;
    t.matrix[0][1] = uv;
    t.matrix[0][2] = centre - 160 * uu - 100 * uv;
    t.matrix[1][0] = vu;
    t.matrix[1][1] = vv;
    t.matrix[1][2] = centre - 160 * vu - 100 * vv;
    t.matrix[2][2] = pixman_fixed_1;
    return t;
}

// source_format: PIXMAN_a8 draws bytes to bytes, as the renderer does;
// PIXMAN_c8 looks each texel up in the palette into a 32-bit picture.
void pixman_motion(benchmark::State& state, pixman_format_code_t source_format)
{
    std::vector<uint32_t> source_bits(texture_bytes / 4);
    memcpy(source_bits.data(), texture().data(), texture_bytes);
    pixman_image_t* source = pixman_image_create_bits(source_format, 256, 256, source_bits.data(), 256);
    pixman_indexed_t palette{};
    if (source_format == PIXMAN_c8) {
        for (size_t i = 0; i < 256; ++i) {
            // Six-bit DAC levels to eight bits.
            const auto level = [&](size_t c) { return static_cast<uint32_t>(master_palette[3 * i + c]) << 2; };
            palette.rgba[i] = 0xFF000000u | level(0) << 16 | level(1) << 8 | level(2);
        }
        pixman_image_set_indexed(source, &palette);
    }
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_NORMAL);

    const bool bytes = source_format == PIXMAN_a8;
    const pixman_format_code_t frame_format = bytes ? PIXMAN_a8 : PIXMAN_x8r8g8b8;
    const int stride = bytes ? vga_graphics_width : vga_graphics_width * 4;
    std::vector<uint32_t> frame_bits(static_cast<size_t>(stride) * vga_graphics_height / 4);
    pixman_image_t* frame =
        pixman_image_create_bits(frame_format, vga_graphics_width, vga_graphics_height, frame_bits.data(), stride);

    uint32_t n = 0;
    for (auto _ : state) {
        const pixman_transform_t t = motion_transform(++n);
        pixman_image_set_transform(source, &t);
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, frame, 0, 0, 0, 0, 0, 0, vga_graphics_width,
                                 vga_graphics_height);
        benchmark::DoNotOptimize(frame_bits.data());
        benchmark::ClobberMemory();
    }
    count_frames(state);
    pixman_image_unref(frame);
    pixman_image_unref(source);
}

void BM_PixmanNearestAffine(benchmark::State& state)
{
    pixman_motion(state, PIXMAN_a8);
}

void BM_PixmanNearestAffineIndexed(benchmark::State& state)
{
    pixman_motion(state, PIXMAN_c8);
}

}  // namespace

BENCHMARK(BM_PixmanNearestAffine);
BENCHMARK(BM_PixmanNearestAffineIndexed);
