// The picture modes, one row each: name, help, the answers that show it and
// its maker. The arguments, the program, the app and (through --help) the
// bench all read this one table.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "hosts/terminal/picture/picture.h"

struct TerminalAnswers;
struct TerminalChoice;

// What runs the picture, forced by --terminal=MODE or chosen.
enum class PictureMode { automatic, blocks, sixel, kitty };

struct PictureModeRow {
    PictureMode mode;
    const char* name;
    const char* help;  // for --help: lines of at most 40 columns
    // The terminal said it shows the mode (null: it is not asked, the
    // half blocks every terminal shows, or the choice itself).
    bool (*shown_by)(const TerminalAnswers&);
    // Makes the picture for the choice (null for automatic).
    std::unique_ptr<Picture> (*make)(const TerminalChoice&);
};

// Every mode: those the choice prefers first, automatic last.
std::span<const PictureModeRow> picture_modes();

// The row of a mode, and the mode of a name (null: no such mode).
const PictureModeRow& picture_mode_row(PictureMode mode);
const PictureModeRow* find_picture_mode(std::string_view name);

// The picture of the mode chosen; half blocks for automatic.
std::unique_ptr<Picture> make_picture(const TerminalChoice& choice);
