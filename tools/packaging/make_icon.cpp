// Writes the desktop icon at one size: the stored texture through the
// stored palette at full brightness, its background transparent, as 8-bit
// RGBA.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "twirl/texture_icon.h"

namespace {

// No error handlers are passed, so libpng prints its own message to stderr before it jumps back
// here.
bool write_rgba_png(const char* path, uint32_t size, const std::vector<uint8_t>& rgba)
{
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The order matters: png_jmpbuf needs a valid png, so setjmp is reached after both structures
    // exist. Errors in the calls below land in this branch, which frees them and closes the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < size; ++y) {
        // Rows are size * 4 bytes apart: row 2 of a 48-pixel icon starts at byte 384.
        png_write_row(png, &rgba[static_cast<size_t>(y) * size * 4]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what is still buffered, so its result counts too.
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // A wrong number of arguments and a SIZE without digits both become 0 and end in the usage
    // text.
    const uint32_t size = argc == 3 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 0;
    if (size == 0 || size > texture_icon_side) {
        std::fputs("usage: twirl-make-icon SIZE FILE.png (SIZE 1 to 256)\n", stderr);
        return 2;
    }
    if (!write_rgba_png(argv[2], size, texture_icon_rgba(size))) {
        std::fprintf(stderr, "twirl-make-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
