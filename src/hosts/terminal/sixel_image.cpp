#include "hosts/terminal/sixel_image.h"

#include <algorithm>

#include "hosts/common/dac_colour.h"

namespace {

constexpr unsigned frame_width = 320;
constexpr unsigned frame_height = 200;
constexpr unsigned frame_pixels = frame_width * frame_height;
constexpr uint16_t not_in_band = 0xFFFF;

void append_number(std::string& out, unsigned value)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        out += digits[--n];
    }
}

// A sixel repeated count times: as a repeat where that is shorter.
void append_run(std::string& out, char sixel, unsigned count)
{
    if (count > 3) {
        out += '!';
        append_number(out, count);
        out += sixel;
    } else {
        out.append(count, sixel);
    }
}

// An 8-bit component as the nearest whole percent (no value is a tie).
unsigned percent(uint8_t component)
{
    return (component * 100u + 127u) / 255u;
}

}  // namespace

SixelEncoder::SixelEncoder()
{
    std::fill(std::begin(first_), std::end(first_), not_in_band);
}

void SixelEncoder::map_columns(unsigned width_px)
{
    columns_.clear();
    for (unsigned x = 0; x < width_px; ++x) {
        const auto source = static_cast<uint16_t>(sixel_source_index(x, width_px, frame_width));
        if (!columns_.empty() && columns_.back().source == source) {
            ++columns_.back().count;
        } else {
            columns_.push_back({source, 1});
        }
    }
    masks_.assign(size_t{256} * columns_.size(), 0);
    mapped_width_ = width_px;
}

// Gives each colour the frame uses a register, one per distinct colour as
// the terminal will show it, and defines them.
void SixelEncoder::number_registers(const uint8_t* frame_buffer, const uint8_t* dac, std::string& out)
{
    bool used[256] = {};
    for (unsigned i = 0; i < frame_pixels; ++i) {
        used[frame_buffer[i]] = true;
    }
    uint32_t register_colour[256];
    register_count_ = 0;
    for (unsigned index = 0; index < 256; ++index) {
        if (!used[index]) {
            continue;
        }
        const unsigned r = percent(dac_to_8bit(dac[3 * index]));
        const unsigned g = percent(dac_to_8bit(dac[3 * index + 1]));
        const unsigned b = percent(dac_to_8bit(dac[3 * index + 2]));
        const uint32_t colour = (r << 16) | (g << 8) | b;
        unsigned n = 0;
        while (n < register_count_ && register_colour[n] != colour) {
            ++n;
        }
        register_of_[index] = static_cast<uint8_t>(n);
        if (n < register_count_) {
            continue;
        }
        register_colour[register_count_++] = colour;
        out += '#';
        append_number(out, n);
        out += ";2;";
        append_number(out, r);
        out += ';';
        append_number(out, g);
        out += ';';
        append_number(out, b);
    }
}

void SixelEncoder::encode_band(std::string& out, const uint8_t* const rows[6], unsigned row_count)
{
    const auto runs = static_cast<uint16_t>(columns_.size());
    unsigned band_count = 0;
    for (unsigned k = 0; k < row_count; ++k) {
        const uint8_t* row = rows[k];
        const auto bit = static_cast<uint8_t>(1u << k);
        for (uint16_t j = 0; j < runs; ++j) {
            const uint8_t r = register_of_[row[columns_[j].source]];
            masks_[size_t{r} * runs + j] |= bit;
            if (first_[r] == not_in_band) {
                band_registers_[band_count++] = r;
                first_[r] = j;
                last_[r] = j;
            } else {
                first_[r] = std::min(first_[r], j);
                last_[r] = std::max(last_[r], j);
            }
        }
    }
    for (unsigned n = 0; n < band_count; ++n) {
        const uint8_t r = band_registers_[n];
        if (n > 0) {
            out += '$';
        }
        out += '#';
        append_number(out, r);
        uint8_t* mask = &masks_[size_t{r} * runs];
        // The columns before the register's first are blank.
        char sixel = '?';
        unsigned count = 0;
        for (uint16_t j = 0; j < first_[r]; ++j) {
            count += columns_[j].count;
        }
        for (uint16_t j = first_[r]; j <= last_[r]; ++j) {
            const char next = static_cast<char>('?' + mask[j]);
            if (next != sixel) {
                append_run(out, sixel, count);
                sixel = next;
                count = 0;
            }
            count += columns_[j].count;
            mask[j] = 0;
        }
        append_run(out, sixel, count);
        first_[r] = not_in_band;
    }
}

void SixelEncoder::append_frame(std::string& out, const uint8_t* frame_buffer, const uint8_t* dac, unsigned width_px,
                                unsigned height_px)
{
    if (width_px == 0 || height_px == 0) {
        return;
    }
    width_px = std::min(width_px, sixel_max_side);
    height_px = std::min(height_px, sixel_max_side);
    if (width_px != mapped_width_) {
        map_columns(width_px);
    }
    // 1:1 pixels, pixels not drawn left as they are (every one is drawn).
    out += "\x1bP9;1;0q\"1;1;";
    append_number(out, width_px);
    out += ';';
    append_number(out, height_px);
    number_registers(frame_buffer, dac, out);
    for (unsigned top = 0; top < height_px; top += 6) {
        const uint8_t* rows[6];
        const unsigned row_count = std::min(6u, height_px - top);
        for (unsigned k = 0; k < row_count; ++k) {
            rows[k] = frame_buffer + size_t{sixel_source_index(top + k, height_px, frame_height)} * frame_width;
        }
        if (top > 0) {
            out += '-';
        }
        encode_band(out, rows, row_count);
    }
    out += "\x1b\\";
}

void append_sixel_frame(std::string& out, const uint8_t* frame_buffer, const uint8_t* dac, unsigned width_px,
                        unsigned height_px)
{
    SixelEncoder encoder;
    encoder.append_frame(out, frame_buffer, dac, width_px, height_px);
}
