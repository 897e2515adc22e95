/*
 * Puts the stored text image on screen and ends the program; the mode is set first because a mode
 * set clears the screen.
 */
#include "exit/exit_screen.h"

#include "data/stored_data.h"
#include "platform/pc.h"

namespace {
constexpr uint8_t cursor_row = 22;
constexpr uint8_t cursor_column = 79;
}  // namespace

void show_exit_screen()
{
    set_video_mode(video_mode_text);
    const FarBytes screen = text_video_memory();
    // 1,000 units of four bytes, each cell landing where it stands in the image.
    for (uint16_t offset = 0; offset < text_screen_bytes; offset = static_cast<uint16_t>(offset + 4)) {
        // The lowest offset goes into the lowest byte, as a little-endian store expects: bytes 1,
        // 2, 3, 4 make 0x04030201.
        const uint32_t unit = static_cast<uint32_t>(exit_screen_image[offset]) |
                              static_cast<uint32_t>(exit_screen_image[offset + 1]) << 8 |
                              static_cast<uint32_t>(exit_screen_image[offset + 2]) << 16 |
                              static_cast<uint32_t>(exit_screen_image[offset + 3]) << 24;
        screen.write_dword(offset, unit);
    }
    set_cursor_position(0, cursor_row, cursor_column);
    terminate_program(0);
}
