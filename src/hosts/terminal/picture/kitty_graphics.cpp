#include "hosts/terminal/picture/kitty_graphics.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

#include "hosts/common/picture/dac_colour.h"
#include "hosts/terminal/tty/decimal.h"
#include "platform/pc_types.h"

namespace {

constexpr unsigned frame_width = vga_graphics_width;
constexpr unsigned frame_height = vga_graphics_height;
// The transmission's keys name the size: s=320,v=200.
static_assert(vga_graphics_width == 320 && vga_graphics_height == 200);
constexpr unsigned frame_pixels = frame_width * frame_height;
constexpr size_t rgb_bytes = size_t{frame_pixels} * 3;
// Base64 bytes in a chunk, and the raw bytes they carry.
constexpr size_t chunk_base64 = 4096;
constexpr size_t chunk_raw = chunk_base64 / 4 * 3;

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

// The payload in base64, chunked: the first chunk carries
// the keys, every chunk but the last says more follow (m=1) and holds a
// whole number of base64 quads, and each is quiet.
void append_chunks(std::string& out, const uint8_t* data, size_t size, KittyFormat format, uint32_t image_id,
                   const PicturePlacement& placement)
{
    out.reserve(out.size() + size / 3 * 4 + (size / chunk_raw + 1) * 16 + 96);
    size_t offset = 0;
    do {
        const size_t take = size - offset < chunk_raw ? size - offset : chunk_raw;
        const bool more = offset + take < size;
        out += "\x1b_G";
        if (offset == 0) {
            out += format == KittyFormat::rgb ? "a=T,f=24,o=z,s=320,v=200,i=" : "a=T,f=100,i=";
            append_decimal(out, image_id);
            out += ",p=1,c=";
            append_decimal(out, static_cast<uint32_t>(placement.columns));
            out += ",r=";
            append_decimal(out, static_cast<uint32_t>(placement.rows));
            out += ",C=1,";
        }
        out += more ? "q=2,m=1;" : "q=2,m=0;";
        append_base64(out, data + offset, take);
        out += "\x1b\\";
        offset += take;
    } while (offset < size);
}

}  // namespace

// The frame's payload and its zlib stream, kept from frame to frame.
struct KittyDeflater {
    z_stream stream{};
    KittyFormat format;
    std::vector<uint8_t> input;  // RGB, or PNG rows (a filter byte and 320 indices)
    std::vector<uint8_t> packed;

    explicit KittyDeflater(KittyCompression compression)
        : format(compression.format),
          input(format == KittyFormat::rgb ? rgb_bytes : size_t{frame_height} * (frame_width + 1))
    {
        const int level = compression.level < 1 ? 1 : compression.level > 9 ? 9 : compression.level;
        if (deflateInit2(&stream, level, Z_DEFLATED, 15, 8, zlib_strategy(compression.strategy)) != Z_OK) {
            throw std::bad_alloc();  // the one way it fails with these arguments
        }
        packed.resize(png_head_bytes + deflateBound(&stream, input.size()) + png_tail_bytes);
    }
    ~KittyDeflater() { deflateEnd(&stream); }
    KittyDeflater(const KittyDeflater&) = delete;
    KittyDeflater& operator=(const KittyDeflater&) = delete;

    // The payload of a frame in packed; its size.
    size_t pack(const uint8_t* frame_buffer, const uint8_t* dac)
    {
        uint8_t colours[256][3];
        for (unsigned i = 0; i < 256; ++i) {
            for (unsigned c = 0; c < 3; ++c) {
                colours[i][c] = dac_to_8bit(dac[3 * i + c]);
            }
        }
        if (format == KittyFormat::rgb) {
            uint8_t* p = input.data();
            for (unsigned i = 0; i < frame_pixels; ++i, p += 3) {
                const uint8_t* colour = colours[frame_buffer[i]];
                p[0] = colour[0];
                p[1] = colour[1];
                p[2] = colour[2];
            }
            return deflate_input(packed.data());
        }
        for (unsigned y = 0; y < frame_height; ++y) {
            uint8_t* row = &input[size_t{y} * (frame_width + 1)];
            row[0] = 0;  // no filter: differences of palette indices mean nothing
            std::copy(frame_buffer + y * frame_width, frame_buffer + (y + 1) * frame_width, row + 1);
        }
        return pack_png(colours);
    }

    size_t deflate_input(uint8_t* to)
    {
        deflateReset(&stream);
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = to;
        stream.avail_out = static_cast<uInt>(packed.data() + packed.size() - to);
        // deflateBound's room is enough for one call to finish the stream.
        deflate(&stream, Z_FINISH);
        return static_cast<size_t>(stream.next_out - to);
    }

    // An 8-bit palette PNG: the signature, IHDR, PLTE (all 256 colours),
    // IDAT (the zlib stream of the rows) and IEND.
    static constexpr size_t png_head_bytes = 8 + 25 + 12 + 768 + 8;
    static constexpr size_t png_tail_bytes = 4 + 12;

    size_t pack_png(const uint8_t colours[256][3])
    {
        uint8_t* p = packed.data();
        const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        p = std::copy(signature, signature + 8, p);
        const uint8_t header[13] = {0, 0, frame_width >> 8, frame_width & 0xFF, 0, 0, 0, frame_height,
                                    8, 3, 0, 0, 0};  // 8 bits, palette, deflate, the standard filters, no interlace
        p = put_chunk(p, "IHDR", header, 13);
        p = put_chunk(p, "PLTE", &colours[0][0], 768);
        uint8_t* idat = p;
        const size_t size = deflate_input(idat + 8);
        put_be32(idat, static_cast<uint32_t>(size));
        std::copy_n("IDAT", 4, idat + 4);
        p = idat + 8 + size;
        put_be32(p, static_cast<uint32_t>(crc32(0, idat + 4, static_cast<uInt>(size + 4))));
        p = put_chunk(p + 4, "IEND", nullptr, 0);
        return static_cast<size_t>(p - packed.data());
    }

    static void put_be32(uint8_t* p, uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    }

    static uint8_t* put_chunk(uint8_t* p, const char* type, const uint8_t* data, size_t size)
    {
        put_be32(p, static_cast<uint32_t>(size));
        std::copy_n(type, 4, p + 4);
        if (size > 0) {
            std::copy_n(data, size, p + 8);
        }
        put_be32(p + 8 + size, static_cast<uint32_t>(crc32(0, p + 4, static_cast<uInt>(size + 4))));
        return p + 12 + size;
    }
};

KittyFrameEncoder::KittyFrameEncoder(uint32_t image_id, KittyCompression compression)
    : image_id_(image_id < 1 ? 1 : image_id > 0xFFFFFFFEu ? 0xFFFFFFFEu : image_id), deflater_(std::make_unique<KittyDeflater>(compression))
{
}

KittyFrameEncoder::~KittyFrameEncoder() = default;

void KittyFrameEncoder::append_frame(std::string& out, const uint8_t* frame_buffer, const uint8_t* dac,
                                     const PicturePlacement& placement)
{
    const size_t size = deflater_->pack(frame_buffer, dac);
    const uint32_t id = next_image_id();
    append_chunks(out, deflater_->packed.data(), size, deflater_->format, id, placement);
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
                        const PicturePlacement& placement)
{
    KittyDeflater deflater(default_kitty_compression);
    const size_t size = deflater.pack(frame_buffer, dac);
    append_chunks(out, deflater.packed.data(), size, deflater.format, image_id, placement);
}

void append_kitty_delete(std::string& out, uint32_t image_id)
{
    out += "\x1b_Ga=d,d=I,i=";
    append_decimal(out, image_id);
    out += ",q=2\x1b\\";
}
