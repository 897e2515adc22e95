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
    // The start-up upload, then 639 frames.
    ASSERT_EQ(run.uploads.size(), 640u);
    EXPECT_EQ(expected_frames(script), 639u);
    const std::vector<uint8_t>& full = run.uploads[65].palette;
    for (uint64_t frame = 1; frame <= 639; ++frame) {
        const bool at_full = frame >= 65 && frame <= 576;
        EXPECT_EQ(run.uploads[frame].palette == full, at_full) << "frame " << frame;
    }
    // Black as it began.
    EXPECT_EQ(run.uploads[639].palette, run.uploads[1].palette);
    // The frames at full brightness are each of the cycle's 512 pictures
    // once; the next would start it again.
    std::set<std::string> pictures;
    for (uint64_t frame = 65; frame <= 576; ++frame) {
        pictures.insert(run.uploads[frame].frame_buffer);
    }
    EXPECT_EQ(pictures.size(), 512u);
    EXPECT_EQ(run.uploads[577].frame_buffer, run.uploads[65].frame_buffer);
}

TEST(TwirlRenderWatchedRun, AnyStopAskedForIsTakenInstead)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<uint64_t> first_esc;
        uint64_t max_frames;
    };
    const Case cases[] = {
        {{"record", "-o", "a.mp4"}, 575, 100000},
        {{"record", "--scancodes", "3:1d", "-o", "a.webm"}, 575, 100000},
        {{"record", "--from", "600", "-o", "a.gif"}, 575, 100000},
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
    EXPECT_FALSE(parse_arguments({"record", "--from", "640", "-o", "a.gif"}, error));
    EXPECT_NE(error.find("--from 640 is past the end of the default recording (frame 639)"), std::string::npos)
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
        std::to_string(watched_frames) + " frames, 9.1 s",
        "full brightness",
    };
    const std::string help = plain_words(usage_text);
    const std::string page = man_page_words(TWIRL_RENDER_MAN_PAGE);
    ASSERT_FALSE(page.empty());
    for (const std::string& phrase : phrases) {
        EXPECT_NE(help.find(phrase), std::string::npos) << phrase;
        EXPECT_NE(page.find(phrase), std::string::npos) << phrase;
    }
}

}  // namespace
