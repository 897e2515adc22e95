// Every row kernel this processor runs, forced in turn, against the plain
// loop: whole frames of the renderer and single rows, byte for byte.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "data/stored_data.h"
#include "data/working_storage.h"
#include "fresh_program.h"
#include "platform/virtual_pc/row_kernels.h"
#include "render/row_kernel_portable.h"
#include "render/rotozoom.h"

namespace {

constexpr size_t block_bytes = 65536;
constexpr uint8_t guard_byte = 0xC3;

std::vector<RowKernel> kernels_here(bool with_portable)
{
    std::vector<RowKernel> kernels;
    for (const RowKernel kernel : all_row_kernels) {
        if (row_kernel_runs_here(kernel) && (with_portable || kernel != RowKernel::portable)) {
            kernels.push_back(kernel);
        }
    }
    return kernels;
}

std::string kernel_name(const testing::TestParamInfo<RowKernel>& info)
{
    return row_kernel_name(info.param);
}

// Where two 64 KiB blocks differ, as a message; empty when they are equal.
std::string difference(const std::vector<uint8_t>& drawn, const std::vector<uint8_t>& expected)
{
    size_t count = 0;
    size_t first = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i] != expected[i] && count++ == 0) {
            first = i;
        }
    }
    if (count == 0) {
        return {};
    }
    return std::to_string(count) + " bytes differ, first at offset " + std::to_string(first) + ": " +
           std::to_string(drawn[first]) + " instead of " + std::to_string(expected[first]);
}

// Forces the parameter's kernel for the test and puts the best one back after.
class ForcedKernel : public testing::TestWithParam<RowKernel> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(use_row_kernel(GetParam()));
        ASSERT_EQ(row_kernel_in_use(), GetParam());
    }
    void TearDown() override { use_row_kernel(best_row_kernel()); }
};

struct FrameArguments {
    int16_t zoom;
    uint8_t angle;
    uint16_t u;
    uint16_t v;
};

std::string describe(const FrameArguments& f)
{
    return "zoom " + std::to_string(f.zoom) + ", angle " + std::to_string(f.angle) + ", u " + std::to_string(f.u) +
           ", v " + std::to_string(f.v);
}

// The whole motion as the frame loop sets it: 512 frames, every angle twice.
std::vector<FrameArguments> motion_frames()
{
    std::vector<FrameArguments> frames;
    uint8_t frame_index = 0;
    uint16_t scroll = 0;
    for (int i = 0; i < 512; ++i) {
        scroll = static_cast<uint16_t>(scroll + 384u);
        frame_index = static_cast<uint8_t>(frame_index + 1u);
        frames.push_back({static_cast<int16_t>(cosine_table[frame_index] + 280),
                          static_cast<uint8_t>(2u * frame_index + 1u), scroll, scroll});
    }
    return frames;
}

// Both sides of each bound between the paths, and the zooms at which the
// steps and row starts wrap or vanish, at angles on both paths.
std::vector<FrameArguments> edge_frames()
{
    std::vector<FrameArguments> frames;
    for (const uint8_t angle : {uint8_t{32}, uint8_t{33}, uint8_t{95}, uint8_t{96}, uint8_t{160}, uint8_t{161},
                                uint8_t{223}, uint8_t{224}}) {
        for (const int16_t zoom : {int16_t{300}, int16_t{-300}}) {
            frames.push_back({zoom, angle, 0x8040, 0x20C0});
        }
    }
    for (const int zoom : {0, 32767, -32767, -32768, -300}) {
        for (const int angle : {0, 17, 64, 100, 130, 170, 200, 250}) {
            const auto z = static_cast<int16_t>(zoom);
            const auto a = static_cast<uint8_t>(angle);
            frames.push_back({z, a, 0xBEEF, 0x0123});
            frames.push_back({z, a, 0xFFFF, 0x0001});
        }
    }
    return frames;
}

std::vector<FrameArguments> random_frames()
{
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int> word(0, 65535);
    std::vector<FrameArguments> frames;
    for (int i = 0; i < 300; ++i) {
        frames.push_back({static_cast<int16_t>(word(random) - 32768), static_cast<uint8_t>(word(random) & 0xFF),
                          static_cast<uint16_t>(word(random)), static_cast<uint16_t>(word(random))});
    }
    return frames;
}

std::vector<uint8_t> draw(const FrameArguments& f)
{
    std::vector<uint8_t> block(block_bytes, guard_byte);
    render_rotozoom(f.zoom, f.angle, f.u, f.v, FarBytes(block.data()));
    return block;
}

// The frame drawn with the forced kernel, against the same frame drawn with
// the plain loop; the whole block, so that stray writes count too.
class FramesWithKernel : public ForcedKernel {
protected:
    void SetUp() override
    {
        // The rotated path reads the copy; noise there makes a wrong texel
        // show wherever it is read.
        fresh_program();
        std::mt19937 random(77u);
        const FarBytes copy = rotated_texture();
        for (uint32_t i = 0; i < block_bytes; ++i) {
            copy.write(static_cast<uint16_t>(i), static_cast<uint8_t>(random()));
        }
        ForcedKernel::SetUp();
    }

    void expect_same_frames(const std::vector<FrameArguments>& frames)
    {
        size_t unequal = 0;
        for (const FrameArguments& f : frames) {
            ASSERT_TRUE(use_row_kernel(RowKernel::portable));
            const std::vector<uint8_t> expected = draw(f);
            ASSERT_TRUE(use_row_kernel(GetParam()));
            const std::string message = difference(draw(f), expected);
            if (!message.empty() && unequal++ < 5) {
                ADD_FAILURE() << describe(f) << ": " << message;
            }
        }
        EXPECT_EQ(unequal, 0u) << "of " << frames.size() << " frames";
    }
};

TEST_P(FramesWithKernel, AllFramesOfTheMotion)
{
    const std::vector<FrameArguments> frames = motion_frames();
    size_t rotated = 0;
    for (const FrameArguments& f : frames) {
        rotated += uses_rotated_path(f.angle) ? 1u : 0u;
    }
    ASSERT_GT(rotated, 0u);
    ASSERT_LT(rotated, frames.size());
    expect_same_frames(frames);
}

TEST_P(FramesWithKernel, PathBoundsAndExtremeZooms)
{
    expect_same_frames(edge_frames());
}

TEST_P(FramesWithKernel, RandomArguments)
{
    expect_same_frames(random_frames());
}

INSTANTIATE_TEST_SUITE_P(Kernels, FramesWithKernel, testing::ValuesIn(kernels_here(false)), kernel_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FramesWithKernel);

// Single rows through the dispatch, portable included: any start, any steps,
// and offsets at which the row runs past the block's end and wraps.
class RowsWithKernel : public ForcedKernel {};

TEST_P(RowsWithKernel, RandomRowsAnywhereInTheBlock)
{
    std::mt19937 random(9001u);
    std::uniform_int_distribution<int> word(0, 65535);
    std::vector<uint8_t> source(block_bytes);
    for (uint8_t& byte : source) {
        byte = static_cast<uint8_t>(random());
    }
    const uint16_t special_steps[] = {0x0000, 0x0001, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0xFF00, 0xFFFF};
    const uint16_t special_offsets[] = {0, 1, 63680, 65215, 65216, 65217, 65535};

    size_t unequal = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto pick = [&](const uint16_t* special, size_t count) {
            return (i % 4 == 0) ? special[static_cast<size_t>(word(random)) % count]
                                : static_cast<uint16_t>(word(random));
        };
        const uint16_t offset = pick(special_offsets, std::size(special_offsets));
        const uint16_t cu = static_cast<uint16_t>(word(random));
        const uint16_t cv = static_cast<uint16_t>(word(random));
        const uint16_t pixel_step_u = pick(special_steps, std::size(special_steps));
        const uint16_t pixel_step_v = pick(special_steps, std::size(special_steps));

        std::vector<uint8_t> expected(block_bytes, guard_byte);
        render_row_portable(FarConstBytes(source.data()), FarBytes(expected.data()), offset, cu, cv, pixel_step_u,
                            pixel_step_v);
        std::vector<uint8_t> drawn(block_bytes, guard_byte);
        render_row_dispatched(FarConstBytes(source.data()), FarBytes(drawn.data()), offset, cu, cv, pixel_step_u,
                              pixel_step_v);
        const std::string message = difference(drawn, expected);
        if (!message.empty() && unequal++ < 5) {
            ADD_FAILURE() << "offset " << offset << ", cu " << cu << ", cv " << cv << ", steps " << pixel_step_u << ", "
                          << pixel_step_v << ": " << message;
        }
    }
    EXPECT_EQ(unequal, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, RowsWithKernel, testing::ValuesIn(kernels_here(true)), kernel_name);

}  // namespace
