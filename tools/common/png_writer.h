// Writes 8-bit RGB pictures as PNG files, for previews and recorded frames.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// rgb holds width * height * 3 bytes, top row first. Returns false, with a
// reason in error, when the file cannot be written.
bool write_png(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
               std::string& error);

// A 6-bit DAC component as an 8-bit colour value.
inline uint8_t dac_to_8bit(uint8_t component)
{
    return static_cast<uint8_t>((component * 255u + 31u) / 63u);
}

// Palette indices through a 768-byte 6-bit palette, to 8-bit RGB.
std::vector<uint8_t> indices_to_rgb(const uint8_t* indices, size_t count, const uint8_t* palette);
