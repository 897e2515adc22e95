// The window's frame scale alone, per frame, on the frames of a run: the
// one-pass scaler into a window-sized buffer, and for comparison the way
// through SDL's software renderer that it replaces (frame texture, whole-
// number enlargement into a target texture, linear shrink into an RGB888
// surface, bars).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <vector>

#include "motion_frames.h"
#include "hosts/common/picture/dac_colour.h"
#include "hosts/common/picture/window_scaler.h"

namespace {

// Builds one table of 256 opaque colours for each frame, ahead of the timed loops, so that palette
// conversion is not measured.
std::vector<std::vector<uint32_t>> cycle_colours()
{
    std::vector<std::vector<uint32_t>> colours;
    for (const ShownFrame& frame : motion_cycle()) {
        std::vector<uint32_t> table(256);
        for (size_t i = 0; i < table.size(); ++i) {
            // Each entry takes three DAC bytes, red first: entry 5 reads bytes 15, 16 and 17.
            table[i] = 0xFF000000u | uint32_t{dac_to_8bit(frame.dac[3 * i])} << 16 |
                       uint32_t{dac_to_8bit(frame.dac[3 * i + 1])} << 8 | dac_to_8bit(frame.dac[3 * i + 2]);
        }
        colours.push_back(std::move(table));
    }
    return colours;
}

void BM_WindowScale(benchmark::State& state, int width, int height)
{
    // The first call makes the whole run, which therefore falls outside the timing. The check also
    // guarantees that frames[0] exists below.
    if (motion_cycle().size() != 512) {
        state.SkipWithError("the run did not show the whole motion");
        return;
    }
    const auto& frames = motion_cycle();
    const auto colours = cycle_colours();
    std::vector<uint32_t> surface(static_cast<size_t>(width) * static_cast<size_t>(height));
    WindowScaler scaler;
    scaler.set_output({width, height});
    // Drawn once before timing, so that what the scaler does only for a new output size is not
    // counted. The last argument is the row length in bytes, four a pixel.
    scaler.draw(frames[0].pixels.data(), colours[0].data(), surface.data(), width * 4);  // and the bars
    size_t next = 0;
    for (auto _ : state) {
        scaler.draw(frames[next].pixels.data(), colours[next].data(), surface.data(), width * 4);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
        next = (next + 1) % frames.size();
    }
}

// Each iteration uploads a frame, fills the bars, enlarges into one texture and shrinks that into
// the surface. The renderer draws in memory, so no window is needed.
void BM_SdlRendererScale(benchmark::State& state, int width, int height)
{
    if (motion_cycle().size() != 512) {
        state.SkipWithError("the run did not show the whole motion");
        return;
    }
    const auto& frames = motion_cycle();
    const auto colours = cycle_colours();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    // A failed surface leaves the renderer null too, so one check covers both.
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const Presentation g = present_geometry({width, height});
    SDL_Texture* frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           vga_graphics_width, vga_graphics_height);
    // Nearest keeps each source pixel a solid block in the enlargement; only the later shrink
    // blends neighbours.
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    SDL_Texture* enlarged = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                              g.prescaled.width, g.prescaled.height);
    SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeLinear);
    const PixelRect& r = g.picture;
    const SDL_Rect picture = {r.x, r.y, r.width, r.height};
    // Top, bottom, left and right. A 1440x1080 picture centred in 1920x1080 would have r.x 240:
    // the first two bars get no height, the others are 240 wide.
    const SDL_Rect bars[] = {
        {0, 0, width, r.y},
        {0, r.y + r.height, width, height - r.y - r.height},
        {0, r.y, r.x, r.height},
        {r.x + r.width, r.y, width - r.x - r.width, r.height},
    };
    size_t next = 0;
    for (auto _ : state) {
        void* texels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(frame, nullptr, &texels, &pitch) == 0) {
            for (int y = 0; y < vga_graphics_height; ++y) {
                // The pitch is in bytes and may exceed the pixels' own width, so the row is found
                // through a byte pointer before the cast.
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
                const uint8_t* source = frames[next].pixels.data() + y * vga_graphics_width;
                for (int x = 0; x < vga_graphics_width; ++x) {
                    row[x] = colours[next][source[x]];
                }
            }
            SDL_UnlockTexture(frame);
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        // The bars go to the surface, so they must be filled before the target changes to the
        // texture.
        SDL_RenderFillRects(renderer, bars, 4);
        SDL_SetRenderTarget(renderer, enlarged);
        SDL_RenderCopy(renderer, frame, nullptr, nullptr);
        // Back to the surface: the enlarged texture cannot be the source of a copy while it is
        // still the target.
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, enlarged, nullptr, &picture);
        // Carries out any drawing SDL still has queued, so that it falls within this iteration's
        // time.
        SDL_RenderPresent(renderer);
        benchmark::DoNotOptimize(surface->pixels);
        next = (next + 1) % frames.size();
    }
    // Textures go before the renderer that owns them, and the surface last, since the renderer
    // draws into it.
    SDL_DestroyTexture(enlarged);
    SDL_DestroyTexture(frame);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

}  // namespace

// The second argument only names the case; the numbers after it are the width and height passed.
// No frames/s is counted here, so these cases stay out of the summary after the table.
BENCHMARK_CAPTURE(BM_WindowScale, 1024x768, 1024, 768)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowScale, 1920x1080, 1920, 1080)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowScale, 2560x1440, 2560, 1440)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowScale, 3840x2160, 3840, 2160)->Unit(benchmark::kMicrosecond);
// Same sizes as two of the cases above, so the two ways can be compared directly.
BENCHMARK_CAPTURE(BM_SdlRendererScale, 1920x1080, 1920, 1080)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SdlRendererScale, 3840x2160, 3840, 2160)->Unit(benchmark::kMicrosecond);
