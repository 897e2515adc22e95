// Where the 320x200 picture goes on the host's screen. A VGA monitor shows
// mode 13h as a 4:3 picture, each pixel 1.2 times as tall as wide; the
// frame is first enlarged by whole numbers of pixels with no filtering, at
// least to the size it is shown at, then shrunk smoothly to fit, so that
// only the edges between pixels are blended.
#pragma once

#include "platform/pc_types.h"

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct Presentation {
    int scale_x = 0;  // whole-number enlargement of the frame, each axis
    int scale_y = 0;
    PixelSize prescaled;  // the frame after that enlargement
    PixelRect picture;    // where it is shown; black around it
};

// The largest 4:3 rectangle centred in the output, in output pixels.
PixelRect fit_four_by_three(PixelSize output);

// The whole placement for an output of that size. max_texture limits the
// enlarged frame (0: no limit). An empty output shows nothing: all zero.
Presentation present_geometry(PixelSize output, PixelSize max_texture = {});
