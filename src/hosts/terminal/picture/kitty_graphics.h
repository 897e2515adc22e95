// Frames for terminals that speak the kitty graphics protocol: the 320x200
// picture in the colours of the DAC rule (hosts/common/picture/dac_colour.h),
// compressed, placed at the cursor and scaled by the terminal to its cells.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "hosts/terminal/picture/picture.h"

// What a frame is sent as: 24-bit RGB compressed with zlib (f=24,o=z), or
// an 8-bit palette PNG (f=100) of the 320x200 indices and the 256 colours,
// which the terminal decodes itself; both show the same pixels. And how
// hard zlib works on it: its level (1..9, others taken as the nearest) and
// strategy.
enum class KittyFormat { rgb, png_palette };
enum class KittyStrategy { standard, filtered, huffman_only, rle };
struct KittyCompression {
    KittyFormat format;
    int level;
    KittyStrategy strategy;
};
// The PNG at zlib's fastest level: of the settings measured (bench/
// terminal_image_bench.cpp) both the fewest bytes but for a few percent
// and the least time.
inline constexpr KittyCompression default_kitty_compression{KittyFormat::png_palette, 1, KittyStrategy::standard};

struct KittyDeflater;

// Each frame goes in base64, in APC chunks of at most 4096 base64 bytes,
// quiet (q=2: the terminal answers nothing that could be taken for keys) and
// placed at the cursor without moving it (C=1).

// Keeps one picture on the screen and changes it frame by frame without a
// moment where it is missing: frames go alternately to image_id and
// image_id + 1, and each new one is placed before the one it replaces is
// deleted (a transmission to an image id that is shown takes that image off
// the screen until its last chunk has come, which a terminal may draw). The
// zlib stream and buffers are kept, so a frame costs no allocation once out
// has grown to a frame's size.
class KittyFrameEncoder {
public:
    // image_id is 1 .. 2^32 - 2 (others are taken as the nearest of those).
    explicit KittyFrameEncoder(uint32_t image_id, KittyCompression compression = default_kitty_compression);
    ~KittyFrameEncoder();
    KittyFrameEncoder(const KittyFrameEncoder&) = delete;
    KittyFrameEncoder& operator=(const KittyFrameEncoder&) = delete;

    // Appends one frame (320x200 palette indices and the 768-byte 6-bit DAC),
    // placed with its top-left corner at the cursor and scaled to the
    // placement's cells, and the deletion of the frame before it.
    void append_frame(std::string& out, const uint8_t* frame_buffer, const uint8_t* dac,
                      const PicturePlacement& placement);

    // Appends what removes the picture (both image ids) from the terminal.
    void append_delete(std::string& out) const;

    // The image id the next frame goes to.
    uint32_t next_image_id() const { return image_id_ + (second_ ? 1u : 0u); }

private:
    uint32_t image_id_;
    bool second_ = false;
    bool shown_ = false;
    std::unique_ptr<KittyDeflater> deflater_;
};

// One frame as image image_id with placement id 1, transmitted and placed in
// one go (a=T), replacing that image's data and placement; it makes a zlib
// stream of its own. Where frames follow each other, KittyFrameEncoder is
// the one to use.
void append_kitty_frame(std::string& out, const uint8_t* frame_buffer, const uint8_t* dac, uint32_t image_id,
                        const PicturePlacement& placement);

// Deletes image image_id with its placements and frees its data (a=d,d=I).
void append_kitty_delete(std::string& out, uint32_t image_id);
