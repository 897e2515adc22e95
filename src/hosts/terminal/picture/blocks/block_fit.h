// Where the 320x200 picture goes in half blocks: at 4:3 with two pixels a
// cell (upper and lower half), as large as fits but never past its own
// resolution (266x100 cells at most), centred; the rest stays blank.
#pragma once

#include "hosts/terminal/picture/picture.h"

// A column a pixel and a row two pixels; no size in pixels.
PicturePlacement fit_half_blocks(int terminal_columns, int terminal_rows);
