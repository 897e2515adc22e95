// Far memory on DOS: a block is a segment, reached with a segment override
// (fs for reads, gs for writes), so ds, es and ss stay on the near segment
// as the compiler expects.
#pragma once

#include <stdint.h>

// The paragraph at which the load image starts, set by the start-up code.
extern "C" uint16_t dos_image_segment;

// A read-only block of up to 65,536 bytes, addressed by a 16-bit offset.
class FarConstBytes {
public:
    // A block of the program's image. The linker script links each far block
    // at its paragraph-aligned offset in the load image, so its segment is the
    // image's plus the address over 16.
    explicit FarConstBytes(const uint8_t* block)
        : segment_(static_cast<uint16_t>(dos_image_segment + (reinterpret_cast<uint32_t>(block) >> 4)))
    {
    }
    static constexpr FarConstBytes at_segment(uint16_t segment) { return FarConstBytes(segment, 0); }

    uint16_t segment() const { return segment_; }

    uint8_t read(uint16_t offset) const
    {
        uint8_t value;
        asm volatile("movw %w1, %%fs\n\t"
                     "movb %%fs:(%2), %0"
                     : "=q"(value)
                     : "r"(segment_), "r"(static_cast<uint32_t>(offset))
                     : "memory");
        return value;
    }

private:
    constexpr FarConstBytes(uint16_t segment, int) : segment_(segment) {}

    uint16_t segment_;
};

// A writable block of up to 65,536 bytes, addressed by a 16-bit offset.
class FarBytes {
public:
    static constexpr FarBytes at_segment(uint16_t segment) { return FarBytes(segment); }
    constexpr operator FarConstBytes() const { return FarConstBytes::at_segment(segment_); }

    uint16_t segment() const { return segment_; }

    uint8_t read(uint16_t offset) const { return FarConstBytes(*this).read(offset); }

    void write(uint16_t offset, uint8_t value) const
    {
        asm volatile("movw %w0, %%gs\n\t"
                     "movb %b2, %%gs:(%1)"
                     :
                     : "r"(segment_), "r"(static_cast<uint32_t>(offset)), "q"(value)
                     : "memory");
    }

    // Little-endian, as the processor stores a word. A word at offset FFFFh
    // would cross the segment's end; the system never writes one there.
    void write_word(uint16_t offset, uint16_t value) const
    {
        asm volatile("movw %w0, %%gs\n\t"
                     "movw %w2, %%gs:(%1)"
                     :
                     : "r"(segment_), "r"(static_cast<uint32_t>(offset)), "r"(value)
                     : "memory");
    }

    void write_dword(uint16_t offset, uint32_t value) const
    {
        asm volatile("movw %w0, %%gs\n\t"
                     "movl %2, %%gs:(%1)"
                     :
                     : "r"(segment_), "r"(static_cast<uint32_t>(offset)), "r"(value)
                     : "memory");
    }

private:
    constexpr explicit FarBytes(uint16_t segment) : segment_(segment) {}

    uint16_t segment_;
};
