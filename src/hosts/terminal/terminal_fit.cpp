#include "hosts/terminal/terminal_fit.h"

#include <algorithm>

PictureFit fit_picture(int terminal_columns, int terminal_rows)
{
    PictureFit fit;
    if (terminal_columns <= 0 || terminal_rows <= 0) {
        return fit;
    }
    // A cell holds two pixels one above the other and is about twice as
    // tall as wide, so its pixels are square: 4:3 is columns : 2 * rows.
    fit.columns = std::min(terminal_columns, terminal_rows * 8 / 3);
    fit.rows = std::min(terminal_rows, (fit.columns * 3 + 4) / 8);
    fit.left = (terminal_columns - fit.columns) / 2;
    fit.top = (terminal_rows - fit.rows) / 2;
    return fit;
}
