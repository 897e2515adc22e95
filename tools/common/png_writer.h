// Writes 8-bit RGB pictures as PNG files, for previews and recorded frames.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "hosts/common/picture/dac_colour.h"

// rgb holds width * height * 3 bytes, top row first. Returns false, with one
// line naming the file and the reason in error, when it cannot be written.
bool write_png(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
               std::string& error);

// The same picture as the bytes of a PNG file; false, with the reason in
// error, when it cannot be encoded.
bool encode_png(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb, std::vector<uint8_t>& png_bytes,
                std::string& error);

// Palette indices through a 768-byte 6-bit palette, to 8-bit RGB.
std::vector<uint8_t> indices_to_rgb(const uint8_t* indices, size_t count, const uint8_t* palette);
