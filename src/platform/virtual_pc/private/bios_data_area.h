// Where the virtual PC's BIOS keeps its state: the BIOS data area at 400h,
// as a PC BIOS lays it out.
#pragma once

#include <stdint.h>

namespace bda {
constexpr uint32_t shift_flags = 0x417;
constexpr uint32_t key_buffer_head = 0x41A;
constexpr uint32_t key_buffer_tail = 0x41C;
constexpr uint16_t key_buffer_start = 0x1E;  // offsets within segment 40h
constexpr uint16_t key_buffer_end = 0x3E;    // 16 words, room for 15 keys
constexpr uint32_t video_mode = 0x449;
constexpr uint32_t cursor_page0 = 0x450;  // column byte, then row byte
constexpr uint32_t keyboard_status_3 = 0x496;  // bit 1: E0 seen, bit 0: E1 seen
constexpr uint32_t base = 0x400;
}  // namespace bda
