// The picture as sixel images (sixel_image.h): as many pixels at 4:3 as fit
// above the last row, centred.
#pragma once

#include "hosts/terminal/picture/picture.h"

// Where the image goes: its height a whole number of six-pixel bands, above
// the last row, which stays free so that the cursor the image leaves below
// itself never scrolls the screen, and within the largest sixel image the
// terminal takes (0: not known). A cell size of 0 is assumed
// (image_picture.h).
PicturePlacement fit_sixel_image(const TerminalCells& terminal, unsigned sixel_width = 0, unsigned sixel_height = 0);
