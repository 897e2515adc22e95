#include "hosts/sdl/frame_scaler.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int frame_width = 320;
constexpr int frame_height = 200;
constexpr uint32_t bar_colour = 0x00000000u;
constexpr uint32_t untouched = 0xDEADBEEFu;  // where nothing may be written
constexpr int spare_pixels = 5;              // at the end of each output row

struct Picture {
    std::vector<uint8_t> frame;
    uint32_t colours[256];
};

Picture random_picture(uint32_t seed)
{
    std::mt19937 random(seed);
    Picture p;
    p.frame.resize(frame_width * frame_height);
    for (uint8_t& index : p.frame) {
        index = static_cast<uint8_t>(random());
    }
    for (uint32_t& colour : p.colours) {
        colour = static_cast<uint32_t>(random());
    }
    return p;
}

// An output buffer whose rows are longer than the output, the spare pixels
// marked.
struct Output {
    PixelSize size;
    std::vector<uint32_t> pixels;

    explicit Output(PixelSize s)
        : size(s), pixels(static_cast<size_t>(s.width + spare_pixels) * static_cast<size_t>(s.height), untouched)
    {
    }
    ptrdiff_t pitch() const { return static_cast<ptrdiff_t>(size.width + spare_pixels) * 4; }
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y * (size.width + spare_pixels) + x)]; }
};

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
        const int fx = nearest_pixel(frame_width, pw, x);
        const int fy = nearest_pixel(frame_height, ph, y);
        return p.colours[p.frame[static_cast<size_t>(fy * frame_width + fx)]];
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

struct SizeCase {
    PixelSize output;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.output.width << "x" << c.output.height;
}

std::string size_name(const testing::TestParamInfo<SizeCase>& info)
{
    return std::to_string(info.param.output.width) + "x" + std::to_string(info.param.output.height);
}

const SizeCase sizes[] = {
    {{640, 480}},   {{1024, 768}},  {{1920, 1080}}, {{2560, 1440}}, {{3840, 2160}}, {{1001, 777}},
    {{1, 1}},       {{960, 720}},   {{1600, 1200}},  // 1600x1200: whole-number enlargements, no blending
    {{1080, 1920}}, {{320, 200}},   {{3, 1000}},
};

class Scale : public testing::TestWithParam<SizeCase> {};

TEST_P(Scale, MatchesTheEnlargeThenShrinkReference)
{
    const PixelSize size = GetParam().output;
    for (uint32_t seed : {1u, 2u}) {
        const Picture p = random_picture(seed);
        Output want(size);
        reference(p, want);
        Output got(size);
        FrameScaler scaler;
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

// The reference is SDL's own picture: the frame drawn as the window host
// has drawn it, through SDL's software renderer (a streaming ARGB8888 frame
// texture, a target texture at the enlarged size, linear scaling into an
// RGB888 surface such as a window's).
TEST_P(Scale, MatchesSdlsSoftwareRenderer)
{
    const PixelSize size = GetParam().output;
    Picture p = random_picture(7);
    for (uint32_t& colour : p.colours) {
        colour |= 0xFF000000u;  // opaque, as the window host fills its texture
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    const Presentation g = present_geometry(size);
    SDL_Texture* frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           frame_width, frame_height);
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    void* texels = nullptr;
    int texture_pitch = 0;
    ASSERT_EQ(SDL_LockTexture(frame, nullptr, &texels, &texture_pitch), 0);
    for (int y = 0; y < frame_height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * texture_pitch);
        for (int x = 0; x < frame_width; ++x) {
            row[x] = p.colours[p.frame[static_cast<size_t>(y * frame_width + x)]];
        }
    }
    SDL_UnlockTexture(frame);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect picture = {g.picture.x, g.picture.y, g.picture.width, g.picture.height};
    SDL_Texture* enlarged = nullptr;
    if (g.prescaled != PixelSize{g.picture.width, g.picture.height}) {
        enlarged = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     g.prescaled.width, g.prescaled.height);
        ASSERT_NE(enlarged, nullptr) << SDL_GetError();
        SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeLinear);
        SDL_SetRenderTarget(renderer, enlarged);
        SDL_RenderCopy(renderer, frame, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, enlarged, nullptr, &picture);
    } else {
        SDL_RenderCopy(renderer, frame, nullptr, &picture);
    }
    SDL_RenderPresent(renderer);

    Output got(size);
    FrameScaler scaler;
    scaler.set_output(size);
    scaler.draw(p.frame.data(), p.colours, got.pixels.data(), got.pitch(), bar_colour);
    size_t wrong = 0;
    for (int y = 0; y < size.height; ++y) {
        const auto* sdl_row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                               y * surface->pitch);
        for (int x = 0; x < size.width; ++x) {
            // RGB888 keeps no alpha.
            if ((got.at(x, y) & 0xFFFFFFu) != (sdl_row[x] & 0xFFFFFFu) && wrong++ == 0) {
                ADD_FAILURE() << "first difference at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    if (enlarged) {
        SDL_DestroyTexture(enlarged);
    }
    SDL_DestroyTexture(frame);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

INSTANTIATE_TEST_SUITE_P(Outputs, Scale, testing::ValuesIn(sizes), size_name);

// At 18 and 22 times SDL's nearest-neighbour enlargement is no longer
// plain repetition (its step is rounded down): every 37th row of the
// picture for a 7680x4320 output.
TEST(FrameScaler, LargeEnlargementsFollowSdlsNearestRule)
{
    const PixelSize size = {7680, 4320};
    ASSERT_EQ(present_geometry(size).scale_y, 22);
    const Picture p = random_picture(5);
    Output want(size);
    reference(p, want, 37);
    Output got(size);
    FrameScaler scaler;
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

TEST(FrameScaler, BarsOnlyWhenTheSizeChangesOrTheyAreAskedFor)
{
    const Picture p = random_picture(3);
    FrameScaler scaler;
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

TEST(FrameScaler, AnEmptyOutputDrawsNothing)
{
    const Picture p = random_picture(4);
    FrameScaler scaler;
    scaler.set_output({0, 0});
    EXPECT_EQ(scaler.geometry().picture, PixelRect{});
    uint32_t pixel = untouched;
    scaler.draw(p.frame.data(), p.colours, &pixel, 4, bar_colour);
    EXPECT_EQ(pixel, untouched);
}

}  // namespace
