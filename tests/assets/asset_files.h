// The committed asset files, as the program compiles them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of assets/<name> in the source tree; empty if it cannot be read.
std::vector<uint8_t> read_file_bytes(const std::string& path);
std::vector<uint8_t> read_asset(const std::string& name);

// Palette entries as steps of the DAC's 32-step scale (value 2k or 2k + 1).
struct Steps {
    int r, g, b;
};
Steps palette_steps(const std::vector<uint8_t>& palette, int entry);
