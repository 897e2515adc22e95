// The stored palette, end screen and texture, compiled in from the asset
// files at build time.
#include "data/stored_data.h"

const Palette master_palette = {
#include "palette.inc"
};

const TextScreen exit_screen_image = {
#include "exit_screen.inc"
};

namespace {
alignas(16) const uint8_t texture_block[texture_bytes] = {
#include "texture.inc"
};
}

FarConstBytes texture()
{
    return FarConstBytes(texture_block);
}
