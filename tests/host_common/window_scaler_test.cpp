#include "hosts/common/picture/window_scaler.h"

#include <gtest/gtest.h>

#include <vector>

#include "window_pictures.h"

namespace {

// SDL's placement of output pixel i of m along an axis of n pixels, in
// steps of 1/65536: the pixel and the next with weights 128 - f and f.
struct Sample {
    int pixel;
    int next;
    int f;
};

Sample linear_sample(int n, int m, int i)
{
    const int64_t step = (int64_t{n} << 16) / m;
    const int64_t position = (step + 1) / 2 - 32768 + i * step;
    if (position < 0) {
        return {0, 0, 0};
    }
    if ((position >> 16) > n - 2) {
        return {n - 1, n - 1, 0};
    }
    const int pixel = static_cast<int>(position >> 16);
    return {pixel, pixel + 1, static_cast<int>((position >> 9) & 127)};
}

int nearest_pixel(int n, int m, int j)
{
    const int64_t increment = (int64_t{n} << 16) / m;
    return static_cast<int>((increment / 2 + j * increment) >> 16);
}

// Today's look done the long way: the frame enlarged by whole numbers to
// `prescaled` by SDL's nearest-neighbour rule, then that shrunk to the
// picture by SDL's bilinear rule, channel by channel, black around it. Only
// every row_step-th row, for the largest outputs.
void reference(const Picture& p, Output& out, int row_step = 1)
{
    const Presentation g = present_geometry(out.size);
    for (int y = 0; y < out.size.height; y += row_step) {
        for (int x = 0; x < out.size.width; ++x) {
            out.at(x, y) = bar_colour;
        }
    }
    if (g.picture.width == 0) {
        return;
    }
    const int pw = g.prescaled.width;
    const int ph = g.prescaled.height;
    auto enlarged = [&](int x, int y) {
        const int fx = nearest_pixel(vga_graphics_width, pw, x);
        const int fy = nearest_pixel(vga_graphics_height, ph, y);
        return p.colours[p.frame[static_cast<size_t>(fy * vga_graphics_width + fx)]];
    };
    for (int y = 0; y < g.picture.height; ++y) {
        if ((g.picture.y + y) % row_step != 0) {
            continue;
        }
        const Sample sy = linear_sample(ph, g.picture.height, y);
        for (int x = 0; x < g.picture.width; ++x) {
            const Sample sx = linear_sample(pw, g.picture.width, x);
            const uint32_t a = enlarged(sx.pixel, sy.pixel);
            const uint32_t b = enlarged(sx.next, sy.pixel);
            const uint32_t c = enlarged(sx.pixel, sy.next);
            const uint32_t d = enlarged(sx.next, sy.next);
            uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const auto channel = [&](uint32_t v) { return static_cast<int>((v >> shift) & 0xFF); };
                const int upper = (128 - sy.f) * channel(a) + sy.f * channel(c);
                const int lower = (128 - sy.f) * channel(b) + sy.f * channel(d);
                pixel |= static_cast<uint32_t>(((128 - sx.f) * upper + sx.f * lower) >> 14) << shift;
            }
            out.at(g.picture.x + x, g.picture.y + y) = pixel;
        }
    }
}

class Scale : public testing::TestWithParam<SizeCase> {};

TEST_P(Scale, MatchesTheEnlargeThenShrinkReference)
{
    const PixelSize size = GetParam().output;
    for (uint32_t seed : {1u, 2u}) {
        const Picture p = random_picture(seed);
        Output want(size);
        reference(p, want);
        Output got(size);
        WindowScaler scaler;
        scaler.set_output(size);
        EXPECT_TRUE(scaler.draw(p.frame.data(), p.colours, got.pixels.data(), got.pitch(), bar_colour));
        // The spare pixels of each row are left alone, as in the reference.
        ASSERT_EQ(got.pixels.size(), want.pixels.size());
        size_t wrong = 0;
        size_t first = 0;
        for (size_t i = 0; i < got.pixels.size(); ++i) {
            if (got.pixels[i] != want.pixels[i] && wrong++ == 0) {
                first = i;
            }
        }
        EXPECT_EQ(wrong, 0u) << "first at pixel " << first % static_cast<size_t>(size.width + spare_pixels) << ", row "
                             << first / static_cast<size_t>(size.width + spare_pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Scale, testing::ValuesIn(window_sizes), size_name);

// At 18 and 22 times SDL's nearest-neighbour enlargement is no longer
// plain repetition (its step is rounded down): every 37th row of the
// picture for a 7680x4320 output.
TEST(WindowScaler, LargeEnlargementsFollowSdlsNearestRule)
{
    const PixelSize size = {7680, 4320};
    ASSERT_EQ(present_geometry(size).scale_y, 22);
    const Picture p = random_picture(5);
    Output want(size);
    reference(p, want, 37);
    Output got(size);
    WindowScaler scaler;
    scaler.set_output(size);
    scaler.draw(p.frame.data(), p.colours, got.pixels.data(), got.pitch(), bar_colour);
    int wrong = 0;
    for (int y = 0; y < size.height; y += 37) {
        for (int x = 0; x < size.width; ++x) {
            wrong += got.at(x, y) != want.at(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(WindowScaler, BarsOnlyWhenTheSizeChangesOrTheyAreAskedFor)
{
    const Picture p = random_picture(3);
    WindowScaler scaler;
    Output out({1280, 720});  // bars left and right
    scaler.set_output(out.size);
    const PixelRect r = scaler.geometry().picture;
    ASSERT_GT(r.x, 0);
    EXPECT_TRUE(scaler.bars_due());
    EXPECT_TRUE(scaler.draw(p.frame.data(), p.colours, out.pixels.data(), out.pitch(), bar_colour));
    EXPECT_EQ(out.at(0, 0), bar_colour);
    EXPECT_EQ(out.at(out.size.width - 1, out.size.height - 1), bar_colour);

    // The bars are not drawn again: what is there stays.
    out.at(0, 0) = untouched;
    out.at(out.size.width - 1, 100) = untouched;
    scaler.set_output(out.size);
    EXPECT_FALSE(scaler.bars_due());
    EXPECT_FALSE(scaler.draw(p.frame.data(), p.colours, out.pixels.data(), out.pitch(), bar_colour));
    EXPECT_EQ(out.at(0, 0), untouched);
    EXPECT_EQ(out.at(out.size.width - 1, 100), untouched);
    EXPECT_NE(out.at(r.x, 0), untouched);

    scaler.redraw_bars();
    EXPECT_TRUE(scaler.draw(p.frame.data(), p.colours, out.pixels.data(), out.pitch(), 0x00112233u));
    EXPECT_EQ(out.at(0, 0), 0x00112233u);

    Output other({1280, 1024});  // bars above and below
    scaler.set_output(other.size);
    EXPECT_TRUE(scaler.draw(p.frame.data(), p.colours, other.pixels.data(), other.pitch(), bar_colour));
    EXPECT_EQ(other.at(0, 0), bar_colour);
    EXPECT_EQ(other.at(other.size.width - 1, other.size.height - 1), bar_colour);
}

TEST(WindowScaler, AnEmptyOutputDrawsNothing)
{
    const Picture p = random_picture(4);
    WindowScaler scaler;
    scaler.set_output({0, 0});
    EXPECT_EQ(scaler.geometry().picture, PixelRect{});
    uint32_t pixel = untouched;
    scaler.draw(p.frame.data(), p.colours, &pixel, 4, bar_colour);
    EXPECT_EQ(pixel, untouched);
}

}  // namespace
