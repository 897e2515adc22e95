/*
 * Fades the picture in from black, and out again once a key has been counted, then hands over to
 * the exit screen. Each pass of the loop draws, moves the fade and polls the keyboard, in that
 * order; the halves meet in key_count, which sets the fade's direction, and fade_level, which ends
 * the loop at 0.
 */
#include "demo/demo.h"

#include "data/stored_data.h"
#include "data/working_storage.h"
#include "demo/frame_loop.h"
#include "exit/exit_screen.h"
#include "keyboard/keyboard_filter.h"
#include "platform/pc.h"
#include "render/rotated_texture.h"
#include "render/rotozoom.h"

void step_fade()
{
    const uint8_t s = fade_level;
    if (key_count == 0) {
        if (s < full_brightness) {
            fade_level = static_cast<uint8_t>(s + fade_step);
        }
    } else if (s > 0) {
        fade_level = static_cast<uint8_t>(s - fade_step);
    }
    // m * s >> 7 never exceeds m while s <= 128, so the byte always holds it.
    for (uint16_t i = 0; i < palette_bytes; ++i) {
        // A component of 63 at level 64 gives 4032 >> 7 = 31.
        work_palette[i] = static_cast<uint8_t>(static_cast<uint16_t>(master_palette[i] * s) >> 7);
    }
    upload_palette(work_palette);
}

void poll_keyboard()
{
    if (!key_waiting()) {
        return;
    }
    read_key();
    key_count = static_cast<uint8_t>(key_count + 1u);
}

void demo_main()
{
    set_video_mode(video_mode_graphics);
    for (uint16_t i = 0; i < palette_bytes; ++i) {
        work_palette[i] = 0;
    }
    upload_palette(work_palette);
    build_rotated_texture();
    install_keyboard_filter();

    uint8_t frame_index = 0;
    TexCoord scroll = 0;
    do {
        scroll = static_cast<TexCoord>(scroll + scroll_step);
        frame_index = static_cast<uint8_t>(frame_index + 1u);
        const int16_t zoom = static_cast<int16_t>(cosine_table[frame_index] + zoom_centre);
        const Angle angle = static_cast<Angle>(2u * frame_index + 1u);
        render_rotozoom(zoom, angle, scroll, scroll, vga_frame_buffer());
        step_fade();
        // Polled after the fade step, so a key typed ahead finds the level at 2, and frame 2
        // brings it back to 0.
        poll_keyboard();
    } while (fade_level != 0);

    remove_keyboard_filter();
    show_exit_screen();
}
