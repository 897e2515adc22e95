// Cursor moves and what they cost in bytes, for the differ's drawing
// orders: relative moves from a known place, or CUP.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <string>

#include "hosts/terminal/tty/decimal.h"

inline uint32_t digits(uint32_t value)
{
    return value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : value < 10000 ? 4 : 5 + digits(value / 100000);
}

// CSI n <final>; the count is left out for one.
inline uint32_t step_cost(uint32_t count)
{
    return count == 1 ? 3 : 3 + digits(count);
}

inline void append_step(std::string& out, uint32_t count, char final)
{
    out += "\x1b[";
    if (count > 1) {
        append_decimal(out, count);
    }
    out += final;
}

// Moves from a known place. Down by line feeds (the terminal's output is
// raw: a line feed keeps the column) or CUD, up by CUU; along the row by
// CUF, CUB, CR (and CUF) or CHA.
inline uint32_t down_cost(uint32_t rows)
{
    return std::min(rows, step_cost(rows));
}

inline uint32_t along_cost(int from, int column)
{
    if (column == from) {
        return 0;
    }
    if (column > from) {
        return step_cost(static_cast<uint32_t>(column - from));
    }
    const uint32_t by_return = 1 + (column > 0 ? step_cost(static_cast<uint32_t>(column)) : 0);
    const uint32_t absolute = 3 + digits(static_cast<uint32_t>(column + 1));
    return std::min({step_cost(static_cast<uint32_t>(from - column)), by_return, absolute});
}

inline uint32_t relative_cost(int from_row, int from_column, int row, int column)
{
    const uint32_t vertical = row >= from_row ? down_cost(static_cast<uint32_t>(row - from_row))
                                              : step_cost(static_cast<uint32_t>(from_row - row));
    return vertical + along_cost(from_column, column);
}

inline void append_relative(std::string& out, int from_row, int from_column, int row, int column)
{
    if (row > from_row) {
        const auto rows = static_cast<uint32_t>(row - from_row);
        if (rows <= step_cost(rows)) {
            out.append(rows, '\n');
        } else {
            append_step(out, rows, 'B');
        }
    } else if (row < from_row) {
        append_step(out, static_cast<uint32_t>(from_row - row), 'A');
    }
    if (column > from_column) {
        append_step(out, static_cast<uint32_t>(column - from_column), 'C');
    } else if (column < from_column) {
        const uint32_t back = step_cost(static_cast<uint32_t>(from_column - column));
        const uint32_t by_return = 1 + (column > 0 ? step_cost(static_cast<uint32_t>(column)) : 0);
        const uint32_t absolute = 3 + digits(static_cast<uint32_t>(column + 1));
        if (back <= by_return && back <= absolute) {
            append_step(out, static_cast<uint32_t>(from_column - column), 'D');
        } else if (by_return <= absolute) {
            out += '\r';
            if (column > 0) {
                append_step(out, static_cast<uint32_t>(column), 'C');
            }
        } else {
            out += "\x1b[";
            append_decimal(out, static_cast<uint32_t>(column + 1));
            out += 'G';
        }
    }
}

// CSI row ; column H, the column left out for the first.
inline uint32_t position_cost(int row, int column)
{
    return 3 + digits(static_cast<uint32_t>(row + 1)) + (column > 0 ? 1 + digits(static_cast<uint32_t>(column + 1)) : 0);
}
