#include "hosts/common/picture/presentation_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct GeometryCase {
    PixelSize output;
    PixelSize max_texture;
    PixelRect picture;
    int scale_x;
    int scale_y;
};

void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.output.width << "x" << c.output.height;
}

const GeometryCase geometry_cases[] = {
    // A 4:3 output is filled; 1.2 rows of output per row of the frame.
    {{320, 240}, {}, {0, 0, 320, 240}, 1, 2},
    {{640, 480}, {}, {0, 0, 640, 480}, 2, 3},
    {{800, 600}, {}, {0, 0, 800, 600}, 3, 3},
    {{1024, 768}, {}, {0, 0, 1024, 768}, 4, 4},
    {{1600, 1200}, {}, {0, 0, 1600, 1200}, 5, 6},
    // Wide outputs: bars left and right.
    {{1280, 720}, {}, {160, 0, 960, 720}, 3, 4},
    {{1920, 1080}, {}, {240, 0, 1440, 1080}, 5, 6},
    {{2560, 1600}, {}, {213, 0, 2133, 1600}, 7, 8},
    {{3840, 2160}, {}, {480, 0, 2880, 2160}, 9, 11},
    {{1366, 768}, {}, {171, 0, 1024, 768}, 4, 4},
    // Tall outputs: bars above and below.
    {{1080, 1920}, {}, {0, 555, 1080, 810}, 4, 5},
    {{960, 800}, {}, {0, 40, 960, 720}, 3, 4},
    // Smaller than the frame: shrunk, never below one pixel.
    {{200, 150}, {}, {0, 0, 200, 150}, 1, 1},
    {{1, 1}, {}, {0, 0, 1, 1}, 1, 1},
    {{1, 1000}, {}, {0, 499, 1, 1}, 1, 1},
    // The renderer's texture limit caps the whole-number enlargement.
    {{7680, 4320}, {4096, 4096}, {960, 0, 5760, 4320}, 12, 20},
    {{7680, 4320}, {16384, 16384}, {960, 0, 5760, 4320}, 18, 22},
    {{1024, 768}, {200, 100}, {0, 0, 1024, 768}, 1, 1},
};

class Geometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, PlacesThePicture)
{
    const GeometryCase& c = GetParam();
    const Presentation p = present_geometry(c.output, c.max_texture);
    EXPECT_EQ(p.picture, c.picture);
    EXPECT_EQ(p.scale_x, c.scale_x);
    EXPECT_EQ(p.scale_y, c.scale_y);
    EXPECT_EQ(p.prescaled, (PixelSize{vga_graphics_width * c.scale_x, vga_graphics_height * c.scale_y}));
}

std::string output_name(const testing::TestParamInfo<GeometryCase>& info)
{
    const GeometryCase& c = info.param;
    std::string name = std::to_string(c.output.width) + "x" + std::to_string(c.output.height);
    if (c.max_texture.width > 0) {
        name += "_limit" + std::to_string(c.max_texture.width) + "x" + std::to_string(c.max_texture.height);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Outputs, Geometry, testing::ValuesIn(geometry_cases), output_name);

TEST(Geometry, AnEmptyOutputShowsNothing)
{
    for (PixelSize output : {PixelSize{0, 0}, PixelSize{0, 600}, PixelSize{800, 0}, PixelSize{-5, 10}}) {
        const Presentation p = present_geometry(output);
        EXPECT_EQ(p.picture, PixelRect{});
        EXPECT_EQ(p.prescaled, PixelSize{});
        EXPECT_EQ(p.scale_x, 0);
    }
}

// Over a spread of sizes: the picture lies inside the output, touches two
// opposite edges, is centred to the pixel, is 4:3 to within rounding, and
// the enlargement is the least whole scale that reaches it.
TEST(Geometry, HoldsForEverySize)
{
    for (int width = 1; width <= 4000; width += 37) {
        for (int height = 1; height <= 3000; height += 41) {
            const Presentation p = present_geometry({width, height});
            const PixelRect& r = p.picture;
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, width);
            ASSERT_LE(r.y + r.height, height);
            ASSERT_TRUE(r.width == width || r.height == height) << width << "x" << height;
            ASSERT_LE(std::abs((width - r.width) - 2 * r.x), 1);
            ASSERT_LE(std::abs((height - r.height) - 2 * r.y), 1);
            // |w/h - 4/3| within the rounding of one pixel of either side.
            ASSERT_LE(std::abs(3LL * r.width - 4LL * r.height), r.width == width ? 2 : 1) << width << "x" << height;
            ASSERT_GE(p.prescaled.width, r.width);
            ASSERT_GE(p.prescaled.height, r.height);
            ASSERT_TRUE(p.scale_x == 1 || vga_graphics_width * (p.scale_x - 1) < r.width);
            ASSERT_TRUE(p.scale_y == 1 || vga_graphics_height * (p.scale_y - 1) < r.height);
        }
    }
}

TEST(Geometry, FitsHugeOutputsWithoutOverflow)
{
    const PixelRect r = fit_four_by_three({2'000'000'000, 1'000'000'000});
    EXPECT_EQ(r.height, 1'000'000'000);
    EXPECT_EQ(r.width, 1'333'333'333);
    EXPECT_EQ(r.x, (2'000'000'000 - 1'333'333'333) / 2);
}

}  // namespace
