#include "hosts/terminal/frame_differ.h"

namespace {

constexpr char upper_half[] = "\xE2\x96\x80";  // U+2580
constexpr char lower_half[] = "\xE2\x96\x84";  // U+2584
constexpr char full_block[] = "\xE2\x96\x88";  // U+2588
constexpr char sync_begin[] = "\x1b[?2026h";
constexpr char sync_end[] = "\x1b[?2026l";

void append_number(std::string& out, uint32_t value)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) {
        out += digits[--n];
    }
}

}  // namespace

void FrameDiffer::invalidate()
{
    valid_ = false;
    fg_ = unknown;
    bg_ = unknown;
    cursor_row_ = -1;
    cursor_column_ = -1;
}

void FrameDiffer::clear_screen()
{
    invalidate();
    clear_ = true;
}

void FrameDiffer::move_to(std::string& out, int row, int column)
{
    if (row == cursor_row_ && column == cursor_column_) {
        return;
    }
    if (row == cursor_row_ && cursor_column_ >= 0 && column > cursor_column_) {
        out += "\x1b[";
        if (column - cursor_column_ > 1) {
            append_number(out, static_cast<uint32_t>(column - cursor_column_));
        }
        out += 'C';
    } else {
        out += "\x1b[";
        append_number(out, static_cast<uint32_t>(row + 1));
        out += ';';
        append_number(out, static_cast<uint32_t>(column + 1));
        out += 'H';
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

void FrameDiffer::append_colour(std::string& out, bool foreground, uint32_t colour) const
{
    out += foreground ? "38;" : "48;";
    if (depth_ == ColourDepth::truecolor) {
        out += "2;";
        append_number(out, colour >> 16);
        out += ';';
        append_number(out, (colour >> 8) & 0xFF);
        out += ';';
        append_number(out, colour & 0xFF);
    } else {
        out += "5;";
        append_number(out, colour);
    }
}

void FrameDiffer::set_colours(std::string& out, uint32_t fg, uint32_t bg)
{
    const bool new_fg = fg != unknown && fg != fg_;
    const bool new_bg = bg != unknown && bg != bg_;
    if (!new_fg && !new_bg) {
        return;
    }
    out += "\x1b[";
    if (new_fg) {
        append_colour(out, true, fg);
        fg_ = fg;
    }
    if (new_bg) {
        if (new_fg) {
            out += ';';
        }
        append_colour(out, false, bg);
        bg_ = bg;
    }
    out += 'm';
}

std::string FrameDiffer::paint(const std::vector<CellColours>& cells, const PictureFit& fit)
{
    std::string out;
    const size_t count = static_cast<size_t>(fit.columns > 0 ? fit.columns : 0) *
                         static_cast<size_t>(fit.rows > 0 ? fit.rows : 0);
    if (cells.size() != count) {
        return out;
    }
    const bool same_place = valid_ && fit.columns == shown_fit_.columns && fit.rows == shown_fit_.rows &&
                            fit.left == shown_fit_.left && fit.top == shown_fit_.top;
    out += sync_begin;
    const size_t header = out.size();
    if (clear_) {
        out += "\x1b[0m\x1b[2J";
        clear_ = false;
    }
    for (int row = 0; row < fit.rows; ++row) {
        for (int column = 0; column < fit.columns; ++column) {
            const size_t i = static_cast<size_t>(row) * static_cast<size_t>(fit.columns) + static_cast<size_t>(column);
            const CellColours cell = cells[i];
            if (same_place && shown_[i] == cell) {
                continue;
            }
            move_to(out, fit.top + row, fit.left + column);
            // Of the glyphs that show the cell, take the one needing the
            // fewest colour changes.
            const uint32_t t = cell.top;
            const uint32_t b = cell.bottom;
            const int upper_cost = (fg_ != t) + (bg_ != b);
            const int lower_cost = (fg_ != b) + (bg_ != t);
            if (t == b && bg_ == t) {
                out += ' ';
            } else if (t == b && fg_ == t) {
                out += full_block;
            } else if (t == b) {
                set_colours(out, unknown, t);
                out += ' ';
            } else if (lower_cost < upper_cost) {
                set_colours(out, b, t);
                out += lower_half;
            } else {
                set_colours(out, t, b);
                out += upper_half;
            }
            // At the picture's right edge the terminal may hold the cursor
            // in its last column or wrap; position afresh.
            cursor_column_ = column + 1 < fit.columns ? cursor_column_ + 1 : -1;
            if (cursor_column_ < 0) {
                cursor_row_ = -1;
            }
        }
    }
    shown_ = cells;
    shown_fit_ = fit;
    valid_ = true;
    if (out.size() == header) {
        return {};
    }
    out += sync_end;
    return out;
}
