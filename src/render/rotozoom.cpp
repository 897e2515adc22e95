#include "render/rotozoom.h"

#include "data/stored_data.h"
#include "data/working_storage.h"
#include "target/row_kernel.h"

namespace {

// floor(zoom * t / 256) modulo 65,536: the arithmetic shift rounds toward
// minus infinity, so -6.5625 becomes -7.
uint16_t scaled(int16_t zoom, int16_t t)
{
    const int32_t product = static_cast<int32_t>(zoom) * static_cast<int32_t>(t);
    return static_cast<uint16_t>(static_cast<uint32_t>(product >> 8));
}

// 160x and 100x by shifts and additions (160 = 128 + 32, 100 = 64 + 32 + 4);
// the same modulo 65,536 as the products.
uint16_t times_160(uint16_t x)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(x) << 7) + (static_cast<uint32_t>(x) << 5));
}

uint16_t times_100(uint16_t x)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(x) << 6) + (static_cast<uint32_t>(x) << 5) +
                                 (static_cast<uint32_t>(x) << 2));
}

}  // namespace

bool uses_rotated_path(Angle angle)
{
    return (angle >= 33 && angle <= 95) || (angle >= 161 && angle <= 223);
}

void render_rotozoom(int16_t zoom, Angle angle, TexCoord u, TexCoord v, FarBytes destination)
{
    const bool rotated = uses_rotated_path(angle);
    const Angle a = rotated ? static_cast<Angle>(angle - 64) : angle;
    const Angle a_quarter = static_cast<Angle>(a + 64);
    const FarConstBytes source = rotated ? FarConstBytes(rotated_texture()) : texture();
    if (rotated) {
        v = static_cast<TexCoord>(0u - v);
    }

    step_u = scaled(zoom, cosine_table[a]);
    step_v = scaled(zoom, sine_table[a]);
    row_step_u = scaled(zoom, cosine_table[a_quarter]);
    row_step_v = scaled(zoom, sine_table[a_quarter]);
    row_u = static_cast<TexCoord>(u - times_160(step_u) - times_100(row_step_u));
    row_v = static_cast<TexCoord>(v - times_160(step_v) - times_100(row_step_v));

    uint16_t offset = 0;
    for (uint16_t y = 0; y < vga_graphics_height; ++y) {
        render_row(source, destination, offset, row_u, row_v, step_u, step_v);
        offset = static_cast<uint16_t>(offset + vga_graphics_width);
        // The warp: each row steps a little further along the texture's u
        // axis, which on the rotated path is the copy's v axis reversed.
        if (rotated) {
            step_v = static_cast<uint16_t>(step_v - 1u);
        } else {
            step_u = static_cast<uint16_t>(step_u + 1u);
        }
        row_u = static_cast<TexCoord>(row_u + row_step_u);
        row_v = static_cast<TexCoord>(row_v + row_step_v);
    }
}
