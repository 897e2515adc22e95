// The system's shared types.
#pragma once

#include <stdint.h>

#include "platform/pc_types.h"

// 8.8 fixed-point texture coordinate; wraps modulo 65,536, and its high byte
// is the texel index, which is what tiles the texture over the plane.
using TexCoord = uint16_t;

// 256 steps to the full turn; 64 is a quarter turn.
using Angle = uint8_t;

// 256 signed values indexed by Angle; 256 stands for 1.0.
using TrigTable = int16_t[256];

constexpr uint32_t texture_bytes = 65536;
constexpr uint8_t text_columns = vga_text_columns;
constexpr uint8_t text_rows = vga_text_rows;

// 80x25 cells of character byte (code page 437) and attribute byte.
using TextScreen = uint8_t[text_screen_bytes];
