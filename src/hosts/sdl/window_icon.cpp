#include "hosts/sdl/window_icon.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace {

// The sizes that panels and window lists draw icons at.
constexpr int icon_sizes[] = {16, 24, 32, 48, 64, 128, 256};

// Each pixel of the smaller icon the average of the source pixels whose
// centres fall in it.
std::vector<uint32_t> shrink(const uint32_t* pixels, int side, int size)
{
    std::vector<uint32_t> out(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (int y = 0; y < size; ++y) {
        const int y0 = y * side / size;
        const int y1 = (y + 1) * side / size;
        for (int x = 0; x < size; ++x) {
            const int x0 = x * side / size;
            const int x1 = (x + 1) * side / size;
            uint32_t sums[4] = {};
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const uint32_t p = pixels[sy * side + sx];
                    for (int c = 0; c < 4; ++c) {
                        sums[c] += (p >> (8 * c)) & 0xFFu;
                    }
                }
            }
            const uint32_t count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c) {
                p |= ((sums[c] + count / 2) / count) << (8 * c);
            }
            out[static_cast<size_t>(y * size + x)] = p;
        }
    }
    return out;
}

bool set_x11_icons(SDL_Window* window, const uint32_t* pixels, int side)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    // _NET_WM_ICON: for each size its width, height and pixels, each a
    // long (32 bits of format 32 are carried in longs).
    std::vector<long> data;
    for (int size : icon_sizes) {
        if (size > side) {
            continue;
        }
        const std::vector<uint32_t> icon = size == side ? std::vector<uint32_t>(pixels, pixels + side * side)
                                                        : shrink(pixels, side, size);
        data.push_back(size);
        data.push_back(size);
        data.insert(data.end(), icon.begin(), icon.end());
    }
    Display* display = info.info.x11.display;
    XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    XFlush(display);
    return true;
}

}  // namespace

void set_window_icon(SDL_Window* window, const uint32_t* pixels, int side)
{
    if (!pixels || side <= 0 || set_x11_icons(window, pixels, side)) {
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), side, side, 32,
                                                              side * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}
