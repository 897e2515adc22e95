/*
 * Computes a zoomer frame directly from its formula. The angle chooses a path, and the path
 * decides both the angle used for the sine and cosine tables and the source the texels come from.
 * Steps and coordinates are summed in signed 64-bit integers and wrapped to 16 bits when stored.
 */
#include "frame_model.h"

#include <cstdlib>

#include "data/stored_data.h"
#include "platform/pc_types.h"

namespace {

constexpr int64_t modulus = 65536;

uint16_t wrap(int64_t value)
{
    // The remainder keeps the sign of the value, so -7 stays -7 here and becomes 65529 below.
    int64_t rest = value % modulus;
    if (rest < 0) {
        rest += modulus;
    }
    return static_cast<uint16_t>(rest);
}

// Division by a positive divisor, rounded toward minus infinity.
int64_t floor_divide(int64_t numerator, int64_t divisor)
{
    int64_t quotient = numerator / divisor;
    // Division truncates toward zero: -1680 / 256 gives -6 with a remainder, which must become -7.
    if (numerator % divisor != 0 && numerator < 0) {
        --quotient;
    }
    return quotient;
}

int table_angle(uint8_t angle)
{
    // Adding 256 first keeps the index from going negative: angle 33 gives 225, angle 65 gives 1.
    return model_path(angle) == RenderPath::rotated ? (angle + 256 - 64) % 256 : angle;
}

}  // namespace

RenderPath model_path(uint8_t angle)
{
    const int a = angle;
    // Both ends count: 33 to 95 and 161 to 223 are rotated.
    const bool near_quarter = std::abs(a - 64) <= 31 || std::abs(a - 192) <= 31;
    return near_quarter ? RenderPath::rotated : RenderPath::normal;
}

ModelSteps model_steps(int16_t zoom, uint8_t angle)
{
    const int a = table_angle(angle);
    const int a_quarter = (a + 64) % 256;
    const auto scaled = [zoom](int16_t entry) { return wrap(floor_divide(int64_t{zoom} * entry, 256)); };
    return {scaled(cosine_table[a]), scaled(sine_table[a]), scaled(cosine_table[a_quarter]),
            scaled(sine_table[a_quarter])};
}

ModelCoord model_coord(int16_t zoom, uint8_t angle, uint16_t u, uint16_t v, int x, int y)
{
    const ModelSteps s = model_steps(zoom, angle);
    const int64_t dx = x - 159;
    const int64_t dy = y - 100;
    const int64_t warp = int64_t{x + 1} * y;
    if (model_path(angle) == RenderPath::normal) {
        return {wrap(u + dx * s.step_u + dy * s.row_step_u + warp), wrap(v + dx * s.step_v + dy * s.row_step_v)};
    }
    // The rotated source's row runs against the texture's column, so v enters negated and the warp
    // is subtracted.
    return {wrap(u + dx * s.step_u + dy * s.row_step_u), wrap(-int64_t{v} + dx * s.step_v + dy * s.row_step_v - warp)};
}

ModelSources stored_sources()
{
    const FarConstBytes stored = texture();
    return {
        [stored](uint8_t column, uint8_t row) { return stored.read(static_cast<uint16_t>(row * 256 + column)); },
        [stored](uint8_t column, uint8_t row) {
            // Row 0 must stay column 0, hence the second modulo; row 1 gives 255.
            const int texture_column = (256 - row) % 256;
            const int texture_row = column;
            return stored.read(static_cast<uint16_t>(texture_row * 256 + texture_column));
        },
    };
}

std::vector<uint8_t> model_frame(int16_t zoom, uint8_t angle, uint16_t u, uint16_t v, const ModelSources& sources)
{
    const TexelSource& source = model_path(angle) == RenderPath::normal ? sources.normal : sources.rotated;
    std::vector<uint8_t> frame(frame_buffer_bytes);
    for (int y = 0; y < vga_graphics_height; ++y) {
        for (int x = 0; x < vga_graphics_width; ++x) {
            const ModelCoord c = model_coord(zoom, angle, u, v, x, y);
            // The high byte is the whole texel and the low byte its fraction: 0x6180 reads texel
            // 0x61.
            frame[static_cast<size_t>(y) * vga_graphics_width + static_cast<size_t>(x)] =
                source(static_cast<uint8_t>(c.u >> 8), static_cast<uint8_t>(c.v >> 8));
        }
    }
    return frame;
}
