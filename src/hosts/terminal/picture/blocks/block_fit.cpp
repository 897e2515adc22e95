#include "hosts/terminal/picture/blocks/block_fit.h"

#include <algorithm>

#include "platform/pc_types.h"

namespace {

// Past the picture's own resolution nothing more is shown, so no terminal,
// however large it says it is, costs more than this: a column a pixel and
// two pixel rows a cell.
constexpr int most_columns = vga_graphics_width;
constexpr int most_rows = vga_graphics_height / 2;

}  // namespace

PicturePlacement fit_half_blocks(int terminal_columns, int terminal_rows)
{
    PicturePlacement fit;
    if (terminal_columns <= 0 || terminal_rows <= 0) {
        return fit;
    }
    const int columns = std::min(terminal_columns, most_columns);
    const int rows = std::min(terminal_rows, most_rows);
    // A cell holds two pixels one above the other and is about twice as
    // tall as wide, so its pixels are square: 4:3 is columns : 2 * rows.
    fit.columns = std::min(columns, rows * 8 / 3);
    fit.rows = std::min(rows, (fit.columns * 3 + 4) / 8);
    fit.left = (terminal_columns - fit.columns) / 2;
    fit.top = (terminal_rows - fit.rows) / 2;
    return fit;
}
