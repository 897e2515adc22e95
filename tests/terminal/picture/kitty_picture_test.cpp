// Kitty images: as many whole cells as fit at 4:3, centred, inside the
// terminal.
#include "hosts/terminal/picture/kitty_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "image_fit_checks.h"

namespace {

TEST(KittyFit, FourToThreeCentredInWholeCells)
{
    struct Case {
        int columns, rows;
        unsigned cell_width, cell_height;
    };
    const Case cases[] = {{80, 24, 10, 20}, {200, 60, 9, 18}, {300, 20, 8, 16}, {40, 100, 7, 15}, {1, 1, 0, 0}};
    for (const Case& c : cases) {
        const PicturePlacement fit = fit_kitty_image({c.columns, c.rows, c.cell_width, c.cell_height});
        const std::string what = std::to_string(c.columns) + "x" + std::to_string(c.rows) + " kitty";
        expect_inside_and_centred(fit, c.columns, what);
        EXPECT_LE(fit.top + fit.rows, c.rows) << what;
        // Whole cells: within one cell's width of 4:3 (a single cell is
        // what a 1x1 terminal has).
        const unsigned cw = c.cell_width ? c.cell_width : 10;
        if (c.columns > 1) {
            EXPECT_NEAR(fit.width_px, fit.height_px * 4.0 / 3.0, cw) << what;
        }
    }
}

}  // namespace
