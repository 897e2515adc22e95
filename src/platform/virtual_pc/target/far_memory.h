// Far memory on a flat host: a far block is a plain pointer.
#pragma once

#include <stdint.h>

// A read-only block of up to 65,536 bytes, addressed by a 16-bit offset.
class FarConstBytes {
public:
    constexpr explicit FarConstBytes(const uint8_t* base) : base_(base) {}
    uint8_t read(uint16_t offset) const { return base_[offset]; }
    // The block's first byte, for host code that works on plain pointers.
    constexpr const uint8_t* data() const { return base_; }

private:
    const uint8_t* base_;
};

// A writable block of up to 65,536 bytes, addressed by a 16-bit offset.
class FarBytes {
public:
    constexpr explicit FarBytes(uint8_t* base) : base_(base) {}
    constexpr operator FarConstBytes() const { return FarConstBytes(base_); }
    uint8_t read(uint16_t offset) const { return base_[offset]; }
    void write(uint16_t offset, uint8_t value) const { base_[offset] = value; }
    // Little-endian, as the 16-bit processor stores a word.
    void write_word(uint16_t offset, uint16_t value) const
    {
        base_[offset] = static_cast<uint8_t>(value);
        base_[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
    void write_dword(uint16_t offset, uint32_t value) const
    {
        write_word(offset, static_cast<uint16_t>(value));
        write_word(static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(value >> 16));
    }
    constexpr uint8_t* data() const { return base_; }

private:
    uint8_t* base_;
};
