// What the window scaler's tests draw: random frames and colour tables,
// output buffers whose rows run on past the output, and the output sizes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/common/picture/presentation_geometry.h"

inline constexpr uint32_t bar_colour = 0x00000000u;
inline constexpr uint32_t untouched = 0xDEADBEEFu;  // where nothing may be written
inline constexpr int spare_pixels = 5;              // at the end of each output row

struct Picture {
    std::vector<uint8_t> frame;
    uint32_t colours[256];
};

inline Picture random_picture(uint32_t seed)
{
    std::mt19937 random(seed);
    Picture p;
    p.frame.resize(frame_buffer_bytes);
    for (uint8_t& index : p.frame) {
        index = static_cast<uint8_t>(random());
    }
    for (uint32_t& colour : p.colours) {
        colour = static_cast<uint32_t>(random());
    }
    return p;
}

// An output buffer whose rows are longer than the output, the spare pixels
// marked.
struct Output {
    PixelSize size;
    std::vector<uint32_t> pixels;

    explicit Output(PixelSize s)
        : size(s), pixels(static_cast<size_t>(s.width + spare_pixels) * static_cast<size_t>(s.height), untouched)
    {
    }
    ptrdiff_t pitch() const { return static_cast<ptrdiff_t>(size.width + spare_pixels) * 4; }
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y * (size.width + spare_pixels) + x)]; }
};

struct SizeCase {
    PixelSize output;
};

inline void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.output.width << "x" << c.output.height;
}

inline std::string size_name(const testing::TestParamInfo<SizeCase>& info)
{
    return std::to_string(info.param.output.width) + "x" + std::to_string(info.param.output.height);
}

// The output sizes both kinds of reference are drawn at.
inline const SizeCase window_sizes[] = {
    {{640, 480}},   {{1024, 768}},  {{1920, 1080}}, {{2560, 1440}}, {{3840, 2160}}, {{1001, 777}},
    {{1, 1}},       {{960, 720}},   {{1600, 1200}},  // 1600x1200: whole-number enlargements, no blending
    {{1080, 1920}}, {{320, 200}},   {{3, 1000}},
};
