// The window's one-pass scaler: the 320x200 frame through a table of 256
// colours straight into a 32-bit pixel buffer (a window's surface), at the
// place present_geometry gives, for any host that draws pixels itself.
//
// The picture is the one that a whole-number nearest-neighbour enlargement
// to `prescaled` followed by SDL2's bilinear shrink to the picture
// (SDL_SoftStretchLinear, as its software renderer draws a texture scaled
// linearly) would give, to the bit: each output pixel blends at most two
// frame pixels along each axis, so only the edges between frame pixels are
// blended.
//
// What SDL2 computes (2.0.16 and later, in its SSE2 and NEON code; only its
// plain C fallback rounds between the two passes), along each axis from n
// pixels to m, with steps of 1/65536:
//   step = (n << 16) / m, start = (step + 1) / 2 - 32768,
//   p(i) = start + i * step;
//   p(i) < 0: pixel 0; p(i) >> 16 > n - 2: pixel n - 1;
//   otherwise pixels j = p(i) >> 16 and j + 1 with weights 128 - f and f,
//   f = (p(i) >> 9) & 127.
// Each channel is then ((128 - fx) * ((128 - fy) * a + fy * c) +
// fx * ((128 - fy) * b + fy * d)) >> 14, for a and b in the upper row, c
// and d in the lower one: no rounding until the end. Its nearest-neighbour
// enlargement takes frame pixel (inc / 2 + j * inc) >> 16 for enlarged pixel
// j, inc = (frame size << 16) / enlarged size.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "hosts/common/picture/presentation_geometry.h"

class WindowScaler {
public:
    // The output's size. The tables for it are made only when it changes,
    // and then the bars around the picture are drawn with the next frame.
    void set_output(PixelSize output);

    const Presentation& geometry() const { return geometry_; }

    // The output's pixels were lost: the next frame draws the bars again.
    void redraw_bars() { bars_due_ = true; }

    bool bars_due() const { return bars_due_; }

    // Draws the frame (320x200 colour indices, row-major) through colours
    // (in the output's own 32-bit format; all four bytes are blended alike)
    // into pixels, the output's top left, rows pitch bytes apart; and the
    // bars in bar_colour when they are due. Returns whether it drew them,
    // that is whether more than the picture changed.
    bool draw(const uint8_t* frame, const uint32_t colours[256], uint32_t* pixels, ptrdiff_t pitch,
              uint32_t bar_colour = 0);

private:
    // An output pixel's two frame pixels along one axis, and the weight
    // (of 128) of the second.
    struct Tap {
        uint16_t first;
        uint16_t second;
        uint32_t weight;
    };

    static void make_taps(int frame_size, int scale, int shown, std::vector<Tap>& taps);
    const uint16_t* blended_row(const uint8_t* frame, int row);
    void draw_bars(uint32_t* pixels, ptrdiff_t pitch, uint32_t colour) const;

    bool sized_ = false;
    PixelSize output_;
    Presentation geometry_;
    bool bars_due_ = true;
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    std::vector<bool> repeats_row_;  // by output row: the same as the row above

    // Each colour with its four bytes in 16-bit lanes; and for the two
    // frame rows last used, every output column's horizontal blend of each
    // byte, 128 times the byte (before the shift).
    uint64_t spread_[256] = {};
    std::vector<uint16_t> blends_[2];
    int blend_rows_[2] = {-1, -1};
};
