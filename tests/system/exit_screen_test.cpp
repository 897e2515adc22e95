// The exit screen: text mode, the stored end screen, the cursor and exit
// code 0, on its own and at the end of whole runs.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "data/stored_data.h"
#include "demo/demo.h"
#include "exit/exit_screen.h"
#include "case_name.h"
#include "fresh_program.h"
#include "platform/virtual_pc/virtual_pc.h"
#include "virtual_pc_machine.h"

namespace {

const std::vector<uint8_t> stored_end_screen(exit_screen_image, exit_screen_image + text_screen_bytes);

// A machine that some earlier program left in graphics mode, with a picture
// on the screen.
class LeftInGraphicsMode : public MachineEvents {
public:
    void powered_on(VirtualPc& pc) override
    {
        VirtualPcMachine& machine = VirtualPcMachine::of(pc);
        machine.set_mode(video_mode_graphics);
        for (uint32_t i = 0; i < frame_buffer_bytes; ++i) {
            machine.mutable_memory()[VirtualPcMachine::frame_buffer_address + i] = static_cast<uint8_t>(i);
        }
    }
    void video_mode_set(VirtualPc& pc) override { modes.push_back(pc.video_mode()); }

    std::vector<uint8_t> modes;
};

void run_exit_screen()
{
    show_exit_screen();
}

TEST(ExitScreen, ShowsTheWholeEndScreenInTextModeAndEndsWithCodeZero)
{
    fresh_program();
    auto pc = std::make_unique<VirtualPc>();
    LeftInGraphicsMode events;
    const VirtualPc::Outcome outcome = pc->run(events, run_exit_screen);

    EXPECT_TRUE(outcome.terminated) << outcome.halt_reason;
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(events.modes, (std::vector<uint8_t>{video_mode_graphics, video_mode_text}));
    EXPECT_EQ(pc->video_mode(), video_mode_text);
    const std::vector<uint8_t> screen(pc->text_memory(), pc->text_memory() + text_screen_bytes);
    EXPECT_EQ(screen, stored_end_screen);
    // Nothing past the 4,000 bytes of page 0 is touched: the rest of the
    // text memory stays as the mode set cleared it.
    for (uint32_t i = text_screen_bytes; i < 2 * text_screen_bytes; i += 2) {
        ASSERT_EQ(pc->text_memory()[i], ' ') << "byte " << i;
        ASSERT_EQ(pc->text_memory()[i + 1], 0x07) << "byte " << i + 1;
    }
    EXPECT_EQ(pc->cursor_row(), 22);
    EXPECT_EQ(pc->cursor_column(), 79);
}

struct EndOfRun {
    const char* name;
    uint64_t first_key_frame;
    uint64_t last_frame;
    size_t keys_at_the_end;  // Esc presses arriving in the last frame
};

void PrintTo(const EndOfRun& c, std::ostream* out)
{
    *out << c.name;
}

// The headless host, also noting where the keyboard vector points when
// the text mode is set.
class WatchingShutdown : public HeadlessHost {
public:
    using HeadlessHost::HeadlessHost;
    void video_mode_set(VirtualPc& pc) override
    {
        HeadlessHost::video_mode_set(pc);
        if (pc.video_mode() == video_mode_text) {
            vector_at_text_mode = VirtualPcMachine::of(pc).vector(0x09);
        }
    }

    FarPointer vector_at_text_mode{};
};

class EndOfWholeRun : public testing::TestWithParam<EndOfRun> {};

TEST_P(EndOfWholeRun, EndsOnTheEndScreenAndLeavesLateKeysInTheBiosBuffer)
{
    const EndOfRun& c = GetParam();
    RunScript script;
    script.add_esc_at(c.first_key_frame);
    for (size_t i = 0; i < c.keys_at_the_end; ++i) {
        script.add_esc_at(c.last_frame);
    }
    fresh_program();
    auto pc = std::make_unique<VirtualPc>();
    WatchingShutdown host(with_test_frame_limit(script));
    const HeadlessRecord record = host.run(*pc, demo_main);

    EXPECT_TRUE(record.report.terminated) << record.report.halt_reason;
    EXPECT_EQ(record.report.exit_code, 0);
    EXPECT_EQ(record.frames, c.last_frame);
    // The filter is gone before the end screen comes up.
    EXPECT_EQ(host.vector_at_text_mode.offset, VirtualPcMachine::bios_keyboard_handler.offset);
    EXPECT_EQ(host.vector_at_text_mode.segment, VirtualPcMachine::bios_keyboard_handler.segment);
    EXPECT_EQ(record.video_modes_set, (std::vector<uint8_t>{video_mode_graphics, video_mode_text}));
    EXPECT_EQ(record.report.end_screen.video_mode, video_mode_text);
    EXPECT_EQ(record.report.end_screen.text, stored_end_screen);
    EXPECT_EQ(record.report.end_screen.cursor_row, 22);
    EXPECT_EQ(record.report.end_screen.cursor_column, 79);
    // The last poll takes one of the keys; nothing empties the buffer after it.
    const size_t left = c.keys_at_the_end == 0 ? 0 : c.keys_at_the_end - 1;
    EXPECT_EQ(record.report.keys_left, left);
}

INSTANTIATE_TEST_SUITE_P(Runs, EndOfWholeRun,
                         testing::Values(EndOfRun{"no_late_keys", 1, 2, 0}, EndOfRun{"two_late_keys", 1, 2, 2},
                                         EndOfRun{"three_late_keys", 70, 134, 3}),
                         CaseName());

}  // namespace
