// The run that record makes when no option says where it stops: the demo
// as a person watches it, timed from the frame loop's own figures; and
// where a script's first Esc comes.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <optional>

#include "demo/frame_loop.h"
#include "hosts/lab/run_script.h"
#include "vga_timing.h"

// The default run: the fade-in (frames 1 to 64), one whole cycle at full
// brightness (frames 65 to 576), then the fade-out to the end. An Esc
// counted in frame N dims the palette from frame N + 2 on, so it comes
// during the cycle's last frame but one.
constexpr uint64_t watched_esc_frame = uint64_t{fade_frames} + motion_cycle_frames - 1;
constexpr uint64_t watched_frames = last_frame_after_key(watched_esc_frame);
// Its length in tenths of a second at the VGA's refresh, rounded.
constexpr uint64_t watched_tenths =
    (watched_frames * 10 * vga_rate_denominator * 2 + vga_rate_numerator) / (2 * vga_rate_numerator);

constexpr uint8_t esc_press = 0x01;

// The frame during which the script first sends an Esc press, if it does.
inline std::optional<uint64_t> first_esc_frame(const RunScript& script)
{
    for (const auto& [frame, bytes] : script.keyboard_bytes) {
        if (std::find(bytes.begin(), bytes.end(), esc_press) != bytes.end()) {
            return frame;
        }
    }
    return std::nullopt;
}
