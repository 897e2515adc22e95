// Prints an 80x25 VGA text screen (char/attribute pairs) into a terminal
// or a file, the way the machine showed it when the program ended.
#pragma once

#include <stdint.h>

#include <string>

enum class ColourMode {
    plain,      // UTF-8 text, no escapes: output is not a terminal
    ansi16,     // the 16 standard SGR colours
    truecolor,  // exact VGA RGB through 24-bit SGR
};

// plain when fd is not a terminal; truecolor when COLORTERM is "truecolor"
// or "24bit"; else ansi16.
ColourMode colour_mode_for(int fd);

// The same decision from its inputs; colorterm may be null.
ColourMode colour_mode_from(bool is_terminal, const char* colorterm);

// The 25 rows of the 4,000-byte text screen. In the colour modes each row
// ends with an attribute reset and a newline, and after the block the
// cursor is moved up to (cursor_row, cursor_column) of the block so a
// shell prompt lands there; blink (attribute bit 7) is shown as SGR 5.
// In plain mode trailing spaces are trimmed and the cursor is not moved.
std::string render_end_screen(const uint8_t* text_screen, uint8_t cursor_row, uint8_t cursor_column,
                              ColourMode mode);
