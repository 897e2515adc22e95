#include "hosts/common/frame_pacer.h"

#include <gtest/gtest.h>

namespace {

using Clock = FramePacer::Clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

const Clock::time_point start = Clock::time_point() + std::chrono::hours(1);

TEST(FramePacer, PeriodIsTheVgaMode13hRefresh)
{
    // 800 dots by 449 lines at 25.175 MHz.
    EXPECT_EQ(FramePacer::period(), nanoseconds(14'268'123));
    EXPECT_EQ(FramePacer::grid_offset(1007), nanoseconds(14'368'000'000));
    const double hz = 1e9 / static_cast<double>(FramePacer::period().count());
    EXPECT_NEAR(hz, 70.086, 0.0005);
    EXPECT_LT(FramePacer::grid_offset(70), std::chrono::seconds(1));
    EXPECT_GT(FramePacer::grid_offset(71), std::chrono::seconds(1));
}

// Frames that are ready early are shown on the grid: frame n at n periods,
// exact to the nanosecond across the points where the grid's origin moves.
TEST(FramePacer, ShowsOnTimeFramesOnTheGrid)
{
    FramePacer pacer;
    EXPECT_EQ(pacer.schedule(start), start);
    Clock::time_point now = start;
    for (uint64_t n = 1; n <= 3100; ++n) {
        const Clock::time_point due = start + FramePacer::grid_offset(n);
        const Clock::time_point shown = pacer.schedule(now);
        ASSERT_EQ(shown, due) << n;
        now = shown + milliseconds(3);  // drawing the next frame takes 3 ms
    }
    EXPECT_EQ(pacer.frames(), 3101u);
    EXPECT_EQ(pacer.restarts(), 0u);
}

// A frame that is late by less than a period is shown at once (the time
// returned has passed) and the grid stays; the next one is back on it.
TEST(FramePacer, AFrameLateByLessThanAPeriodKeepsTheGrid)
{
    FramePacer pacer;
    pacer.schedule(start);
    const Clock::time_point due1 = start + FramePacer::grid_offset(1);
    const Clock::time_point late = due1 + milliseconds(10);
    EXPECT_EQ(pacer.schedule(late), due1);
    EXPECT_EQ(pacer.schedule(late + milliseconds(1)), start + FramePacer::grid_offset(2));
    EXPECT_EQ(pacer.restarts(), 0u);
}

// A machine that falls more than a period behind starts a new grid at the
// frame it has ready, and paces from there: no burst of frames to catch up.
TEST(FramePacer, AMachineThatFallsBehindStartsANewGrid)
{
    FramePacer pacer;
    pacer.schedule(start);
    const Clock::time_point stalled = start + milliseconds(500);
    EXPECT_EQ(pacer.schedule(stalled), stalled);
    EXPECT_EQ(pacer.restarts(), 1u);
    EXPECT_EQ(pacer.schedule(stalled + milliseconds(1)), stalled + FramePacer::period());
    EXPECT_EQ(pacer.schedule(stalled + milliseconds(2)), stalled + FramePacer::grid_offset(2));
}

// Frames that each take 20 ms to draw come at 20 ms: each shown as soon as
// it is ready, none early, the animation slower than 70 Hz.
TEST(FramePacer, ASlowMachineShowsEveryFrameAsSoonAsReady)
{
    FramePacer pacer;
    Clock::time_point now = start;
    Clock::time_point previous = pacer.schedule(now);
    for (int n = 1; n <= 200; ++n) {
        now += milliseconds(20);
        const Clock::time_point shown = pacer.schedule(now);
        ASSERT_LE(shown, now) << n;
        ASSERT_GE(shown, previous + FramePacer::period()) << n;
        ASSERT_GE(shown, now - FramePacer::period()) << n;
        previous = shown;
    }
    EXPECT_EQ(pacer.frames(), 201u);
    EXPECT_GT(pacer.restarts(), 0u);
}

}  // namespace
