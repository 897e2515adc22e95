// The runner's frame counts, on a host that shows some frames and skips
// others: the frames shown are counted among the frames run, never more.
#include <gtest/gtest.h>

#include "demo/demo.h"
#include "demo/frame_loop.h"
#include "fresh_program.h"
#include "hosts/common/runner.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

// Shows every skip-th frame (the start-up screen, upload 0, among them) and
// presses Esc during frame esc_at.
class SkippingHost : public Host {
public:
    SkippingHost(uint64_t skip, uint64_t esc_at) : skip_(skip), esc_at_(esc_at) {}

    bool paced() const override { return false; }
    bool show_frame(VirtualPc& pc) override { return (pc.palette_uploads() - 1) % skip_ == 0; }
    void poll_input(VirtualPc& pc) override
    {
        if (pc.palette_uploads() - 1 == esc_at_) {
            pc.keyboard_send(0x01);
            pc.keyboard_send(0x81);
        }
    }

private:
    uint64_t skip_;
    uint64_t esc_at_;
};

TEST(RunnerCounts, FramesShownAreCountedAmongTheFramesRun)
{
    struct Case {
        uint64_t skip;
        uint64_t esc_at;
    };
    const Case cases[] = {{1, 10}, {2, 10}, {3, 100}};
    for (const Case& c : cases) {
        fresh_program();
        SkippingHost host(c.skip, c.esc_at);
        const RunReport report = run_host(host, demo_main);
        ASSERT_TRUE(report.terminated) << report.halt_reason;
        // Frames 1 to the last are run; every skip-th of them is shown, the
        // start-up screen before frame 1 not counted.
        const uint64_t run = last_frame_after_key(c.esc_at);
        EXPECT_EQ(report.frames_run, run) << "every " << c.skip;
        EXPECT_EQ(report.frames_shown, run / c.skip) << "every " << c.skip;
    }
}

}  // namespace
