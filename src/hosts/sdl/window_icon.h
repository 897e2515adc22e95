// The window's icon for task bars and window lists. On X11 it is set at
// several sizes (_NET_WM_ICON), each shrunk from the one given, so that a
// panel finds one close to its own; elsewhere SDL sets the one given.
// SdlScreen::open calls it once the window exists.
#pragma once

#include <stdint.h>

struct SDL_Window;

// pixels: side x side, row by row, 0xAARRGGBB.
void set_window_icon(SDL_Window* window, const uint32_t* pixels, int side);
