// SDL2_gfx's rotozoomSurfaceXY on the motion's frames, without smoothing, 8
// bits in and out. It turns a whole surface into a new one that holds all of
// it, so each frame gives it the patch of the tiled texture that the screen
// shows, and it draws that patch's turned bounding box; no warp.
#include <SDL.h>
#include <SDL2_rotozoom.h>
#include <benchmark/benchmark.h>

#include <math.h>

#include <algorithm>
#include <numbers>
#include <vector>

#include "data/stored_data.h"
#include "frame_counters.h"
#include "motion.h"

namespace {

// 4 x 4 copies of the texture: room for the patch at the smallest zoom.
constexpr int tiles = 4;
constexpr int tiled_side = 256 * tiles;

void BM_SDL2gfxRotozoom(benchmark::State& state)
{
    std::vector<uint8_t> tiled(static_cast<size_t>(tiled_side) * tiled_side);
    for (int y = 0; y < tiled_side; ++y) {
        for (int x = 0; x < tiled_side; ++x) {
            tiled[static_cast<size_t>(y * tiled_side + x)] =
                texture().read(static_cast<uint16_t>((y & 255) << 8 | (x & 255)));
        }
    }

    struct Patch {
        SDL_Surface* surface;
        double degrees;
        double zoom;
    };
    std::vector<Patch> patches;
    for (uint32_t n = 1; n <= motion_length; ++n) {
        const MotionFrame f = motion_frame(n);
        const double turn = 2.0 * std::numbers::pi * f.angle / 256.0;
        const double texels_a_pixel = f.zoom / 256.0;
        const double c = fabs(cos(turn));
        const double s = fabs(sin(turn));
        const int width = std::clamp(static_cast<int>(ceil(texels_a_pixel * (vga_graphics_width * c + vga_graphics_height * s))), 1,
                                     tiled_side);
        const int height = std::clamp(static_cast<int>(ceil(texels_a_pixel * (vga_graphics_width * s + vga_graphics_height * c))),
                                      1, tiled_side);
        // Centred on the scroll's texel, within the tiles.
        const int centre_u = 512 + (f.scroll >> 8);
        const int centre_v = 512 + (f.scroll >> 8);
        const int left = std::clamp(centre_u - width / 2, 0, tiled_side - width);
        const int top = std::clamp(centre_v - height / 2, 0, tiled_side - height);
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            &tiled[static_cast<size_t>(top * tiled_side + left)], width, height, 8, tiled_side, SDL_PIXELFORMAT_INDEX8);
        if (surface == nullptr) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        patches.push_back({surface, f.angle * 360.0 / 256.0, 1.0 / texels_a_pixel});
    }

    uint32_t n = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        const Patch& p = patches[n];
        SDL_Surface* turned = rotozoomSurfaceXY(p.surface, p.degrees, p.zoom, p.zoom, SMOOTHING_OFF);
        if (turned == nullptr) {
            state.SkipWithError("rotozoomSurfaceXY failed");
            break;
        }
        pixels += static_cast<int64_t>(turned->w) * turned->h;
        benchmark::DoNotOptimize(turned->pixels);
        SDL_FreeSurface(turned);
        n = (n + 1) % motion_length;
    }
    count_frames(state);
    // How many pixels it drew a frame, against the screen's 64,000.
    state.counters["drawn/frame"] =
        static_cast<double>(pixels) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    for (const Patch& p : patches) {
        SDL_FreeSurface(p.surface);
    }
}

}  // namespace

BENCHMARK(BM_SDL2gfxRotozoom);
