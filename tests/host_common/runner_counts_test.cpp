// The runner's frame counts, on a host that shows some frames and skips
// others: the frames shown are counted among the frames run, never more.
#include <gtest/gtest.h>

#include "demo/demo.h"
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
        uint64_t run;
        uint64_t shown;
    };
    // An Esc during frame N ends the run after N + min(N, 64) frames.
    const Case cases[] = {{1, 10, 20, 20}, {2, 10, 20, 10}, {3, 100, 164, 54}};
    for (const Case& c : cases) {
        fresh_program();
        SkippingHost host(c.skip, c.esc_at);
        const RunReport report = run_host(host, demo_main);
        ASSERT_TRUE(report.terminated) << report.halt_reason;
        EXPECT_EQ(report.frames_run, c.run) << "every " << c.skip;
        EXPECT_EQ(report.frames_shown, c.shown) << "every " << c.skip;
    }
}

}  // namespace
