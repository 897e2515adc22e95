// Prints an 80x25 VGA text screen (char/attribute pairs) into a terminal
// or a file, the way the machine showed it when the program ended.
#pragma once

#include <stdint.h>

#include <string>

// The colours a terminal's output is written in: the end screen takes one,
// and so does the terminal host's picture.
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

// plain when the output is not a terminal; truecolor when COLORTERM is
// "truecolor" or "24bit"; palette256 when TERM names a 256-colour terminal;
// else ansi16. colorterm and term may be null.
ColourMode colour_mode_from(bool is_terminal, const char* colorterm, const char* term = nullptr);

// The 4,000-byte text screen as it stays under the DOS prompt. DOS starts
// its prompt on a new line, at column 0 of the row after the cursor's. In
// the colour modes that is where the terminal's cursor is left: the rows
// down to the cursor's, and any below it that show something, are printed,
// each ending with an attribute reset and a newline, and the cursor goes
// back up to the prompt's row if rows below it were printed. Blank rows at
// the end are left out where the block would take more than 23 rows, so the
// block and the prompt's line fit a 24-row terminal; lines_after more lines
// printed before the prompt (a --stats line) make room for themselves the
// same way. Blink (attribute bit
// 7) is shown as SGR 5. In plain mode all 25 rows are printed, trailing
// spaces trimmed, and nothing moves the cursor. In the colour modes a
// terminal narrower than 80 columns gets each row cut at width, so that no
// row wraps onto the next.
std::string render_end_screen(const uint8_t* text_screen, uint8_t cursor_row, ColourMode mode, int width = 80,
                              int lines_after = 0);
