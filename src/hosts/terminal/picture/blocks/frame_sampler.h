// The mode 13h picture turned into the colours of half-block cells:
// nearest sampling of the frame buffer through the DAC.
#pragma once

#include <stdint.h>

#include <vector>

#include "hosts/common/dac_colour.h"
#include "hosts/terminal/picture/blocks/block_fit.h"

enum class ColourDepth {
    truecolor,   // colours are 0xRRGGBB
    palette256,  // colours are indices 16..255 of the xterm 256-colour set
    // Colours are the DAC's own indices, and the terminal's 256-colour
    // palette is set to the DAC (OSC 4): exact colours at the bytes of
    // palette256.
    dac_palette,
};

// The colours of one cell: its upper and lower pixel.
struct CellColours {
    uint32_t top = 0;
    uint32_t bottom = 0;

    bool operator==(const CellColours&) const = default;
};

// The terminal colour of each of the 256 DAC entries (768 bytes, 6-bit).
void dac_colours(const uint8_t* dac, ColourDepth depth, uint32_t colours[256]);

// fit.columns x fit.rows cells, row-major, sampled from the 320x200 frame.
void sample_cells(const uint8_t* frame_buffer, const uint32_t colours[256], const PicturePlacement& fit,
                  std::vector<CellColours>& cells);
