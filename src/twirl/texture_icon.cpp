#include "twirl/texture_icon.h"

#include "data/stored_data.h"
#include "hosts/common/dac_colour.h"

std::vector<uint32_t> texture_icon()
{
    uint32_t colours[256];
    dac_rgb_table(master_palette, colours);
    const FarConstBytes texels = texture();
    std::vector<uint32_t> pixels(texture_icon_side * texture_icon_side);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = 0xFF000000u | colours[texels.read(static_cast<uint16_t>(i))];
    }
    return pixels;
}
