// The sine and cosine tables against their rule and their known entries.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "data/stored_data.h"

namespace {

int16_t rule(double (*function)(double), int i)
{
    return static_cast<int16_t>(std::lround(256.0 * function(2.0 * std::numbers::pi * i / 256.0)));
}

TEST(TrigTables, FollowTheRuleRoundedToNearest)
{
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(sine_table[i], rule(std::sin, i)) << "sine entry " << i;
        EXPECT_EQ(cosine_table[i], rule(std::cos, i)) << "cosine entry " << i;
    }
}

struct Entry {
    int index;
    int16_t value;
};

TEST(TrigTables, KnownEntries)
{
    const Entry sine[] = {{0, 0},     {1, 6},     {2, 13},    {32, 181},  {62, 256},  {63, 256},  {64, 256},
                          {65, 256},  {66, 256},  {128, 0},   {190, -256}, {191, -256}, {192, -256}, {193, -256},
                          {194, -256}, {255, -6}};
    const Entry cosine[] = {{254, 256}, {255, 256},  {0, 256},    {1, 256},    {2, 256},   {3, 255},
                            {64, 0},    {126, -256}, {127, -256}, {128, -256}, {129, -256}, {130, -256},
                            {192, 0}};
    for (const Entry& e : sine) {
        EXPECT_EQ(sine_table[e.index], e.value) << "sine entry " << e.index;
    }
    for (const Entry& e : cosine) {
        EXPECT_EQ(cosine_table[e.index], e.value) << "cosine entry " << e.index;
    }
}

TEST(TrigTables, FullScaleOnlyWhereExpected)
{
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(sine_table[i] == 256, i >= 62 && i <= 66) << "sine entry " << i;
        EXPECT_EQ(sine_table[i] == -256, i >= 190 && i <= 194) << "sine entry " << i;
        EXPECT_LE(std::abs(sine_table[i]), 256);
        EXPECT_LE(std::abs(cosine_table[i]), 256);
    }
}

TEST(TrigTables, SymmetriesHoldAndEachTableSumsToZero)
{
    int sine_sum = 0;
    int cosine_sum = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(cosine_table[i], sine_table[(i + 64) % 256]) << i;
        EXPECT_EQ(sine_table[(i + 128) % 256], -sine_table[i]) << i;
        EXPECT_EQ(cosine_table[(256 - i) % 256], cosine_table[i]) << i;
        sine_sum += sine_table[i];
        cosine_sum += cosine_table[i];
    }
    EXPECT_EQ(sine_sum, 0);
    EXPECT_EQ(cosine_sum, 0);
}

// The tables are read as int16_t, so their bytes are in the byte order of
// the processor that runs them: low byte first on x86 (and on the real PC),
// high byte first on a big-endian host.
TEST(TrigTables, EntriesAreStoredInTheHostsByteOrder)
{
    constexpr bool little = std::endian::native == std::endian::little;
    static_assert(little || std::endian::native == std::endian::big, "a mixed-endian host");
    const auto* bytes = reinterpret_cast<const uint8_t*>(sine_table);
    struct StoredEntry {
        int index;
        uint8_t low, high;
    };
    for (const StoredEntry e : {StoredEntry{64, 0x00, 0x01}, StoredEntry{192, 0x00, 0xFF}, StoredEntry{1, 0x06, 0x00}}) {
        EXPECT_EQ(bytes[2 * e.index], little ? e.low : e.high) << "entry " << e.index;
        EXPECT_EQ(bytes[2 * e.index + 1], little ? e.high : e.low) << "entry " << e.index;
    }
}

}  // namespace
