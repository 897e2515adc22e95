// The quarter-turned copy of the texture.
#include <gtest/gtest.h>

#include <vector>

#include "data/stored_data.h"
#include "data/working_storage.h"
#include "fresh_program.h"
#include "render/rotated_texture.h"

namespace {

std::vector<uint8_t> snapshot(FarConstBytes block)
{
    std::vector<uint8_t> bytes(texture_bytes);
    for (uint32_t i = 0; i < texture_bytes; ++i) {
        bytes[i] = block.read(static_cast<uint16_t>(i));
    }
    return bytes;
}

class RotatedTexture : public testing::Test {
protected:
    void SetUp() override
    {
        fresh_program();
        original = snapshot(texture());
        build_rotated_texture();
        copy = snapshot(rotated_texture());
    }

    std::vector<uint8_t> copy;
    std::vector<uint8_t> original;  // the texture before any build
};

TEST_F(RotatedTexture, RowJOfTheCopyIsColumnMinusJOfTheTexture)
{
    for (uint32_t j = 0; j < 256; ++j) {
        for (uint32_t k = 0; k < 256; ++k) {
            ASSERT_EQ(copy[j * 256 + k], original[k * 256 + (256 - j) % 256]) << "row " << j << ", column " << k;
        }
    }
}

TEST_F(RotatedTexture, KnownIndexPairs)
{
    struct Pair {
        uint32_t copy_index;
        uint32_t texture_index;
    };
    const Pair pairs[] = {{0, 0}, {1, 256}, {256, 255}, {512, 254}, {65535, 65281}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(copy[p.copy_index], original[p.texture_index]) << "copy byte " << p.copy_index;
    }
}

TEST_F(RotatedTexture, RowZeroIsTheBackgroundColumnZero)
{
    for (uint32_t k = 0; k < 256; ++k) {
        ASSERT_EQ(copy[k], original[k * 256]) << "column " << k;
        ASSERT_EQ(copy[k], 0) << "column " << k;
    }
}

TEST_F(RotatedTexture, EveryByteIsWrittenAndTheTextureIsLeftAlone)
{
    // A second build over different garbage gives the same copy, so no byte
    // of the first one was left over from before the build.
    fresh_program(static_cast<uint8_t>(~rotated_texture_garbage));
    build_rotated_texture();
    EXPECT_EQ(snapshot(rotated_texture()), copy);
    EXPECT_EQ(snapshot(texture()), original);
}

}  // namespace
