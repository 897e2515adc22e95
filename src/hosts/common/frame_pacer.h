// Shows frames at the VGA's mode 13h refresh: 25.175 MHz dot clock, 800
// dots by 449 lines, 70.086 frames a second. Frames are shown on a fixed
// grid of that period; one that comes late is shown at once, and a machine
// that falls more than a period behind starts a new grid rather than
// rushing to catch up, so the animation slows and no frame is skipped.
#pragma once

#include <chrono>
#include <cstdint>

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // The time from the first frame to frame n of the grid, exact to the
    // nanosecond below.
    static std::chrono::nanoseconds grid_offset(uint64_t frame);
    static std::chrono::nanoseconds period() { return grid_offset(1); }

    // When the frame that is ready now should be shown: on the grid, or now
    // if it is late.
    Clock::time_point schedule(Clock::time_point now);

    // Frames scheduled, and grids begun after falling behind.
    uint64_t frames() const { return frames_; }
    uint64_t restarts() const { return restarts_; }

private:
    Clock::time_point origin_{};
    uint64_t frame_on_grid_ = 0;
    uint64_t frames_ = 0;
    uint64_t restarts_ = 0;
};
