// The run that record makes when no option says where it stops: the demo
// as a person watches it, timed from the demo's own fade and motion; and
// where a script's first Esc comes.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

#include "data/types.h"
#include "hosts/lab/run_script.h"

namespace watched_run_values {
// The frame loop's values, which src/demo/demo.cpp keeps to itself: the
// fade moves 2 levels a frame up to full brightness at 128; the scroll moves
// 384 a frame on both texture axes; zoom and angle follow an 8-bit frame
// index.
constexpr uint64_t full_brightness = 128;
constexpr uint64_t fade_step = 2;
constexpr uint64_t scroll_step = 384;
constexpr uint64_t frame_index_values = 256;
constexpr uint64_t texture_axis = uint64_t{std::numeric_limits<TexCoord>::max()} + 1;
}  // namespace watched_run_values

// The fade-in's frames, and the fade-out's after an Esc at full brightness:
// the palette sent with frame n is at the level from before its step, so
// frames 1 to 64 fade in and frame 65 is the first at full brightness.
constexpr uint64_t fade_frames = watched_run_values::full_brightness / watched_run_values::fade_step;
// The frames after which every picture repeats: zoom and angle with the
// frame index, the scroll once it has crossed the texture a whole number of
// times.
constexpr uint64_t cycle_frames =
    std::lcm(watched_run_values::frame_index_values,
             watched_run_values::texture_axis /
                 std::gcd(watched_run_values::texture_axis, watched_run_values::scroll_step));
// The default run: the fade-in, one whole cycle at full brightness (frames
// 65 to 576), then the fade-out to the end. An Esc counted in frame N dims
// the palette from frame N + 2 on, so it comes during the cycle's last frame
// but one; the fade-out then takes as many frames as the fade-in.
constexpr uint64_t watched_esc_frame = fade_frames + cycle_frames - 1;
constexpr uint64_t watched_frames = watched_esc_frame + fade_frames;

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
