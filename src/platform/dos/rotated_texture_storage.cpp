// The quarter-turned texture copy on DOS: the 64 KiB block right after the
// program's near segment, which the executable's header reserves.
#include "data/working_storage.h"

// Set by the start-up code.
extern "C" uint16_t dos_rotated_texture_segment;
uint16_t dos_rotated_texture_segment;

FarBytes rotated_texture()
{
    return FarBytes::at_segment(dos_rotated_texture_segment);
}
