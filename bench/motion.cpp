/*
 * Derives a frame's zoom, angle and scroll from its number, draws it with the renderer, and
 * recovers which texel each pixel came from. The recovery has to draw first, because it starts
 * from the working words that draw leaves behind. It then replays the rows and compares the
 * outcome with the drawn pixels.
 */
#include "motion.h"

#include "data/stored_data.h"
#include "data/working_storage.h"
#include "render/rotozoom.h"

MotionFrame motion_frame(uint32_t n)
{
    // The cosine index wraps every 256 frames; the scroll takes 512, as 384 * 512 is 3 * 65536.
    return {static_cast<int16_t>(cosine_table[static_cast<uint8_t>(n)] + 280), static_cast<Angle>(2u * n + 1u),
            static_cast<TexCoord>(384u * n)};
}

void draw_motion_frame(uint32_t n, uint8_t* frame)
{
    const MotionFrame f = motion_frame(n);
    render_rotozoom(f.zoom, f.angle, f.scroll, f.scroll, FarBytes(frame));
}

FrameTexels frame_texels(uint32_t n)
{
    // The renderer leaves its six working words as they are after the last
    // row; the arguments of every row follow back from them.
    std::vector<uint8_t> frame(texture_bytes);
    draw_motion_frame(n, frame.data());
    const bool rotated = uses_rotated_path(motion_frame(n).angle);
    const uint8_t* source = rotated ? rotated_texture().data() : texture().data();

    FrameTexels result{source, std::vector<uint16_t>(frame_buffer_bytes)};
    for (uint16_t y = 0; y < vga_graphics_height; ++y) {
        const uint16_t rows_left = static_cast<uint16_t>(vga_graphics_height - y);
        // Steps back from the state after the last row: 200 row steps for row 0, one for row 199.
        TexCoord cu = static_cast<TexCoord>(row_u - rows_left * row_step_u);
        TexCoord cv = static_cast<TexCoord>(row_v - rows_left * row_step_v);
        // One step also changes by one a row: u's on the normal path, v's on the rotated one.
        const uint16_t su = rotated ? step_u : static_cast<uint16_t>(step_u - rows_left);
        const uint16_t sv = rotated ? static_cast<uint16_t>(step_v + rows_left) : step_v;
        for (uint16_t x = 0; x < vga_graphics_width; ++x) {
            cu = static_cast<TexCoord>(cu + su);
            cv = static_cast<TexCoord>(cv + sv);
            // The high bytes are row and column: v 0x1234 and u 0x5678 give 0x1256.
            result.texels[size_t{y} * vga_graphics_width + x] = static_cast<uint16_t>((cv & 0xFF00u) | (cu >> 8));
        }
    }
    for (size_t i = 0; i < frame_buffer_bytes; ++i) {
        if (source[result.texels[i]] != frame[i]) {
            result.texels.clear();
            break;
        }
    }
    return result;
}
