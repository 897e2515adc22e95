// Types that pass between the system and the PC platform services.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A real-mode far pointer as an interrupt vector holds it: offset word, then
// segment word.
struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

// An interrupt handler of the system. The platform enters it on its interrupt;
// the handler's return is the return from the interrupt.
using InterruptHandler = void (*)();

// Mode 13h: 320x200 pixels of one byte each, one page.
constexpr uint16_t vga_graphics_width = 320;
constexpr uint16_t vga_graphics_height = 200;
constexpr size_t frame_buffer_bytes = size_t{vga_graphics_width} * vga_graphics_height;

// Mode 03h: 80x25 cells of a character byte and an attribute byte.
constexpr uint8_t vga_text_columns = 80;
constexpr uint8_t vga_text_rows = 25;
constexpr size_t text_screen_bytes = size_t{vga_text_columns} * vga_text_rows * 2;

// 256 entries of red, green, blue, each 0..63.
constexpr size_t palette_bytes = 768;
using Palette = uint8_t[palette_bytes];

// Mode 13h's refresh: a 25.175 MHz dot clock over 800 dots by 449 lines,
// 25,175,000 / 359,200 = 125,875 / 1,796 frames a second (about 70.086).
constexpr uint32_t vga_refresh_numerator = 125875;
constexpr uint32_t vga_refresh_denominator = 1796;

// Entry 09h (IRQ1) of the interrupt vector table: offset word, then segment.
constexpr uint16_t keyboard_vector_address = 0x09 * 4;

constexpr uint8_t video_mode_graphics = 0x13;  // 320x200, 256 colours
constexpr uint8_t video_mode_text = 0x03;      // 80x25 colour text
