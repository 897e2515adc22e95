// The frame loop's fade and key timing, and its per-frame parameters, on the
// headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "data/stored_data.h"
#include "data/working_storage.h"
#include "frame_model.h"
#include "case_name.h"
#include "fresh_program.h"

namespace {

// Plays scripted key presses to fresh runs of the program and holds what was recorded to values
// worked out here. A run's palette uploads come in order, number 0 from start-up and number k from
// frame k, so expected_scale and scaled_palette can predict each one from the frame of the first
// key. Later keys are tested against a second run without them, and a few whole frames against the
// model renderer. key_count is the program's own global, so it is read after the run it belongs to
// and before another starts.
const std::vector<uint8_t> black(palette_bytes, 0);

// master_palette at scale s: m x s / 128, rounded down.
std::vector<uint8_t> scaled_palette(uint32_t s)
{
    std::vector<uint8_t> palette(palette_bytes);
    for (size_t i = 0; i < palette_bytes; ++i) {
        // Multiplies before dividing, or scales below 128 would all give 0. A component of 63
        // becomes 0 at scale 2, 31 at 64 and 63 again at 128.
        palette[i] = static_cast<uint8_t>(master_palette[i] * s / 128);
    }
    return palette;
}

// The scale of frame k (from 1) when the first key is counted in frame n:
// 2 more each frame up to 128, then from the level reached, L = min(2n, 128),
// down by 2 each frame after frame n.
uint32_t expected_scale(uint64_t k, uint64_t n)
{
    if (k <= n) {
        return static_cast<uint32_t>(std::min<uint64_t>(2 * (k - 1), 128));
    }
    const uint64_t level = std::min<uint64_t>(2 * n, 128);
    return static_cast<uint32_t>(level - 2 * (k - n - 1));
}

void expect_clean_end(const HeadlessRecord& record)
{
    EXPECT_TRUE(record.report.terminated) << record.report.halt_reason;
    EXPECT_EQ(record.report.exit_code, 0);
}

class FirstKeyFrame : public testing::TestWithParam<uint64_t> {};

// The fade-out takes as many frames as the fade-in had steps, at most 64: n = 1 runs 2 frames, 64
// runs 128, 65 runs 129 and 300 runs 364.
TEST_P(FirstKeyFrame, FadeLastsNPlusMinN64FramesAtTheRightScales)
{
    const uint64_t n = GetParam();
    RunScript script;
    script.add_esc_at(n);
    const LoggedRun run = run_fresh_program_logged(script);
    const HeadlessRecord& record = run.record;

    expect_clean_end(record);
    const auto frames = static_cast<size_t>(n + std::min<uint64_t>(n, 64));
    // One more than the frames, for the start-up upload. An ASSERT, because the loop below indexes
    // up to that count.
    ASSERT_EQ(run.uploads.size(), frames + 1);
    EXPECT_EQ(run.uploads[0].palette, black) << "start-up upload";
    for (size_t k = 1; k <= frames; ++k) {
        const uint32_t s = expected_scale(k, n);
        ASSERT_EQ(run.uploads[k].palette, scaled_palette(s)) << "frame " << k << ", scale " << s;
    }
    EXPECT_EQ(key_count, 1);
}

// 1 and 2 are the shortest fades, 64 is the last n whose level is 2n exactly, 65 the first one
// that the cap of 128 cuts, and 300 stays at full scale for long.
INSTANTIATE_TEST_SUITE_P(Frames, FirstKeyFrame, testing::Values(1, 2, 64, 65, 300));

struct EarlyKey {
    const char* name;
    bool typed_ahead;
    std::vector<uint8_t> start_up_bytes;  // arrive before the filter is installed
};

void PrintTo(const EarlyKey& c, std::ostream* out)
{
    *out << c.name;
}

class KeyBeforeTheLoop : public testing::TestWithParam<EarlyKey> {};

// A key that is already waiting ends the run at its shortest: the start-up upload and two frames,
// none of them showing a colour.
TEST_P(KeyBeforeTheLoop, EndsAfterTwoBlackFrames)
{
    RunScript script;
    script.typed_ahead = GetParam().typed_ahead;
    if (!GetParam().start_up_bytes.empty()) {
        script.add_bytes_at(0, GetParam().start_up_bytes);
    }
    const LoggedRun run = run_fresh_program_logged(script);

    expect_clean_end(run.record);
    ASSERT_EQ(run.uploads.size(), 3u);
    for (const PaletteUpload& upload : run.uploads) {
        EXPECT_EQ(upload.palette, black) << "frame " << upload.frame;
    }
}

// The byte pairs are a key's press and release codes, the release having bit 7 set. The letter
// counts here because it comes before the filter; the same bytes in frame 120 of the "scattered"
// case below do not.
INSTANTIATE_TEST_SUITE_P(Keys, KeyBeforeTheLoop,
                         testing::Values(EarlyKey{"typed_ahead", true, {}},
                                         EarlyKey{"letter_during_start_up", false, {0x1E, 0x9E}},
                                         EarlyKey{"esc_during_start_up", false, {0x01, 0x81}}),
                         CaseName());

struct LateKeys {
    const char* name;
    uint64_t first_key_frame;
    std::map<uint64_t, std::vector<uint8_t>> later_bytes;
    // Includes the first key, not just those in later_bytes.
    uint8_t keys_counted;
};

void PrintTo(const LateKeys& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<uint8_t> esc_presses(size_t count)
{
    std::vector<uint8_t> bytes(2 * count);
    for (size_t i = 0; i < count; ++i) {
        bytes[2 * i] = 0x01;
        bytes[2 * i + 1] = 0x81;
    }
    return bytes;
}

// Both ends are included: 65 to 200 makes 136 entries.
std::map<uint64_t, std::vector<uint8_t>> esc_every_frame(uint64_t from, uint64_t to)
{
    std::map<uint64_t, std::vector<uint8_t>> bytes;
    for (uint64_t frame = from; frame <= to; ++frame) {
        bytes[frame] = esc_presses(1);
    }
    return bytes;
}

class KeysDuringTheFadeOut : public testing::TestWithParam<LateKeys> {};

// The run with the first key alone is the yardstick: later keys may raise the count but must leave
// the length, the palettes and the pictures as they were.
TEST_P(KeysDuringTheFadeOut, AreCountedAndChangeNothingElse)
{
    const LateKeys& c = GetParam();
    RunScript first_only;
    first_only.add_esc_at(c.first_key_frame);
    const LoggedRun expected = run_fresh_program_logged(first_only);

    RunScript with_more = first_only;
    for (const auto& [frame, bytes] : c.later_bytes) {
        with_more.add_bytes_at(frame, bytes);
    }
    const LoggedRun run = run_fresh_program_logged(with_more);
    const HeadlessRecord& record = run.record;

    expect_clean_end(record);
    ASSERT_EQ(run.uploads.size(), expected.uploads.size());
    for (size_t i = 0; i < run.uploads.size(); ++i) {
        EXPECT_EQ(run.uploads[i].palette, expected.uploads[i].palette) << "frame " << i;
        // Compared inside EXPECT_TRUE so that a failure names the frame without printing the
        // buffers.
        EXPECT_TRUE(run.uploads[i].frame_buffer == expected.uploads[i].frame_buffer) << "frame " << i;
    }
    EXPECT_EQ(key_count, c.keys_counted);
    EXPECT_EQ(record.report.keys_left, 0u);
}

// The scattered case counts 1 + 1 + 1 + 3 + 1 + 1 = 8, and its last key falls in the last frame,
// 100 + 64 = 164. In the other case the run ends with frame 128, so 64 later keys join the first
// and the bytes scripted for frames 129 to 200 go unused.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeysDuringTheFadeOut,
    testing::Values(
        // Single presses, a letter the filter drops, and a burst that is
        // counted one key a frame.
        LateKeys{"scattered",
                 100,
                 {{101, esc_presses(1)},
                  {120, {0x1E, 0x9E}},
                  {130, esc_presses(1)},
                  {140, esc_presses(3)},
                  {163, esc_presses(1)},
                  {164, esc_presses(1)}},
                 8},
        // A key in every frame: 65 are counted in all, and the count never
        // wraps back to 0.
        LateKeys{"every_frame", 64, esc_every_frame(65, 200), 65}),
    CaseName());

// The angles below fit (2 x frame + 1) mod 256 and the scrolls 384 x frame mod 65536: frame 171
// gives 343 - 256 = 87 and 65,664 - 65,536 = 128.
struct FrameParameters {
    uint64_t frame;
    int16_t zoom;
    uint8_t angle;
    uint16_t scroll;
};

TEST(FrameLoop, EachFrameIsDrawnWithItsZoomAngleAndScroll)
{
    const FrameParameters cases[] = {
        {1, 536, 3, 384},     // the first frame
        {64, 280, 129, 24576},
        {128, 24, 1, 49152},
        {171, 154, 87, 128},  // scroll has wrapped; rotated path
        {256, 536, 1, 32768},
        {513, 536, 3, 384},   // the parameters repeat every 512 frames
    };
    std::map<uint64_t, std::vector<uint8_t>> frames;
    // Keeps copies of the listed frames alone rather than of all 513.
    const auto sink = [&frames, &cases](uint64_t frame, const uint8_t* frame_buffer, const uint8_t*) {
        for (const FrameParameters& c : cases) {
            if (c.frame == frame) {
                frames[frame].assign(frame_buffer, frame_buffer + frame_buffer_bytes);
            }
        }
    };
    RunScript script;
    // With the key in frame 449 the fade-out adds 64 frames, which makes 513 the last one drawn.
    script.add_esc_at(513 - 64);
    const HeadlessRecord record = run_fresh_program(script, sink);
    expect_clean_end(record);
    ASSERT_EQ(record.frames, 513u);

    const ModelSources sources = stored_sources();
    for (const FrameParameters& c : cases) {
        // Checked first, because the map's [] would quietly add an empty frame. The model takes
        // the scroll twice, with the same value both times.
        ASSERT_EQ(frames.count(c.frame), 1u) << "frame " << c.frame;
        const std::vector<uint8_t> expected = model_frame(c.zoom, c.angle, c.scroll, c.scroll, sources);
        EXPECT_TRUE(frames[c.frame] == expected) << "frame " << c.frame;
    }
}

}  // namespace
