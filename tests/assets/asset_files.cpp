/*
 * Reads whole asset files into byte vectors for the tests, and reduces a palette entry's three
 * bytes to scale steps.
 */
#include "asset_files.h"

#include <fstream>
#include <iterator>

std::vector<uint8_t> read_file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_asset(const std::string& name)
{
    return read_file_bytes(std::string(TWIRL_SOURCE_DIR) + "/assets/" + name);
}

Steps palette_steps(const std::vector<uint8_t>& palette, int entry)
{
    // Integer halving: 30 gives step 15, 33 gives 16.
    auto step = [&](int c) { return palette[static_cast<std::size_t>(3 * entry + c)] / 2; };
    return {step(0), step(1), step(2)};
}
