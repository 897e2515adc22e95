// Where the 320x200 picture goes in a terminal of a given size: shown at
// 4:3 with two pixels per cell (upper and lower half), as large as fits but
// never past its own resolution (266x100 cells at most), centred; the rest
// of the terminal stays blank.
#pragma once

struct PictureFit {
    int columns = 0;  // picture width in cells, one pixel per cell
    int rows = 0;     // picture height in cells, two pixels per cell
    int left = 0;     // first cell column, from 0
    int top = 0;      // first cell row, from 0

    bool empty() const { return columns <= 0 || rows <= 0; }
};

PictureFit fit_picture(int terminal_columns, int terminal_rows);
