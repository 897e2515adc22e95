// record with no option that says where the run stops records the demo as
// a person watches it, and says so in its help and its man page; any stop
// asked for is taken instead.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../support/man_page.h"
#include "arguments.h"
#include "fresh_program.h"
#include "record.h"
#include "watched_run.h"

namespace {

RunScript parsed_script(const std::vector<std::string>& args)
{
    std::string error;
    const auto command = parse_arguments(args, error);
    EXPECT_TRUE(command) << error;
    return command ? command->record.script : RunScript();
}

TEST(TwirlRenderWatchedRun, IsTheFadeInOneWholeCycleEscAndTheFadeOut)
{
    const RunScript script = parsed_script({"record", "-o", "a.gif"});
    const LoggedRun run = run_fresh_program_logged(script);
    ASSERT_TRUE(run.record.report.terminated) << run.record.report.halt_reason;
    // The start-up upload, then the fade-in, the cycle and the fade-out.
    const size_t first_full = size_t{fade_frames} + 1;
    const size_t last_full = size_t{fade_frames} + motion_cycle_frames;
    const size_t frames = static_cast<size_t>(watched_frames);
    ASSERT_EQ(frames, last_full + fade_frames - 1) << "the Esc dims the frame after the next";
    ASSERT_EQ(run.uploads.size(), frames + 1);
    EXPECT_EQ(expected_frames(script), watched_frames);
    const std::vector<uint8_t>& full = run.uploads[first_full].palette;
    for (size_t frame = 1; frame <= frames; ++frame) {
        const bool at_full = frame >= first_full && frame <= last_full;
        EXPECT_EQ(run.uploads[frame].palette == full, at_full) << "frame " << frame;
    }
    // The fade-out's last frame is as dim as the fade-in's second: one step
    // above black.
    EXPECT_EQ(run.uploads[frames].palette, run.uploads[2].palette);
    // The frames at full brightness are each of the cycle's pictures once;
    // the next would start it again.
    std::set<std::string> pictures;
    for (size_t frame = first_full; frame <= last_full; ++frame) {
        pictures.insert(run.uploads[frame].frame_buffer);
    }
    EXPECT_EQ(pictures.size(), size_t{motion_cycle_frames});
    EXPECT_EQ(run.uploads[last_full + 1].frame_buffer, run.uploads[first_full].frame_buffer);
}

TEST(TwirlRenderWatchedRun, AnyStopAskedForIsTakenInstead)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<uint64_t> first_esc;
        uint64_t max_frames;
    };
    const Case cases[] = {
        {{"record", "-o", "a.mp4"}, watched_esc_frame, 100000},
        {{"record", "--scancodes", "3:1d", "-o", "a.webm"}, watched_esc_frame, 100000},
        {{"record", "--from", std::to_string(watched_frames), "-o", "a.gif"}, watched_esc_frame, 100000},
        {{"record", "--esc-at", "2040", "-o", "a.mp4"}, 2040, 100000},
        {{"record", "--scancodes", "9:01", "-o", "a.gif"}, 9, 100000},
        {{"record", "--max-frames", "1000", "-o", "a.gif"}, std::nullopt, 1000},
        {{"record", "--max-frames", "100000", "-o", "a.gif"}, std::nullopt, 100000},
        {{"record", "--typed-ahead", "-o", "a.gif"}, std::nullopt, 100000},
        {{"record", "--frame", "700", "-o", "a.png"}, std::nullopt, 100000},
    };
    for (const Case& c : cases) {
        const RunScript script = parsed_script(c.args);
        EXPECT_EQ(first_esc_frame(script), c.first_esc) << c.args[1];
        EXPECT_EQ(script.max_frames, c.max_frames) << c.args[1];
    }
    std::string error;
    const std::string past = std::to_string(watched_frames + 1);
    EXPECT_FALSE(parse_arguments({"record", "--from", past, "-o", "a.gif"}, error));
    EXPECT_NE(error.find("--from " + past + " is past the end of the default recording (frame " +
                         std::to_string(watched_frames) + ")"),
              std::string::npos)
        << error;
    EXPECT_FALSE(parse_arguments({"record", "--stall-seconds", "5", "-o", "a.gif"}, error));
    EXPECT_NE(error.find("--stall-seconds is for a video"), std::string::npos) << error;
}

// The help and the man page give the default run in the demo's own numbers.
TEST(TwirlRenderWatchedRun, HelpAndManPageStateIt)
{
    const std::string phrases[] = {
        std::to_string(unsigned{fade_frames}) + "-frame fade-in",
        "one whole " + std::to_string(motion_cycle_frames) + "-frame cycle",
        "Esc at frame " + std::to_string(watched_esc_frame),
        std::to_string(watched_frames) + " frames, " + std::to_string(watched_tenths / 10) + "." +
            std::to_string(watched_tenths % 10) + " s",
        "full brightness",
    };
    const std::string help = plain_words(usage_text());
    const std::string page = man_page_words(TWIRL_RENDER_MAN_PAGE);
    ASSERT_FALSE(page.empty());
    for (const std::string& phrase : phrases) {
        EXPECT_NE(help.find(phrase), std::string::npos) << phrase;
        EXPECT_NE(page.find(phrase), std::string::npos) << phrase;
    }
}

}  // namespace
