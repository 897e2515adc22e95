// The window's icon for task bars and window lists. On X11 it is set at
// several sizes (_NET_WM_ICON), each drawn by icon, so that a panel finds
// one close to its own; elsewhere SDL sets the largest. open_sdl_screen
// calls it once the window exists.
#pragma once

#include <stdint.h>

#include <vector>

struct SDL_Window;

// icon(size): size x size pixels, row by row, 0xAARRGGBB; nothing is set
// when it is null.
void set_window_icon(SDL_Window* window, std::vector<uint32_t> (*icon)(uint32_t size));
