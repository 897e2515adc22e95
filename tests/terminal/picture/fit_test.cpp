#include "hosts/terminal/picture/blocks/block_fit.h"
#include "hosts/terminal/terminal_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
            // The width or the height is used up, or the picture is at its
            // largest.
            ASSERT_TRUE(fit.columns == columns || fit.rows == rows || fit.rows == 100) << columns << "x" << rows;
            // columns : 2 * rows within one cell row of 4:3.
            const double height = 2.0 * fit.rows;
            ASSERT_LE(std::abs(fit.columns * 3.0 / 4.0 - height), 2.0) << columns << "x" << rows;
        }
    }
}

TEST(TerminalFit, NoSizeCostsMoreThanThePicturesOwnResolution)
{
    const PictureFit largest = fit_picture(320, 100);
    for (int columns = 1; columns <= 65535; columns += columns < 400 ? 1 : 997) {
        for (int rows : {1, 24, 99, 100, 101, 150, 2000, 8000, 65535}) {
            const PictureFit fit = fit_picture(columns, rows);
            ASSERT_LE(fit.columns, 320) << columns << "x" << rows;
            ASSERT_LE(fit.rows, 100) << columns << "x" << rows;
            ASSERT_LE(fit.columns * fit.rows, largest.columns * largest.rows) << columns << "x" << rows;
        }
    }
}

}  // namespace

// Images: at 4:3 in pixels, centred, inside the terminal; a sixel image
// above the last row, so the cursor it leaves below never scrolls, in whole
// bands, and within the largest the terminal takes.
TEST(ImageFit, FourToThreeCentredAndNeverScrolling)
{
    struct Case {
        PictureMode mode;
        int columns, rows;
        unsigned cell_width, cell_height, sixel_width, sixel_height;
    };
    const Case cases[] = {
        {PictureMode::kitty, 80, 24, 10, 20, 0, 0},    {PictureMode::kitty, 200, 60, 9, 18, 0, 0},
        {PictureMode::kitty, 300, 20, 8, 16, 0, 0},    {PictureMode::kitty, 40, 100, 7, 15, 0, 0},
        {PictureMode::kitty, 1, 1, 0, 0, 0, 0},        {PictureMode::sixel, 80, 24, 6, 13, 0, 0},
        {PictureMode::sixel, 200, 60, 6, 13, 1000, 1000}, {PictureMode::sixel, 200, 60, 10, 20, 480, 312},
        {PictureMode::sixel, 65535, 65535, 0, 0, 0, 0}, {PictureMode::sixel, 1, 1, 10, 20, 0, 0},
    };
    for (const Case& c : cases) {
        const ImageFit fit = fit_image(c.mode, c.columns, c.rows, c.cell_width, c.cell_height, c.sixel_width,
                                       c.sixel_height);
        const std::string what = std::to_string(c.columns) + "x" + std::to_string(c.rows) +
                                 (c.mode == PictureMode::kitty ? " kitty" : " sixel");
        ASSERT_GE(fit.columns, 1) << what;
        ASSERT_GE(fit.rows, 1) << what;
        EXPECT_GE(fit.left, 0) << what;
        EXPECT_GE(fit.top, 0) << what;
        EXPECT_LE(fit.left + fit.columns, c.columns) << what;
        EXPECT_LE(std::abs(2 * fit.left + fit.columns - c.columns), 1) << what;  // centred
        const double aspect = static_cast<double>(fit.width_px) / fit.height_px;
        if (c.mode == PictureMode::kitty) {
            EXPECT_LE(fit.top + fit.rows, c.rows) << what;
            // Whole cells: within one cell's width of 4:3 (a single cell
            // is what a 1x1 terminal has).
            const unsigned cw = c.cell_width ? c.cell_width : 10;
            if (c.columns > 1) {
                EXPECT_NEAR(fit.width_px, fit.height_px * 4.0 / 3.0, cw) << what;
            }
        } else {
            EXPECT_LE(fit.top + fit.rows, c.rows > 1 ? c.rows - 1 : 1) << what;
            EXPECT_EQ(fit.height_px % 6, 0u) << what;
            EXPECT_NEAR(aspect, 4.0 / 3.0, 0.01) << what;
            EXPECT_LE(fit.width_px, c.sixel_width ? c.sixel_width : sixel_max_side) << what;
            if (c.sixel_height) {
                EXPECT_LE(fit.height_px, c.sixel_height) << what;
            }
        }
    }
    // As large as the cells allow: 80x24 cells of 6x13 pixels hold 23 rows
    // of 13 above the last, 299 pixels, 294 in whole bands.
    const ImageFit sixel = fit_image(PictureMode::sixel, 80, 24, 6, 13);
    EXPECT_EQ(sixel.height_px, 294u);
    EXPECT_EQ(sixel.width_px, 392u);
}
