/*
 * Places the frame in two stages: fit_four_by_three finds the shown rectangle, then
 * prescale_factor picks each axis's enlargement from it. A zero width stands for an empty output
 * and stops the work early.
 */
#include "hosts/common/picture/presentation_geometry.h"

#include <algorithm>

namespace {

// The smallest whole scale that reaches the shown size, within the limit.
int prescale_factor(int shown, int frame, int limit)
{
    // Division rounded up: 1440 shown from 320 gives 5. A limit of 1024 cuts that to 3, so the
    // enlarged frame may end up smaller than the picture.
    int factor = std::max(1, (shown + frame - 1) / frame);
    if (limit > 0) {
        factor = std::max(1, std::min(factor, limit / frame));
    }
    return factor;
}

}  // namespace

PixelRect fit_four_by_three(PixelSize output)
{
    if (output.width <= 0 || output.height <= 0) {
        return {};
    }
    // In 64-bit, so that no output size overflows the products.
    const long long w = output.width;
    const long long h = output.height;
    long long width = w;
    long long height = h;
    // The narrower side decides: 1920x1080 is too wide, so the width becomes 4321 / 3 = 1440, with
    // 240 left on either side.
    if (w * 3 <= h * 4) {
        height = (w * 3 + 2) / 4;  // rounded to nearest
    } else {
        width = (h * 4 + 1) / 3;
    }
    width = std::max(1LL, std::min(width, w));
    height = std::max(1LL, std::min(height, h));
    return {static_cast<int>((w - width) / 2), static_cast<int>((h - height) / 2), static_cast<int>(width),
            static_cast<int>(height)};
}

Presentation present_geometry(PixelSize output, PixelSize max_texture)
{
    const PixelRect picture = fit_four_by_three(output);
    if (picture.width == 0) {
        return {};
    }
    Presentation p;
    p.picture = picture;
    p.scale_x = prescale_factor(picture.width, vga_graphics_width, max_texture.width);
    p.scale_y = prescale_factor(picture.height, vga_graphics_height, max_texture.height);
    p.prescaled = {vga_graphics_width * p.scale_x, vga_graphics_height * p.scale_y};
    return p;
}
