#include "hosts/terminal/picture/picture_modes.h"

#include <iterator>

#include "hosts/terminal/ask/choice.h"
#include "hosts/terminal/ask/reply_filter.h"

// Each mode's maker, in its own file.
std::unique_ptr<Picture> make_kitty_picture(const TerminalChoice& choice);
std::unique_ptr<Picture> make_sixel_picture(const TerminalChoice& choice);
std::unique_ptr<Picture> make_half_blocks(const TerminalChoice& choice);

namespace {

// In the order automatic prefers them: the first the terminal shows wins.
constexpr PictureModeRow rows[] = {
    {PictureMode::kitty, "kitty", "kitty graphics images, pixel for pixel",
     [](const TerminalAnswers& answers) { return answers.kitty_graphics; }, make_kitty_picture},
    {PictureMode::sixel, "sixel", "sixel images, the frame's own palette",
     [](const TerminalAnswers& answers) { return answers.sixel; }, make_sixel_picture},
    {PictureMode::blocks, "blocks", "half-block characters, two pixels a cell", nullptr, make_half_blocks},
    {PictureMode::automatic, "auto",
     "(the default) twirl asks the terminal and\n"
     "takes kitty, then sixel, where it answers\n"
     "that it shows them, else blocks; always\n"
     "blocks inside tmux or screen, and for a\n"
     "terminal that does not answer",
     nullptr, nullptr},
};

}  // namespace

std::span<const PictureModeRow> picture_modes()
{
    return rows;
}

const PictureModeRow& picture_mode_row(PictureMode mode)
{
    for (const PictureModeRow& row : rows) {
        if (row.mode == mode) {
            return row;
        }
    }
    return rows[std::size(rows) - 1];
}

const PictureModeRow* find_picture_mode(std::string_view name)
{
    for (const PictureModeRow& row : rows) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

std::unique_ptr<Picture> make_picture(const TerminalChoice& choice)
{
    const PictureModeRow& row = picture_mode_row(choice.mode);
    return row.make ? row.make(choice) : make_half_blocks(choice);
}
