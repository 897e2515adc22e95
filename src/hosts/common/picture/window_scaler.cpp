#include "hosts/common/picture/window_scaler.h"

#include <string.h>

// The row loops vectorise well, and twice as wide where the CPU has AVX2:
// both are built, and the one the CPU can run is chosen when loaded.
#if defined(__x86_64__) && defined(__GNUC__)
#define ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define ROW_LOOP
#endif

namespace {

// A colour's four bytes, in the order they lie in memory, as four 16-bit
// lanes of a word (likewise in memory order), so that one multiplication
// weighs all four.
uint64_t spread(uint32_t colour)
{
    uint8_t bytes[4];
    memcpy(bytes, &colour, sizeof bytes);
    const uint16_t lanes[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
    uint64_t word;
    memcpy(&word, lanes, sizeof word);
    return word;
}

// A row between no two frame rows: each byte its blend shifted down.
ROW_LOOP void plain_row(uint8_t* __restrict out, const uint16_t* __restrict blend, size_t lanes)
{
    for (size_t i = 0; i < lanes; ++i) {
        out[i] = static_cast<uint8_t>(blend[i] >> 7);
    }
}

// A row between two frame rows, the lower with weight w of 128.
ROW_LOOP void blended_rows(uint8_t* __restrict out, const uint16_t* __restrict upper,
                           const uint16_t* __restrict lower, uint32_t w, size_t lanes)
{
    for (size_t i = 0; i < lanes; ++i) {
        out[i] = static_cast<uint8_t>(((128 - w) * upper[i] + w * lower[i]) >> 14);
    }
}

}  // namespace

void WindowScaler::make_taps(int frame_size, int scale, int shown, std::vector<Tap>& taps)
{
    const int64_t enlarged = int64_t{frame_size} * scale;
    // The nearest-neighbour enlargement.
    const int64_t increment = (int64_t{frame_size} << 16) / enlarged;
    auto frame_pixel = [&](int64_t j) { return static_cast<uint16_t>((increment / 2 + j * increment) >> 16); };
    // The bilinear shrink.
    const int64_t step = (enlarged << 16) / shown;
    const int64_t start = (step * 32768 + 0x8000) / 65536 - 32768;
    taps.resize(static_cast<size_t>(shown));
    for (int i = 0; i < shown; ++i) {
        const int64_t position = start + i * step;
        Tap tap;
        if (position < 0) {
            tap = {frame_pixel(0), frame_pixel(0), 0};
        } else if ((position >> 16) > enlarged - 2) {
            tap = {frame_pixel(enlarged - 1), frame_pixel(enlarged - 1), 0};
        } else {
            const int64_t j = position >> 16;
            tap = {frame_pixel(j), frame_pixel(j + 1), static_cast<uint32_t>((position >> 9) & 127)};
        }
        if (tap.first == tap.second) {
            tap.weight = 0;  // the same pixel either side
        }
        taps[static_cast<size_t>(i)] = tap;
    }
}

void WindowScaler::set_output(PixelSize output)
{
    if (sized_ && output == output_) {
        return;
    }
    sized_ = true;
    output_ = output;
    geometry_ = present_geometry(output);
    bars_due_ = true;
    const PixelRect& picture = geometry_.picture;
    if (picture.width == 0) {
        columns_.clear();
        rows_.clear();
        return;
    }
    make_taps(vga_graphics_width, geometry_.scale_x, picture.width, columns_);
    make_taps(vga_graphics_height, geometry_.scale_y, picture.height, rows_);
    repeats_row_.assign(rows_.size(), false);
    for (size_t y = 1; y < rows_.size(); ++y) {
        const Tap& a = rows_[y - 1];
        const Tap& b = rows_[y];
        repeats_row_[y] = a.first == b.first && a.second == b.second && a.weight == b.weight;
    }
    for (std::vector<uint16_t>& blend : blends_) {
        blend.resize(4 * columns_.size());
    }
}

// The horizontal blends of a frame row, made once a frame for each row used.
const uint16_t* WindowScaler::blended_row(const uint8_t* frame, int row)
{
    const size_t slot = static_cast<size_t>(row & 1);  // two rows in use are next to each other
    uint16_t* blend = blends_[slot].data();
    if (blend_rows_[slot] != row) {
        blend_rows_[slot] = row;
        const uint8_t* source = frame + row * vga_graphics_width;
        const size_t width = columns_.size();
        const Tap* taps = columns_.data();
        for (size_t x = 0; x < width; ++x) {
            const Tap tap = taps[x];
            const uint64_t lanes =
                spread_[source[tap.first]] * (128 - tap.weight) + spread_[source[tap.second]] * tap.weight;
            memcpy(blend + 4 * x, &lanes, sizeof lanes);
        }
    }
    return blend;
}

void WindowScaler::draw_bars(uint32_t* pixels, ptrdiff_t pitch, uint32_t colour) const
{
    const PixelRect& r = geometry_.picture;
    auto fill = [&](int x, int y, int width, int height) {
        for (int row = y; row < y + height; ++row) {
            uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + row * pitch) + x;
            for (int column = 0; column < width; ++column) {
                line[column] = colour;
            }
        }
    };
    if (r.width == 0) {
        fill(0, 0, output_.width, output_.height);
        return;
    }
    fill(0, 0, output_.width, r.y);
    fill(0, r.y + r.height, output_.width, output_.height - r.y - r.height);
    fill(0, r.y, r.x, r.height);
    fill(r.x + r.width, r.y, output_.width - r.x - r.width, r.height);
}

bool WindowScaler::draw(const uint8_t* frame, const uint32_t colours[256], uint32_t* pixels, ptrdiff_t pitch,
                       uint32_t bar_colour)
{
    const bool bars = bars_due_;
    if (bars) {
        draw_bars(pixels, pitch, bar_colour);
        bars_due_ = false;
    }
    const PixelRect& r = geometry_.picture;
    if (r.width == 0) {
        return bars;
    }
    for (size_t i = 0; i < 256; ++i) {
        spread_[i] = spread(colours[i]);
    }
    blend_rows_[0] = blend_rows_[1] = -1;
    const size_t width = columns_.size();
    auto line = [&](size_t y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                           (static_cast<ptrdiff_t>(r.y) + static_cast<ptrdiff_t>(y)) * pitch) +
               r.x;
    };
    for (size_t y = 0; y < rows_.size(); ++y) {
        uint32_t* out = line(y);
        if (repeats_row_[y]) {
            memcpy(out, line(y - 1), width * sizeof(uint32_t));
            continue;
        }
        // Byte by byte, each output byte from its lane of the blends.
        const Tap tap = rows_[y];
        const uint16_t* upper = blended_row(frame, tap.first);
        if (tap.weight == 0) {
            plain_row(reinterpret_cast<uint8_t*>(out), upper, 4 * width);
        } else {
            blended_rows(reinterpret_cast<uint8_t*>(out), upper, blended_row(frame, tap.second), tap.weight,
                         4 * width);
        }
    }
    return bars;
}
