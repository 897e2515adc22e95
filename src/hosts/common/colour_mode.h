// The colours a terminal's output is written in: the end screen takes one,
// and so does the terminal host's picture.
#pragma once

enum class ColourMode {
    plain,       // UTF-8 text, no escapes: output is not a terminal (the end screen only)
    ansi16,      // the 16 standard SGR colours, where nothing more is known (the end screen only)
    palette256,  // the nearest of the xterm 256 colours (in the picture, indices 16..255)
    // The DAC's own indices, with the terminal's 256-colour palette set to
    // the DAC (OSC 4): exact colours at the bytes of palette256 (the
    // picture only).
    dac_palette,
    truecolor,  // exact RGB through 24-bit SGR
};
