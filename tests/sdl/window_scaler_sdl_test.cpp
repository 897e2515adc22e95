// The window scaler against SDL's own software renderer, which the window
// drew through before it: the same picture, to the bit.
#include <SDL.h>
#include <gtest/gtest.h>

#include "hosts/common/picture/window_scaler.h"
#include "window_pictures.h"

namespace {

class Scale : public testing::TestWithParam<SizeCase> {};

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
                                           vga_graphics_width, vga_graphics_height);
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    void* texels = nullptr;
    int texture_pitch = 0;
    ASSERT_EQ(SDL_LockTexture(frame, nullptr, &texels, &texture_pitch), 0);
    for (int y = 0; y < vga_graphics_height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * texture_pitch);
        for (int x = 0; x < vga_graphics_width; ++x) {
            row[x] = p.colours[p.frame[static_cast<size_t>(y * vga_graphics_width + x)]];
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
    WindowScaler scaler;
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

INSTANTIATE_TEST_SUITE_P(Outputs, Scale, testing::ValuesIn(window_sizes), size_name);

}  // namespace
