// Writes the desktop icon: the stored texture, 256x256, through the stored
// palette at full brightness.
#include <cstdio>
#include <string>
#include <vector>

#include "data/stored_data.h"
#include "png_writer.h"

namespace {

constexpr uint32_t side = 256;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: twirl-make-icon FILE.png\n", stderr);
        return 2;
    }
    std::vector<uint8_t> indices(texture_bytes);
    const FarConstBytes texels = texture();
    for (uint32_t i = 0; i < texture_bytes; ++i) {
        indices[i] = texels.read(static_cast<uint16_t>(i));
    }
    std::string error;
    if (!write_png(argv[1], side, side, indices_to_rgb(indices.data(), indices.size(), master_palette),
                   error)) {
        std::fprintf(stderr, "twirl-make-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
