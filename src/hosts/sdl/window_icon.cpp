#include "hosts/sdl/window_icon.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <iterator>
#include <vector>

namespace {

// The sizes that panels and window lists draw icons at.
constexpr uint32_t icon_sizes[] = {16, 24, 32, 48, 64, 128, 256};

bool set_x11_icons(SDL_Window* window, std::vector<uint32_t> (*icon)(uint32_t))
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    // _NET_WM_ICON: for each size its width, height and pixels, each a
    // long (32 bits of format 32 are carried in longs).
    std::vector<long> data;
    for (uint32_t size : icon_sizes) {
        const std::vector<uint32_t> pixels = icon(size);
        data.push_back(size);
        data.push_back(size);
        data.insert(data.end(), pixels.begin(), pixels.end());
    }
    Display* display = info.info.x11.display;
    XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    XFlush(display);
    return true;
}

}  // namespace

void set_window_icon(SDL_Window* window, std::vector<uint32_t> (*icon)(uint32_t))
{
    if (!icon || set_x11_icons(window, icon)) {
        return;
    }
    constexpr uint32_t largest = icon_sizes[std::size(icon_sizes) - 1];
    std::vector<uint32_t> pixels = icon(largest);
    constexpr int side = static_cast<int>(largest);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), side, side, 32, side * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}
