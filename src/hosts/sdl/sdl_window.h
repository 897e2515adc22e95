// The desktop host: the virtual PC in an SDL window, shown as a VGA
// monitor shows mode 13h, fed by the host keyboard as scan codes.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct WindowOptions {
    bool windowed = false;  // a window of its own instead of the whole screen
    bool stats = false;     // report the presentation rate on stderr at the end
    // Draws the window's icon at size x size (up to 256), row by row,
    // 0xAARRGGBB, for each size the window sets; no icon when null.
    std::vector<uint32_t> (*icon)(uint32_t size) = nullptr;
};

class SdlScreen;
struct SdlScreenDeleter {
    void operator()(SdlScreen* screen) const;
};
using SdlScreenPtr = std::unique_ptr<SdlScreen, SdlScreenDeleter>;

// Opens the display, the window and its renderer. Null, with the reason in
// error, when there is no display to open.
SdlScreenPtr open_sdl_screen(const WindowOptions& options, std::string& error);

// Runs entry in the window, closes it, and prints the end screen to stdout;
// returns the exit status.
int run_in_window(SdlScreenPtr screen, void (*entry)(), const WindowOptions& options);
