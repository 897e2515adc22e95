// The quarter-turned texture copy on a flat host: one static 64 KiB block.
#include "data/working_storage.h"

namespace {
uint8_t rotated_texture_block[texture_bytes];
}

FarBytes rotated_texture()
{
    return FarBytes(rotated_texture_block);
}
