// The rotating zoomer against the per-pixel model, on both paths.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/stored_data.h"
#include "data/working_storage.h"
#include "frame_model.h"
#include "case_name.h"
#include "fresh_program.h"
#include "render/rotated_texture.h"
#include "render/rotozoom.h"

namespace {

constexpr size_t block_bytes = 65536;
constexpr uint8_t guard_byte = 0xC3;

struct Steps {
    int32_t step_u, step_v, row_step_u, row_step_v;
};

struct RowStart {
    uint16_t row_u, row_v;
};

struct RenderCase {
    const char* name;
    int16_t zoom;
    uint8_t angle;
    uint16_t u;
    uint16_t v;
    RenderPath path;
    std::optional<Steps> steps;         // where the values are known up front
    std::optional<RowStart> row_start;  // likewise
};

void PrintTo(const RenderCase& c, std::ostream* out)
{
    *out << c.name;
}

// Draws one frame into a 64 KiB block filled with `fill` beforehand; the
// working words hold garbage before the call, which it must not read.
std::vector<uint8_t> draw(int16_t zoom, uint8_t angle, uint16_t u, uint16_t v, uint8_t fill)
{
    std::vector<uint8_t> block(block_bytes, fill);
    step_u = 0x1357;
    step_v = 0x2468;
    row_step_u = 0x9BDF;
    row_step_v = 0xACE0;
    row_u = 0xFFFF;
    row_v = 0x8001;
    render_rotozoom(zoom, angle, u, v, FarBytes(block.data()));
    return block;
}

// The frame equals the model, and the bytes past the frame are untouched.
void expect_frame(const std::vector<uint8_t>& block, uint8_t fill, const std::vector<uint8_t>& expected)
{
    size_t mismatches = 0;
    size_t first = 0;
    for (size_t i = 0; i < frame_buffer_bytes; ++i) {
        if (block[i] != expected[i]) {
            if (mismatches++ == 0) {
                first = i;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << "first at x " << first % vga_graphics_width << ", y " << first / vga_graphics_width
                              << ": drawn " << int{block[first]} << ", model " << int{expected[first]};
    size_t outside = 0;
    for (size_t i = frame_buffer_bytes; i < block_bytes; ++i) {
        outside += block[i] != fill ? 1u : 0u;
    }
    EXPECT_EQ(outside, 0u) << "bytes written past the frame";
}

// rotated_texture filled so that each texel names its own column or row: a
// frame drawn from it shows the high byte of that coordinate at every pixel.
void fill_copy_with(bool column)
{
    const FarBytes copy = rotated_texture();
    for (uint32_t row = 0; row < 256; ++row) {
        for (uint32_t col = 0; col < 256; ++col) {
            copy.write(static_cast<uint16_t>(row * 256 + col), static_cast<uint8_t>(column ? col : row));
        }
    }
}

class RendererCase : public testing::TestWithParam<RenderCase> {};

TEST_P(RendererCase, PathStepsAndFrameFollowTheClosedForm)
{
    const RenderCase& c = GetParam();
    EXPECT_EQ(uses_rotated_path(c.angle), c.path == RenderPath::rotated);

    // The model's own reading of the case must agree with the values known
    // for it before it is trusted with the frame.
    ASSERT_EQ(model_path(c.angle), c.path);
    if (c.steps) {
        const ModelSteps s = model_steps(c.zoom, c.angle);
        ASSERT_EQ(s.step_u, static_cast<uint16_t>(c.steps->step_u));
        ASSERT_EQ(s.step_v, static_cast<uint16_t>(c.steps->step_v));
        ASSERT_EQ(s.row_step_u, static_cast<uint16_t>(c.steps->row_step_u));
        ASSERT_EQ(s.row_step_v, static_cast<uint16_t>(c.steps->row_step_v));
    }
    if (c.row_start) {
        const ModelCoord start = model_coord(c.zoom, c.angle, c.u, c.v, -1, 0);
        ASSERT_EQ(start.u, c.row_start->row_u);
        ASSERT_EQ(start.v, c.row_start->row_v);
    }

    const ModelSources stored = stored_sources();
    const FarConstBytes copy = rotated_texture();
    const TexelSource copied = [copy](uint8_t column, uint8_t row) {
        return copy.read(static_cast<uint16_t>(row * 256 + column));
    };

    // From the built copy, then from copies that reveal the coordinates the
    // rotated path reads at; the normal path must not read the copy at all.
    fresh_program();
    build_rotated_texture();
    {
        SCOPED_TRACE("built copy");
        expect_frame(draw(c.zoom, c.angle, c.u, c.v, guard_byte), guard_byte,
                     model_frame(c.zoom, c.angle, c.u, c.v, stored));
    }
    for (const bool column : {true, false}) {
        SCOPED_TRACE(column ? "copy shows columns" : "copy shows rows");
        fill_copy_with(column);
        const uint8_t fill = column ? uint8_t{0x3C} : uint8_t{0x5A};
        expect_frame(draw(c.zoom, c.angle, c.u, c.v, fill), fill,
                     model_frame(c.zoom, c.angle, c.u, c.v, {stored.normal, copied}));
    }
}

const RenderCase renderer_cases[] = {
    // Path bounds, inclusive.
    {"bound_0", 300, 0, 0x8040, 0x20C0, RenderPath::normal, {}, {}},
    {"bound_32", 300, 32, 0x8040, 0x20C0, RenderPath::normal, {}, {}},
    {"bound_33", 300, 33, 0x8040, 0x20C0, RenderPath::rotated, {}, {}},
    {"bound_64", 300, 64, 0x8040, 0x20C0, RenderPath::rotated, {}, {}},
    {"bound_95", 300, 95, 0x8040, 0x20C0, RenderPath::rotated, {}, {}},
    {"bound_96", 300, 96, 0x8040, 0x20C0, RenderPath::normal, {}, {}},
    {"bound_160", 300, 160, 0x8040, 0x20C0, RenderPath::normal, {}, {}},
    {"bound_161", 300, 161, 0x8040, 0x20C0, RenderPath::rotated, {}, {}},
    {"bound_192", 300, 192, 0x8040, 0x20C0, RenderPath::rotated, {}, {}},
    {"bound_223", 300, 223, 0x8040, 0x20C0, RenderPath::rotated, {}, {}},
    {"bound_224", 300, 224, 0x8040, 0x20C0, RenderPath::normal, {}, {}},
    {"bound_255", 300, 255, 0x8040, 0x20C0, RenderPath::normal, {}, {}},
    // Known step sets: 280 x 6 / 256 = 6.5625 gives 6, its negative gives -7.
    {"zoom280_angle1", 280, 1, 0x1234, 0x1234, RenderPath::normal, Steps{280, 6, -7, 280}, RowStart{0x65F0, 0xA114}},
    {"zoom280_angle65", 280, 65, 0x1234, 0x1234, RenderPath::rotated, Steps{280, 6, -7, 280}, {}},
    {"first_frame", 536, 3, 384, 384, RenderPath::normal, Steps{533, 39, -40, 533}, {}},
    {"zoom256_angle0", 256, 0, 0, 0, RenderPath::normal, Steps{256, 0, 0, 256}, RowStart{0x6000, 0x9C00}},
    {"zoom0_angle10", 0, 10, 0x4A80, 0x7F40, RenderPath::normal, Steps{0, 0, 0, 0}, {}},
    {"zoom0_angle70", 0, 70, 0x4A80, 0x7F40, RenderPath::rotated, Steps{0, 0, 0, 0}, {}},
    // Large and negative zooms: products, steps and row starts wrap.
    {"zoom32767_angle130", 32767, 130, 0x0F0F, 0xF0F0, RenderPath::normal, {}, {}},
    {"zoom32767_angle200", 32767, 200, 0xBEEF, 0x0123, RenderPath::rotated, {}, {}},
    {"zoom_minus300_angle17", -300, 17, 0x1234, 0x5678, RenderPath::normal, {}, {}},
    {"zoom_minus300_angle170", -300, 170, 0x9ABC, 0xDEF0, RenderPath::rotated, {}, {}},
    {"zoom_minus32768_angle250", -32768, 250, 0xFFFF, 0x0001, RenderPath::normal, {}, {}},
    {"zoom_minus32768_angle77", -32768, 77, 0x7FFF, 0x8000, RenderPath::rotated, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RendererCase, testing::ValuesIn(renderer_cases), CaseName());

uint8_t texel(uint8_t column, uint8_t row)
{
    return texture().read(static_cast<uint16_t>(row * 256 + column));
}

TEST(Renderer, Zoom256AtAngle0ShowsTheTextureOneTexelPerPixel)
{
    fresh_program();
    build_rotated_texture();
    const std::vector<uint8_t> frame = draw(256, 0, 0, 0, guard_byte);
    // The top row is texture row 156 from column 97 on, wrapping from column
    // 255 (pixel 158) to column 0 (pixel 159).
    for (uint32_t x = 0; x < vga_graphics_width; ++x) {
        ASSERT_EQ(frame[x], texel(static_cast<uint8_t>(97 + x), 156)) << "pixel " << x;
    }
    // The warp has carried pixel (159, 100) 62.5 texels along row 0.
    EXPECT_EQ(frame[100 * vga_graphics_width + 159], texel(62, 0));
}

TEST(Renderer, ZoomZeroFillsTheTopRowWithTheTexelAtTheStartPosition)
{
    fresh_program();
    build_rotated_texture();
    const uint16_t u = 0x3380;
    const uint16_t v = 0x91C0;
    const std::vector<uint8_t> frame = draw(0, 10, u, v, guard_byte);
    for (uint32_t x = 0; x < vga_graphics_width; ++x) {
        ASSERT_EQ(frame[x], texel(0x33, 0x91)) << "pixel " << x;
    }
    // Every row stays on texture row 91h. The bottom row's last pixel is
    // 320 x 199 / 256 = 248.75 texels along it, and with the half texel of
    // u's fraction that reaches 249 columns past the start.
    EXPECT_EQ(frame[199 * vga_graphics_width + 319], texel(static_cast<uint8_t>(0x33 + 248 + 1), 0x91));
}

}  // namespace
