#include "hosts/terminal/terminal_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct FitCase {
    int terminal_columns;
    int terminal_rows;
    PictureFit fit;
};

constexpr FitCase fit_cases[] = {
    {80, 24, {64, 24, 8, 0}},
    {200, 60, {160, 60, 20, 0}},
    {80, 25, {66, 25, 7, 0}},
    {40, 24, {40, 15, 0, 4}},
    {132, 43, {114, 43, 9, 0}},
    {320, 100, {266, 100, 27, 0}},
    {500, 200, {500, 188, 0, 6}},
    {3, 2, {3, 1, 0, 0}},
};

TEST(TerminalFit, KnownSizes)
{
    for (const FitCase& c : fit_cases) {
        const PictureFit fit = fit_picture(c.terminal_columns, c.terminal_rows);
        EXPECT_EQ(fit.columns, c.fit.columns) << c.terminal_columns << "x" << c.terminal_rows;
        EXPECT_EQ(fit.rows, c.fit.rows) << c.terminal_columns << "x" << c.terminal_rows;
        EXPECT_EQ(fit.left, c.fit.left) << c.terminal_columns << "x" << c.terminal_rows;
        EXPECT_EQ(fit.top, c.fit.top) << c.terminal_columns << "x" << c.terminal_rows;
    }
}

TEST(TerminalFit, NothingWhereNothingFits)
{
    const int sizes[][2] = {{0, 0}, {0, 24}, {80, 0}, {-1, 24}, {80, -3}, {1, 1}, {1, 5}};
    for (const auto& size : sizes) {
        EXPECT_TRUE(fit_picture(size[0], size[1]).empty()) << size[0] << "x" << size[1];
    }
}

TEST(TerminalFit, AlwaysInsideCentredAndFourByThree)
{
    for (int columns = 1; columns <= 300; ++columns) {
        for (int rows = 1; rows <= 120; ++rows) {
            const PictureFit fit = fit_picture(columns, rows);
            if (fit.empty()) {
                continue;
            }
            ASSERT_LE(fit.left + fit.columns, columns);
            ASSERT_LE(fit.top + fit.rows, rows);
            ASSERT_LE(std::abs(2 * fit.left + fit.columns - columns), 1);
            ASSERT_LE(std::abs(2 * fit.top + fit.rows - rows), 1);
            // Either the width or the height is used up.
            ASSERT_TRUE(fit.columns == columns || fit.rows == rows) << columns << "x" << rows;
            // columns : 2 * rows within one cell row of 4:3.
            const double height = 2.0 * fit.rows;
            ASSERT_LE(std::abs(fit.columns * 3.0 / 4.0 - height), 2.0) << columns << "x" << rows;
        }
    }
}

}  // namespace
