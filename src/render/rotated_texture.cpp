#include "render/rotated_texture.h"

#include "data/stored_data.h"
#include "data/working_storage.h"

void build_rotated_texture()
{
    const FarConstBytes source = texture();
    const FarBytes copy = rotated_texture();
    // Written from the copy's first byte to its last, reading the texture a
    // column at a time: row j of the copy is column (256 - j) mod 256.
    uint16_t target = 0;
    for (uint16_t j = 0; j < 256; ++j) {
        const uint16_t column = static_cast<uint16_t>((256u - j) & 0xFFu);
        for (uint16_t k = 0; k < 256; ++k) {
            copy.write(target, source.read(static_cast<uint16_t>((k << 8) | column)));
            target = static_cast<uint16_t>(target + 1u);
        }
    }
}
