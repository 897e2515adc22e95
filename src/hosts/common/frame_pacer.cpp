#include "hosts/common/frame_pacer.h"

#include "platform/pc_types.h"

namespace {

// One frame is 800 * 449 dots of 1 / 25,175,000 s: 14,368,000,000 / 1007 ns.
constexpr int64_t period_ns_numerator = 14'368'000'000;
constexpr int64_t period_ns_denominator = 1007;
static_assert(period_ns_numerator * vga_refresh_numerator ==
                  int64_t{1'000'000'000} * vga_refresh_denominator * period_ns_denominator,
              "the pacer's period is the refresh of mode 13h");

}  // namespace

std::chrono::nanoseconds FramePacer::grid_offset(uint64_t frame)
{
    const int64_t n = static_cast<int64_t>(frame);
    return std::chrono::nanoseconds(n * period_ns_numerator / period_ns_denominator);
}

FramePacer::Clock::time_point FramePacer::schedule(Clock::time_point now)
{
    if (frames_ == 0) {
        origin_ = now;
        frame_on_grid_ = 0;
    } else {
        ++frame_on_grid_;
        if (frame_on_grid_ == static_cast<uint64_t>(period_ns_denominator)) {
            // 1007 frames take a whole number of nanoseconds: move the origin
            // there, so the offsets stay small and exact however long it runs.
            origin_ += std::chrono::nanoseconds(period_ns_numerator);
            frame_on_grid_ = 0;
        }
        const Clock::time_point due = origin_ + grid_offset(frame_on_grid_);
        if (now - due > period()) {
            origin_ = now;
            frame_on_grid_ = 0;
            ++restarts_;
        }
    }
    ++frames_;
    return origin_ + grid_offset(frame_on_grid_);
}
