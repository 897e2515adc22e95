/*
 * Defines mutable globals with external linkage, which start as zero.
 */
#include "data/working_storage.h"

Palette work_palette;
uint8_t fade_level;
uint8_t key_count;

uint16_t step_u;
uint16_t step_v;
uint16_t row_step_u;
uint16_t row_step_v;
TexCoord row_u;
TexCoord row_v;
