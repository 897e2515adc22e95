// The master palette: the 32-step scale, the fixed entries, the tinted
// families and how they run from light to dark.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "asset_files.h"

namespace {

// Loads the palette afresh for each test. value gives a component as stored, while steps gives the
// entry on the 32-step scale; the tint and order checks use steps, the exact colours use stored
// values.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        palette = read_asset("palette.pal");
        // 256 entries of three bytes. The accessors do not check their index, so a wrong size must
        // end the test here.
        ASSERT_EQ(palette.size(), 768u);
    }
    Steps steps(int entry) const { return palette_steps(palette, entry); }
    int value(int entry, int component) const { return palette[static_cast<std::size_t>(3 * entry + component)]; }

    std::vector<uint8_t> palette;
};

int sum(Steps s)
{
    return s.r + s.g + s.b;
}

// b is darker than a: no component brighter, and some component darker.
bool darker(Steps a, Steps b)
{
    return b.r <= a.r && b.g <= a.g && b.b <= a.b && sum(b) < sum(a);
}

TEST_F(PaletteTest, EveryComponentLiesOnTheScale)
{
    for (std::size_t i = 0; i < palette.size(); ++i) {
        int v = palette[i];
        // Steps 0 to 15 are stored as the even values 0 to 30, steps 16 to 31 as the odd values 33
        // to 63. Halving therefore gives each step one stored form; 31 and 32 are both off the
        // scale.
        bool on_scale = (v <= 30 && v % 2 == 0) || (v >= 33 && v <= 63 && v % 2 == 1);
        EXPECT_TRUE(on_scale) << "entry " << i / 3 << " component " << i % 3 << " is " << v;
    }
}

TEST_F(PaletteTest, WhiteFirstBlackLast)
{
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(value(0, c), 63);
        EXPECT_EQ(value(255, c), 0);
    }
}

TEST_F(PaletteTest, EveryEntryIsALightlyTintedGrey)
{
    for (int e = 0; e < 256; ++e) {
        Steps s = steps(e);
        // Measured in steps, not stored values: 10, 22, 20 becomes 5, 11, 10, a spread of 6, which
        // is just allowed.
        int spread = std::max({s.r, s.g, s.b}) - std::min({s.r, s.g, s.b});
        EXPECT_LE(spread, 6) << "entry " << e;
    }
}

// A run of entries, both ends inclusive, that share a tint. The tint test takes steps, whereas
// first_rgb, last_rgb and the values in greys are as stored.
struct Family {
    const char* name;
    int first, last;
    std::function<bool(Steps)> tint;
    std::vector<int> first_rgb, last_rgb;
    std::vector<std::pair<int, int>> greys;  // entries that are neutral grey instead, with their value
};

bool grey(Steps s)
{
    return s.r == s.g && s.g == s.b;
}

// Built once, on the first call. The ranges follow on from each other from 0 to 255, and a change
// to one end has to be matched in its neighbour. The tints hold in steps: the warm 59, 57, 57 is
// 29, 28, 28, so red is one above the others.
const std::vector<Family>& families()
{
    static const std::vector<Family> all = {
        {"grey", 0, 12, grey, {63, 63, 63}, {6, 6, 6}, {}},
        {"warm", 13, 36, [](Steps s) { return s.r == s.g + 1 && s.g == s.b; }, {59, 57, 57}, {6, 4, 4}, {}},
        {"yellowish", 37, 42, [](Steps s) { return s.r == s.g && s.g == s.b + 1; }, {59, 59, 57}, {8, 8, 6}, {}},
        {"grey", 43, 45, grey, {41, 41, 41}, {14, 14, 14}, {}},
        {"green", 46, 53, [](Steps s) { return s.g == s.r + 1 && s.r == s.b; }, {53, 55, 53}, {18, 20, 18}, {}},
        {"green-cyan", 54, 100, [](Steps s) { return s.g > s.b && s.b > s.r && s.g - s.r <= 6; }, {53, 57, 55},
         {10, 22, 20}, {{57, 43}}},
        {"grey", 101, 110, grey, {61, 61, 61}, {4, 4, 4}, {}},
        {"cyan", 111, 209, [](Steps s) { return s.g == s.b && s.g - s.r >= 1 && s.g - s.r <= 5; }, {61, 63, 63},
         {0, 4, 4}, {}},
        {"blue-cyan", 210, 228, [](Steps s) { return s.b > s.g && s.g > s.r && s.b - s.r <= 5; }, {26, 35, 37},
         {45, 47, 49}, {{213, 20}, {221, 51}}},
        {"blue", 229, 240, [](Steps s) { return s.b == s.r + 1 && s.r == s.g; }, {57, 57, 59}, {6, 6, 8}, {}},
        {"grey", 241, 241, grey, {59, 59, 59}, {59, 59, 59}, {}},
        {"purple", 242, 254, [](Steps s) { return s.r == s.b && s.b == s.g + 1; }, {57, 55, 57}, {6, 4, 6}, {}},
        {"black", 255, 255, grey, {0, 0, 0}, {0, 0, 0}, {}},
    };
    return all;
}

TEST_F(PaletteTest, FamiliesHaveTheirTintsAndEnds)
{
    int covered = 0;
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(value(f.first, c), f.first_rgb[static_cast<std::size_t>(c)]) << "first entry " << f.first;
            EXPECT_EQ(value(f.last, c), f.last_rgb[static_cast<std::size_t>(c)]) << "last entry " << f.last;
        }
        for (int e = f.first; e <= f.last; ++e) {
            // An entry listed in greys is held to its exact value in place of the tint: entry 57
            // must be 43 in all three components.
            auto exception = std::find_if(f.greys.begin(), f.greys.end(), [&](auto g) { return g.first == e; });
            if (exception != f.greys.end()) {
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(value(e, c), exception->second) << "entry " << e;
                }
            } else {
                EXPECT_TRUE(f.tint(steps(e))) << "entry " << e;
            }
            ++covered;
        }
    }
    // Changing the length of one range alone makes this total miss 256.
    EXPECT_EQ(covered, 256);
}

TEST_F(PaletteTest, GreyRampsHaveTheirValues)
{
    struct Ramp {
        int first;
        std::vector<int> values;
    };
    // Stored values, one for each entry in turn: the second ramp says that entries 43, 44 and 45
    // are 41, 28 and 14.
    const std::vector<Ramp> ramps = {
        {0, {63, 57, 53, 47, 39, 35, 30, 24, 18, 16, 10, 8, 6}},
        {43, {41, 28, 14}},
        {101, {61, 55, 49, 45, 37, 33, 26, 22, 12, 4}},
        {241, {59}},
    };
    for (const Ramp& ramp : ramps) {
        for (std::size_t k = 0; k < ramp.values.size(); ++k) {
            int e = ramp.first + static_cast<int>(k);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(value(e, c), ramp.values[k]) << "entry " << e;
            }
        }
    }
}

TEST_F(PaletteTest, PlainFamiliesRunStrictlyLightToDark)
{
    // grey ramps, yellowish, green, blue, purple
    const std::vector<std::pair<int, int>> runs = {{0, 12}, {37, 42}, {43, 45}, {46, 53}, {101, 110}, {229, 240},
                                                   {242, 254}};
    for (auto [first, last] : runs) {
        // Stops before last, because e + 1 must stay inside the family; the step into the next
        // family is often lighter.
        for (int e = first; e < last; ++e) {
            EXPECT_TRUE(darker(steps(e), steps(e + 1))) << "entries " << e << " and " << e + 1;
        }
    }
}

TEST_F(PaletteTest, WarmFamilyStepsBackUpTwice)
{
    for (int e = 13; e < 36; ++e) {
        // The two places where the next entry is lighter, which split the family into 13 to 17, 18
        // to 25 and 26 to 36. The arguments of darker are swapped there, so the rise must be as
        // strict as the falls.
        bool inversion = e == 17 || e == 25;
        if (inversion) {
            EXPECT_TRUE(darker(steps(e + 1), steps(e))) << "entry " << e + 1 << " should be lighter than " << e;
        } else {
            EXPECT_TRUE(darker(steps(e), steps(e + 1))) << "entries " << e << " and " << e + 1;
        }
    }
}

// Splits a family where it stops getting darker; returns the runs' first
// entries.
std::vector<int> run_starts(const std::vector<uint8_t>& palette, int first, int last)
{
    std::vector<int> starts{first};
    for (int e = first; e < last; ++e) {
        // An equal entry, or one with any brighter component, also ends a run. If only entry 57
        // fails to be darker than 56, the range 54 to 60 gives starts 54 and 57.
        if (!darker(palette_steps(palette, e), palette_steps(palette, e + 1))) {
            starts.push_back(e + 1);
        }
    }
    return starts;
}

TEST_F(PaletteTest, MetalFamiliesAreInterleavedLightToDarkRuns)
{
    const std::vector<std::pair<int, int>> families = {{54, 100}, {111, 209}, {210, 228}};
    for (auto [first, last] : families) {
        SCOPED_TRACE("family from entry " + std::to_string(first));
        std::vector<int> starts = run_starts(palette, first, last);
        EXPECT_GE(starts.size(), 3u) << "several runs";
        // One past the end, so that the last run's length comes from the same subtraction as the
        // others: for the family 54 to 100 this adds 101.
        starts.push_back(last + 1);
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            EXPECT_GE(starts[k + 1] - starts[k], 3) << "run from entry " << starts[k] << " is too short";
            // The first run has no predecessor in the family. For the others starts[k] - 1 is the
            // last entry of the run before; the sums are compared because a break alone may mean
            // just one brighter component.
            if (k > 0) {
                // each new run starts lighter than the one before ended
                EXPECT_GT(sum(steps(starts[k])), sum(steps(starts[k] - 1))) << "run from entry " << starts[k];
            }
        }
    }
}

}  // namespace
