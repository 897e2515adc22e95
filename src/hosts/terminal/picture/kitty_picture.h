// The picture as kitty graphics images (kitty_graphics.h) in as many whole
// cells as fit at 4:3, centred.
#pragma once

#include "hosts/terminal/picture/picture.h"

// Where the image goes in the terminal; a cell size of 0 is assumed
// (image_picture.h).
PicturePlacement fit_kitty_image(const TerminalCells& terminal);
