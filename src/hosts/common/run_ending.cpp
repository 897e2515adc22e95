/*
 * Ends a run by sending Esc, with a frame count as backstop, and keeps a copy of the machine's
 * last screen.
 */
#include "hosts/common/run_ending.h"

#include "platform/virtual_pc/virtual_pc.h"

namespace {
constexpr uint64_t frames_allowed_after_stop = 1000;
}

void EscStop::begin(VirtualPc& pc)
{
    if (active_) {
        return;
    }
    // Esc's press, then its release, the same code with bit 7 set; active_ keeps repeated calls
    // from sending more.
    pc.keyboard_send(0x01);
    pc.keyboard_send(0x81);
    active_ = true;
}

void EscStop::frame_passed(VirtualPc& pc)
{
    // The 1,001st call is the first to halt.
    if (++frames_ > frames_allowed_after_stop) {
        pc.request_halt("the program did not end after the Esc that was sent to end it");
    }
}

void EndScreen::capture(const VirtualPc& pc)
{
    captured = true;
    video_mode = pc.video_mode();
    cursor_row = pc.cursor_row();
    cursor_column = pc.cursor_column();
    text.assign(pc.text_memory(), pc.text_memory() + text_screen_bytes);
}

bool EndScreen::shows_text() const
{
    return captured && video_mode == video_mode_text;
}
