#include "hosts/terminal/kitty_graphics.h"

#include <zlib.h>

#include <new>
#include <vector>

#include "hosts/common/dac_colour.h"

namespace {

constexpr unsigned frame_width = 320;
constexpr unsigned frame_height = 200;
constexpr unsigned frame_pixels = frame_width * frame_height;
constexpr size_t rgb_bytes = size_t{frame_pixels} * 3;
// Base64 bytes in a chunk, and the raw bytes they carry.
constexpr size_t chunk_base64 = 4096;
constexpr size_t chunk_raw = chunk_base64 / 4 * 3;

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void append_number(std::string& out, uint32_t value)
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

void append_base64(std::string& out, const uint8_t* data, size_t size)
{
    const size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    char* p = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        p[0] = base64_digits[v >> 18];
        p[1] = base64_digits[(v >> 12) & 63];
        p[2] = base64_digits[(v >> 6) & 63];
        p[3] = base64_digits[v & 63];
        p += 4;
    }
    if (i < size) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (i + 1 < size ? uint32_t{data[i + 1]} << 8 : 0u);
        p[0] = base64_digits[v >> 18];
        p[1] = base64_digits[(v >> 12) & 63];
        p[2] = i + 1 < size ? base64_digits[(v >> 6) & 63] : '=';
        p[3] = '=';
    }
}

int zlib_strategy(KittyStrategy strategy)
{
    switch (strategy) {
    case KittyStrategy::filtered:
        return Z_FILTERED;
    case KittyStrategy::huffman_only:
        return Z_HUFFMAN_ONLY;
    case KittyStrategy::rle:
        return Z_RLE;
    case KittyStrategy::standard:
        break;
    }
    return Z_DEFAULT_STRATEGY;
}

// The zlib-compressed image in base64, chunked: the first chunk carries
// the keys, every chunk but the last says more follow (m=1) and holds a
// whole number of base64 quads, and each is quiet.
void append_chunks(std::string& out, const uint8_t* data, size_t size, uint32_t image_id, KittyPlacement placement)
{
    out.reserve(out.size() + size / 3 * 4 + (size / chunk_raw + 1) * 16 + 96);
    size_t offset = 0;
    do {
        const size_t take = size - offset < chunk_raw ? size - offset : chunk_raw;
        const bool more = offset + take < size;
        out += "\x1b_G";
        if (offset == 0) {
            out += "a=T,f=24,o=z,s=320,v=200,i=";
            append_number(out, image_id);
            out += ",p=1,c=";
            append_number(out, placement.columns);
            out += ",r=";
            append_number(out, placement.rows);
            out += ",C=1,";
        }
        out += more ? "q=2,m=1;" : "q=2,m=0;";
        append_base64(out, data + offset, take);
        out += "\x1b\\";
        offset += take;
    } while (offset < size);
}

}  // namespace

// The RGB frame and its zlib stream, kept from frame to frame.
struct KittyDeflater {
    z_stream stream{};
    std::vector<uint8_t> rgb = std::vector<uint8_t>(rgb_bytes);
    std::vector<uint8_t> packed;

    explicit KittyDeflater(KittyCompression compression)
    {
        const int level = compression.level < 1 ? 1 : compression.level > 9 ? 9 : compression.level;
        if (deflateInit2(&stream, level, Z_DEFLATED, 15, 8, zlib_strategy(compression.strategy)) != Z_OK) {
            throw std::bad_alloc();  // the one way it fails with these arguments
        }
        packed.resize(deflateBound(&stream, rgb_bytes));
    }
    ~KittyDeflater() { deflateEnd(&stream); }
    KittyDeflater(const KittyDeflater&) = delete;
    KittyDeflater& operator=(const KittyDeflater&) = delete;

    // The frame through the DAC rule as RGB, compressed; its size.
    size_t pack(const uint8_t* frame_buffer, const uint8_t* dac)
    {
        uint8_t colours[256][3];
        for (unsigned i = 0; i < 256; ++i) {
            for (unsigned c = 0; c < 3; ++c) {
                colours[i][c] = dac_to_8bit(dac[3 * i + c]);
            }
        }
        uint8_t* p = rgb.data();
        for (unsigned i = 0; i < frame_pixels; ++i, p += 3) {
            const uint8_t* colour = colours[frame_buffer[i]];
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
        deflateReset(&stream);
        stream.next_in = rgb.data();
        stream.avail_in = static_cast<uInt>(rgb.size());
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        // deflateBound's room is enough for one call to finish the stream.
        deflate(&stream, Z_FINISH);
        return packed.size() - stream.avail_out;
    }
};

KittyFrameEncoder::KittyFrameEncoder(uint32_t image_id, KittyCompression compression)
    : image_id_(image_id), deflater_(std::make_unique<KittyDeflater>(compression))
{
}

KittyFrameEncoder::~KittyFrameEncoder() = default;

void KittyFrameEncoder::append_frame(std::string& out, const uint8_t* frame_buffer, const uint8_t* dac,
                                     KittyPlacement placement)
{
    const size_t size = deflater_->pack(frame_buffer, dac);
    const uint32_t id = next_image_id();
    append_chunks(out, deflater_->packed.data(), size, id, placement);
    if (shown_) {
        append_kitty_delete(out, second_ ? image_id_ : image_id_ + 1);
    }
    shown_ = true;
    second_ = !second_;
}

void KittyFrameEncoder::append_delete(std::string& out) const
{
    append_kitty_delete(out, image_id_);
    append_kitty_delete(out, image_id_ + 1);
}

void append_kitty_frame(std::string& out, const uint8_t* frame_buffer, const uint8_t* dac, uint32_t image_id,
                        KittyPlacement placement)
{
    KittyDeflater deflater(default_kitty_compression);
    const size_t size = deflater.pack(frame_buffer, dac);
    append_chunks(out, deflater.packed.data(), size, image_id, placement);
}

void append_kitty_delete(std::string& out, uint32_t image_id)
{
    out += "\x1b_Ga=d,d=I,i=";
    append_number(out, image_id);
    out += ",q=2\x1b\\";
}
