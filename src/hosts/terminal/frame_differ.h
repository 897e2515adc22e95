// Turns successive frames of half-block cells into the bytes that bring the
// terminal from the last one drawn to the next: only changed cells are
// written, colour codes only when they change, and the whole update is one
// synchronized-output block.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "hosts/terminal/frame_sampler.h"
#include "hosts/terminal/terminal_fit.h"

class FrameDiffer {
public:
    explicit FrameDiffer(ColourDepth depth) : depth_(depth) {}

    // The terminal no longer shows the last frame (cleared, resized, or its
    // colours reset): the next one is written whole.
    void invalidate();

    // As invalidate, and the next update first clears the screen to the
    // default colours (after a resize, where the picture moves).
    void clear_screen();

    // The bytes that draw cells (fit.columns x fit.rows, row-major) at the
    // fit's place; empty when nothing changed.
    std::string paint(const std::vector<CellColours>& cells, const PictureFit& fit);

private:
    static constexpr uint32_t unknown = 0xFFFFFFFFu;

    void move_to(std::string& out, int row, int column);
    void set_colours(std::string& out, uint32_t fg, uint32_t bg);
    void append_colour(std::string& out, bool foreground, uint32_t colour) const;

    ColourDepth depth_;
    std::vector<CellColours> shown_;
    PictureFit shown_fit_;
    bool valid_ = false;
    bool clear_ = false;
    uint32_t fg_ = unknown;
    uint32_t bg_ = unknown;
    int cursor_row_ = -1;  // -1: not known
    int cursor_column_ = -1;
};
