#include "hosts/terminal/picture/blocks/frame_differ.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string sync_begin = "\x1b[?2026h";
const std::string sync_end = "\x1b[?2026l";
const std::string upper = "\xE2\x96\x80";
const std::string lower = "\xE2\x96\x84";
const std::string full = "\xE2\x96\x88";

PicturePlacement place(int columns, int rows, int left, int top)
{
    PicturePlacement fit;
    fit.columns = columns;
    fit.rows = rows;
    fit.left = left;
    fit.top = top;
    return fit;
}

std::string framed(const std::string& body)
{
    return sync_begin + body + sync_end;
}

constexpr uint32_t red = 0xFF0000, blue = 0x0000FF, grey = 0x808080;

struct PaintCase {
    const char* name;
    std::vector<CellColours> first;  // drawn before, on a 3x1 picture at column 5, row 2
    std::vector<CellColours> second;
    std::string bytes;               // written for the second
};

const PaintCase paint_cases[] = {
    {"unchanged frame writes nothing",
     {{red, blue}, {blue, red}, {grey, grey}}, {{red, blue}, {blue, red}, {grey, grey}}, ""},
    {"one changed cell: a move, its colour, its glyph",
     {{red, blue}, {red, blue}, {red, blue}}, {{red, blue}, {grey, grey}, {red, blue}},
     framed("\x1b[3;7H\x1b[48;2;128;128;128m ")},
    {"both colours new",
     {{red, blue}, {red, blue}, {red, blue}}, {{red, blue}, {grey, 0x00FF00}, {red, blue}},
     framed("\x1b[3;7H\x1b[38;2;128;128;128;48;2;0;255;0m" + upper)},
    {"the lower half where it saves a colour",
     {{red, blue}, {red, blue}, {red, blue}}, {{red, blue}, {grey, red}, {red, blue}},
     // The previous frame left the colours at red on blue.
     framed("\x1b[3;7H\x1b[48;2;128;128;128m" + lower)},
    {"only the colour that changes is sent",
     {{red, blue}, {red, blue}, {red, blue}}, {{red, grey}, {red, blue}, {red, blue}},
     framed("\x1b[3;6H\x1b[48;2;128;128;128m" + upper)},
    {"swapped halves need no colour codes",
     {{red, blue}, {red, blue}, {red, blue}}, {{red, blue}, {red, blue}, {blue, red}},
     framed("\x1b[3;8H" + lower)},
    {"a gap in the row is skipped forward",
     {{red, blue}, {red, blue}, {red, blue}}, {{blue, red}, {red, blue}, {blue, red}},
     framed("\x1b[3;6H" + lower + "\x1b[C" + lower)},
    {"a solid cell in the background colour is a space",
     {{red, blue}, {red, blue}, {red, blue}}, {{red, blue}, {blue, blue}, {red, blue}},
     framed("\x1b[3;7H ")},
    {"a solid cell in the foreground colour is a full block",
     {{red, blue}, {red, blue}, {red, blue}}, {{red, blue}, {red, red}, {red, blue}},
     framed("\x1b[3;7H" + full)},
};

TEST(FrameDiffer, SecondFrameAfterFirst)
{
    const PicturePlacement fit = place(3, 1, 5, 2);
    for (const PaintCase& c : paint_cases) {
        FrameDiffer differ(ColourMode::truecolor);
        differ.paint(c.first, fit);
        // The first frame ends on the last cell: red on blue.
        EXPECT_EQ(differ.paint(c.second, fit), c.bytes) << c.name;
    }
}

struct MoveCase {
    const char* name;
    int left;                        // of a 4x2 picture at row 2
    std::vector<CellColours> first;  // drawn before
    std::vector<CellColours> second;
    std::string bytes;
};

constexpr CellColours rb = {red, blue}, br = {blue, red}, bb = {blue, blue};

const MoveCase move_cases[] = {
    {"one row down and one back: a line feed and CUB", 2,
     {rb, rb, rb, rb, rb, rb, rb, rb}, {rb, br, rb, rb, rb, br, rb, rb},
     framed("\x1b[2;4H" + lower + "\n\x1b[D" + lower)},
    {"to the first column of the next row: a line feed and a return", 0,
     {rb, rb, rb, rb, rb, rb, rb, rb}, {rb, rb, br, rb, br, rb, rb, rb},
     framed("\x1b[2;3H" + lower + "\n\r" + lower)},
    {"over an unchanged cell that the colours set show: written again", 2,
     {rb, rb, bb, rb, rb, rb, rb, rb}, {rb, br, bb, br, rb, rb, rb, rb},
     framed("\x1b[2;4H" + lower + " " + lower)},
    {"over one they do not show: CUF", 2,
     {rb, rb, rb, rb, rb, rb, rb, rb}, {br, rb, br, rb, rb, rb, rb, rb},
     framed("\x1b[2;3H" + lower + "\x1b[C" + lower)},
};

TEST(FrameDiffer, MovesTakeTheShortestWay)
{
    for (const MoveCase& c : move_cases) {
        const PicturePlacement fit = place(4, 2, c.left, 1);
        FrameDiffer differ(ColourMode::truecolor);
        differ.paint(c.first, fit);
        EXPECT_EQ(differ.paint(c.second, fit), c.bytes) << c.name;
    }
}

TEST(FrameDiffer, FirstFrameIsWrittenWhole)
{
    // The cells of one pair of colours together, either way up; then the
    // grey one, by a new background alone.
    FrameDiffer differ(ColourMode::truecolor);
    const std::vector<CellColours> cells = {{red, blue}, {red, blue}, {grey, grey}, {blue, red}};
    const std::string expected = framed("\x1b[1H\x1b[38;2;255;0;0;48;2;0;0;255m" + upper + upper + "\x1b[2;2H" +
                                        lower + "\x1b[2H\x1b[48;2;128;128;128m ");
    EXPECT_EQ(differ.paint(cells, place(2, 2, 0, 0)), expected);
    EXPECT_EQ(differ.paint(cells, place(2, 2, 0, 0)), "");
}

TEST(FrameDiffer, Palette256Codes)
{
    FrameDiffer differ(ColourMode::palette256);
    const std::vector<CellColours> cells = {{196, 21}, {196, 16}};
    EXPECT_EQ(differ.paint(cells, place(2, 1, 3, 4)),
              framed("\x1b[5;4H\x1b[38;5;196;48;5;21m" + upper + "\x1b[48;5;16m" + upper));
}

TEST(FrameDiffer, NextRowStartsWithAMove)
{
    // After the picture's last column the cursor may have wrapped or stuck:
    // the next row is reached by an absolute move, not by continuing.
    FrameDiffer differ(ColourMode::truecolor);
    const std::vector<CellColours> cells = {{red, blue}, {red, blue}};
    EXPECT_EQ(differ.paint(cells, place(1, 2, 9, 0)), framed("\x1b[1;10H\x1b[38;2;255;0;0;48;2;0;0;255m" + upper +
                                                             "\x1b[2;10H" + upper));
}

TEST(FrameDiffer, InvalidateAndClearRedrawEverything)
{
    const std::vector<CellColours> cells = {{red, blue}};
    const std::string whole = "\x1b[1H\x1b[38;2;255;0;0;48;2;0;0;255m" + upper;
    FrameDiffer differ(ColourMode::truecolor);
    differ.paint(cells, place(1, 1, 0, 0));
    differ.invalidate();
    EXPECT_EQ(differ.paint(cells, place(1, 1, 0, 0)), framed(whole));
    // Cleared black (the margins too), and black is then the background set.
    differ.clear_screen();
    EXPECT_EQ(differ.paint(cells, place(1, 1, 0, 0)), framed("\x1b[0;48;2;0;0;0m\x1b[2J" + whole));
    EXPECT_EQ(differ.paint(cells, place(1, 1, 0, 0)), "");
}

TEST(FrameDiffer, ANewPlaceIsDrawnWhole)
{
    const std::vector<CellColours> cells = {{red, blue}};
    FrameDiffer differ(ColourMode::truecolor);
    differ.paint(cells, place(1, 1, 0, 0));
    // Colours are still known; the position is not that of the last frame.
    EXPECT_EQ(differ.paint(cells, place(1, 1, 4, 1)), framed("\x1b[2;5H" + upper));
}

TEST(FrameDiffer, CellsThatDoNotMatchTheFitAreIgnored)
{
    FrameDiffer differ(ColourMode::truecolor);
    EXPECT_EQ(differ.paint({{red, blue}}, place(2, 2, 0, 0)), "");
    EXPECT_EQ(differ.paint({}, PicturePlacement{}), "");
}

}  // namespace
