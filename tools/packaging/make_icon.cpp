// Writes the desktop icon: the stored texture, 256x256, through the stored
// palette at full brightness, as the window sets it.
#include <cstdio>
#include <string>
#include <vector>

#include "png_writer.h"
#include "twirl/texture_icon.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: twirl-make-icon FILE.png\n", stderr);
        return 2;
    }
    const std::vector<uint32_t> pixels = texture_icon();
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (uint32_t pixel : pixels) {
        rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<uint8_t>(pixel));
    }
    std::string error;
    constexpr uint32_t side = texture_icon_side;
    if (!write_png(argv[1], side, side, rgb, error)) {
        std::fprintf(stderr, "twirl-make-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
