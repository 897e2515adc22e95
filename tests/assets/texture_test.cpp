// The texture: white margins that let it tile, the emblem and the
// signature inside their boxes, the rim that the tile's lower edge cuts,
// and how much of the palette the picture uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <vector>

#include "asset_files.h"

namespace {

constexpr int side = 256;
constexpr uint8_t background = 0;

// A rectangle of texels; with inclusive corners its width is x1 - x0 + 1, so the rim is 64 texels
// wide and 4 high.
struct Box {
    int x0, y0, x1, y1;  // inclusive
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
// This box and the lettering's overlap in columns 32 to 106, rows 216 to 251, so tests about one
// alone must leave that part out.
constexpr Box emblem_box{32, 8, 224, 255};
constexpr Box lettering_box{9, 216, 106, 251};
constexpr Box rim{118, 252, 181, 255};

// Loads the texture and the palette that colours it. Both sizes are checked before a test runs,
// because the accessors index without bounds checks.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        texture = read_asset("texture.raw");
        palette = read_asset("palette.pal");
        ASSERT_EQ(texture.size(), 65536u);
        ASSERT_EQ(palette.size(), 768u);
    }
    // Row by row, one palette index a texel: x 10, y 2 is byte 522.
    uint8_t at(int x, int y) const { return texture[static_cast<std::size_t>(y * side + x)]; }
    // Goes by the index, not the colour: a very light texel of another entry is still ink.
    bool ink(int x, int y) const { return at(x, y) != background; }
    // Brightness of a texel's colour, 0..189.
    int brightness(int x, int y) const
    {
        std::size_t e = at(x, y);
        return palette[3 * e] + palette[3 * e + 1] + palette[3 * e + 2];
    }

    std::vector<uint8_t> texture;
    std::vector<uint8_t> palette;
};

TEST_F(TextureTest, MarginsAreBackground)
{
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // These limits lie just outside the boxes: the emblem starts at row 8 and ends at
            // column 224, the lettering starts at column 9.
            if (y <= 7 || x <= 8 || x >= 225) {
                ASSERT_FALSE(ink(x, y)) << "texel " << x << "," << y;
            }
        }
    }
}

TEST_F(TextureTest, PictureStaysInsideTheEmblemAndLetteringBoxes)
{
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (ink(x, y)) {
                ASSERT_TRUE(emblem_box.contains(x, y) || lettering_box.contains(x, y)) << "texel " << x << "," << y;
            }
        }
    }
}

TEST_F(TextureTest, EmblemReachesEveryEdgeOfItsBox)
{
    // One inked texel on an edge is enough to set its flag.
    bool top = false;
    bool left = false;
    bool right = false;
    for (int x = 0; x < side; ++x) {
        top = top || ink(x, emblem_box.y0);
    }
    for (int y = 0; y < side; ++y) {
        // the signature shares the left column, so only above it counts
        left = left || (ink(emblem_box.x0, y) && y < lettering_box.y0);
        right = right || ink(emblem_box.x1, y);
    }
    EXPECT_TRUE(top);
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

TEST_F(TextureTest, LightRimFillsTheLastFourRowsAndNothingElse)
{
    long rim_light = 0;
    int rim_texels = 0;
    for (int y = rim.y0; y <= rim.y1; ++y) {
        for (int x = 0; x < side; ++x) {
            // Checks both ways: all 256 texels of the rim must be inked, and the rest of these
            // four rows must be background.
            EXPECT_EQ(ink(x, y), rim.contains(x, y)) << "texel " << x << "," << y;
            if (rim.contains(x, y)) {
                rim_light += brightness(x, y);
                ++rim_texels;
            }
        }
    }
    long emblem_light = 0;
    int emblem_texels = 0;
    for (int y = emblem_box.y0; y < rim.y0; ++y) {
        for (int x = emblem_box.x0; x <= emblem_box.x1; ++x) {
            // Skips background, which would brighten the mean, and the part shared with the
            // signature, whose ink is not metal.
            if (ink(x, y) && !lettering_box.contains(x, y)) {
                emblem_light += brightness(x, y);
                ++emblem_texels;
            }
        }
    }
    // Both counts are divisors below.
    ASSERT_GT(rim_texels, 0);
    ASSERT_GT(emblem_texels, 0);
    double rim_mean = static_cast<double>(rim_light) / rim_texels;
    double emblem_mean = static_cast<double>(emblem_light) / emblem_texels;
    std::cout << "rim brightness " << rim_mean << ", emblem " << emblem_mean << " (of 189)\n";
    EXPECT_GT(rim_mean, emblem_mean + 20.0) << "the rim is light against the rest of the metal";
}

TEST_F(TextureTest, SignatureFillsItsBoxInTheLowerLeftCorner)
{
    // Left of the rim and below the emblem's lowest parts only the
    // signature is drawn.
    constexpr Box corner{0, 212, 117, 255};
    // Starts inside out, so the first inked texel sets all four limits. With no ink they stay at
    // 256 and -1 and the comparisons fail.
    int x0 = side, x1 = -1, y0 = side, y1 = -1;
    for (int y = corner.y0; y <= corner.y1; ++y) {
        for (int x = corner.x0; x <= corner.x1; ++x) {
            if (ink(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    EXPECT_EQ(x0, lettering_box.x0);
    EXPECT_EQ(x1, lettering_box.x1);
    EXPECT_EQ(y0, lettering_box.y0);
    EXPECT_EQ(y1, lettering_box.y1);
}

TEST_F(TextureTest, AboutHalfIsBackgroundAndMostEntriesAreUsed)
{
    std::array<int, 256> count{};
    for (uint8_t t : texture) {
        // A byte index cannot leave the 256 counters, which start at zero.
        ++count[t];
    }
    int used = 0;
    for (int c : count) {
        used += c != 0 ? 1 : 0;
    }
    double share = static_cast<double>(count[background]) / static_cast<double>(texture.size());
    std::cout << "background " << count[background] << " texels (" << 100.0 * share << " %), " << used
              << " palette entries used\n";
    // Of 65536 texels, 28836 to 32767 may be background.
    EXPECT_GT(share, 0.44);
    EXPECT_LT(share, 0.50);
    // Three quarters of the 256 entries; the background entry counts as one.
    EXPECT_GE(used, 192);
}

TEST_F(TextureTest, MetalIsMostlyCyanGrey)
{
    // cyan (111-209) and the neutral greys beside it carry the shading
    int metal = 0;
    int cyan_grey = 0;
    for (uint8_t t : texture) {
        if (t == background) {
            continue;
        }
        ++metal;
        bool cyan = t >= 111 && t <= 209;
        // The grey runs of the palette. Entry 0 falls in the first but never gets here, as
        // background was skipped above.
        bool neutral = t <= 12 || (t >= 43 && t <= 45) || (t >= 101 && t <= 110) || t == 241;
        cyan_grey += cyan || neutral ? 1 : 0;
    }
    ASSERT_GT(metal, 0);
    // The share is of inked texels, signature included, not of the whole tile.
    EXPECT_GT(static_cast<double>(cyan_grey) / metal, 0.6);
}

}  // namespace
