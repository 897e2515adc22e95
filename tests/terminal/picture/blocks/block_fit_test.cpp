// Half blocks: where the picture goes at each terminal size.
#include "hosts/terminal/picture/blocks/block_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct FitCase {
    int terminal_columns;
    int terminal_rows;
    PicturePlacement fit;
};

constexpr FitCase fit_cases[] = {
    {80, 24, {64, 24, 8, 0}},
    {200, 60, {160, 60, 20, 0}},
    {80, 25, {66, 25, 7, 0}},
    {40, 24, {40, 15, 0, 4}},
    {132, 43, {114, 43, 9, 0}},
    {320, 100, {266, 100, 27, 0}},
    {3, 2, {3, 1, 0, 0}},
    // Past the picture's own resolution the picture stays at its largest,
    // centred.
    {320, 120, {266, 100, 27, 10}},
    {500, 200, {266, 100, 117, 50}},
    {1000, 2000, {266, 100, 367, 950}},
    {4000, 8000, {266, 100, 1867, 3950}},
    {65535, 65535, {266, 100, 32634, 32717}},
    {65535, 24, {64, 24, 32735, 0}},
    {80, 65535, {80, 30, 0, 32752}},
};

TEST(HalfBlockFit, KnownSizes)
{
    for (const FitCase& c : fit_cases) {
        const PicturePlacement fit = fit_half_blocks(c.terminal_columns, c.terminal_rows);
        EXPECT_EQ(fit.columns, c.fit.columns) << c.terminal_columns << "x" << c.terminal_rows;
        EXPECT_EQ(fit.rows, c.fit.rows) << c.terminal_columns << "x" << c.terminal_rows;
        EXPECT_EQ(fit.left, c.fit.left) << c.terminal_columns << "x" << c.terminal_rows;
        EXPECT_EQ(fit.top, c.fit.top) << c.terminal_columns << "x" << c.terminal_rows;
    }
}

TEST(HalfBlockFit, NothingWhereNothingFits)
{
    const int sizes[][2] = {{0, 0}, {0, 24}, {80, 0}, {-1, 24}, {80, -3}, {1, 1}, {1, 5}};
    for (const auto& size : sizes) {
        EXPECT_TRUE(fit_half_blocks(size[0], size[1]).empty()) << size[0] << "x" << size[1];
    }
}

TEST(HalfBlockFit, AlwaysInsideCentredAndFourByThree)
{
    for (int columns = 1; columns <= 300; ++columns) {
        for (int rows = 1; rows <= 120; ++rows) {
            const PicturePlacement fit = fit_half_blocks(columns, rows);
            if (fit.empty()) {
                continue;
            }
            ASSERT_LE(fit.left + fit.columns, columns);
            ASSERT_LE(fit.top + fit.rows, rows);
            ASSERT_LE(std::abs(2 * fit.left + fit.columns - columns), 1);
            ASSERT_LE(std::abs(2 * fit.top + fit.rows - rows), 1);
            // The width or the height is used up, or the picture is at its
            // largest.
            ASSERT_TRUE(fit.columns == columns || fit.rows == rows || fit.rows == 100) << columns << "x" << rows;
            // columns : 2 * rows within one cell row of 4:3.
            const double height = 2.0 * fit.rows;
            ASSERT_LE(std::abs(fit.columns * 3.0 / 4.0 - height), 2.0) << columns << "x" << rows;
        }
    }
}

TEST(HalfBlockFit, NoSizeCostsMoreThanThePicturesOwnResolution)
{
    const PicturePlacement largest = fit_half_blocks(320, 100);
    for (int columns = 1; columns <= 65535; columns += columns < 400 ? 1 : 997) {
        for (int rows : {1, 24, 99, 100, 101, 150, 2000, 8000, 65535}) {
            const PicturePlacement fit = fit_half_blocks(columns, rows);
            ASSERT_LE(fit.columns, 320) << columns << "x" << rows;
            ASSERT_LE(fit.rows, 100) << columns << "x" << rows;
            ASSERT_LE(fit.columns * fit.rows, largest.columns * largest.rows) << columns << "x" << rows;
        }
    }
}

}  // namespace
