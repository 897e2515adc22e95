// Variables shared by the system's routines; all zero at program load.
#pragma once

#include "data/types.h"
#include "platform/far_memory.h"

// Fade control (demo control).
extern Palette work_palette;
extern uint8_t fade_level;
extern uint8_t key_count;

// The renderer's six working words, in this order.
extern uint16_t step_u;
extern uint16_t step_v;
extern uint16_t row_step_u;
extern uint16_t row_step_v;
extern TexCoord row_u;
extern TexCoord row_v;

// The texture turned by a quarter turn; undefined until build_rotated_texture.
FarBytes rotated_texture();
