// The data stored in the program, read-only for the whole run.
#pragma once

#include "data/types.h"
#include "platform/far_memory.h"

extern const Palette master_palette;
extern const TrigTable sine_table;
extern const TrigTable cosine_table;
extern const TextScreen exit_screen_image;

// The 256x256 picture, byte v*256 + u; a 64 KiB block of its own.
FarConstBytes texture();
