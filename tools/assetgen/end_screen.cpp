#include "end_screen.h"

#include <string_view>
#include <vector>

namespace assetgen {
namespace {

// Code page 437 characters and text attributes used on the screen.
constexpr uint8_t space = 0x20;
constexpr uint8_t light_shade = 0xB0;
constexpr uint8_t medium_shade = 0xB1;
constexpr uint8_t dark_shade = 0xB2;
constexpr uint8_t full_block = 0xDB;
constexpr uint8_t lower_half = 0xDC;
constexpr uint8_t upper_half = 0xDF;
constexpr uint8_t middle_dot = 0xFA;

constexpr uint8_t blue = 0x01;
constexpr uint8_t light_blue_on_blue = 0x19;
constexpr uint8_t light_blue = 0x09;
constexpr uint8_t dark_grey = 0x08;
constexpr uint8_t light_grey = 0x07;
constexpr uint8_t white = 0x0F;
constexpr uint8_t light_magenta = 0x0D;

constexpr int logo_top = 3;      // first text row of the letters
constexpr int logo_rows = 11;
constexpr int letter_gap = 9;

// The logo letters in half-row pixels: two per text row, so 22 rows, and
// each column one text column. Every pixel is then about square.
struct Letter {
    int width;
    std::array<std::string_view, 2 * logo_rows> pixels;
};

// clang-format off
constexpr std::array<Letter, 5> letters{{
    {9, {".#######.",
         "#########",
         "#########",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###...",
         "...###..."}},
    {11, {"###.....###",
         "###.....###",
         "###.....###",
         "###.....###",
         "###.....###",
         "###.....###",
         "###.....###",
         "###.....###",
         "###.###.###",
         "###.###.###",
         "###.###.###",
         "###.###.###",
         "###.###.###",
         "###.###.###",
         "###.###.###",
         "###.###.###",
         "###.###.###",
         "###.###.###",
         "###.###.###",
         "###########",
         "###########",
         ".#########."}},
    {5, {"#####",
         "#####",
         "#####",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         ".###.",
         "#####",
         "#####",
         "#####"}},
    {8, {"#######.",
         "########",
         "########",
         "###..###",
         "###..###",
         "###..###",
         "###..###",
         "###..###",
         "###..###",
         "########",
         "########",
         "#######.",
         "###.###.",
         "###.###.",
         "###.###.",
         "###.###.",
         "###..###",
         "###..###",
         "###..###",
         "###..###",
         "###..###",
         "###..###"}},
    {7, {"###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "###....",
         "#######",
         "#######",
         ".######"}},
}};
// clang-format on

class Screen {
public:
    Screen() { fill_row_range(0, screen_rows, space, dark_grey); }

    void put(int row, int column, uint8_t character, uint8_t attribute)
    {
        std::size_t at = static_cast<std::size_t>(row * screen_columns + column) * 2;
        bytes_[at] = character;
        bytes_[at + 1] = attribute;
    }
    void fill_row_range(int first, int end, uint8_t character, uint8_t attribute)
    {
        for (int row = first; row < end; ++row) {
            for (int column = 0; column < screen_columns; ++column) {
                put(row, column, character, attribute);
            }
        }
    }
    const ScreenBytes& bytes() const { return bytes_; }

private:
    ScreenBytes bytes_{};
};

// A full cell of a letter, shaded by how far its row lies from the outer
// rows: blue there, light blue in the middle row, and in between light blue
// shades on blue, mixed by column so that the steps dither.
void put_full_cell(Screen& s, int row, int column)
{
    int r = row - logo_top;
    int inward = r < logo_rows / 2 ? r : logo_rows - 1 - r;  // 0 at the outer rows, 5 in the middle
    bool third = column % 3 == 0;
    bool even = column % 2 == 0;
    switch (inward) {
    case 0:
        s.put(row, column, full_block, blue);
        break;
    case 1:
        if (column % 3 == 1) {
            s.put(row, column, light_shade, light_blue_on_blue);
        } else {
            s.put(row, column, full_block, blue);
        }
        break;
    case 2:
        s.put(row, column, even ? light_shade : medium_shade, light_blue_on_blue);
        break;
    case 3:
        s.put(row, column, even ? medium_shade : dark_shade, light_blue_on_blue);
        break;
    case 4:
        if (third) {
            s.put(row, column, dark_shade, light_blue_on_blue);
        } else {
            s.put(row, column, full_block, light_blue);
        }
        break;
    default:
        s.put(row, column, full_block, light_blue);
        break;
    }
}

uint8_t half_block_attribute(int row)
{
    return row >= logo_top + 4 && row <= logo_top + 6 ? light_blue : blue;
}

// Columns of each letter, left to right.
struct Span {
    int first, last;
};

std::vector<Span> draw_logo(Screen& s)
{
    std::vector<Span> spans;
    int column = 2;
    for (const Letter& letter : letters) {
        for (int r = 0; r < logo_rows; ++r) {
            int row = logo_top + r;
            for (int x = 0; x < letter.width; ++x) {
                bool top = letter.pixels[static_cast<std::size_t>(2 * r)][static_cast<std::size_t>(x)] == '#';
                bool bottom = letter.pixels[static_cast<std::size_t>(2 * r + 1)][static_cast<std::size_t>(x)] == '#';
                if (top && bottom) {
                    put_full_cell(s, row, column + x);
                } else if (top) {
                    s.put(row, column + x, upper_half, half_block_attribute(row));
                } else if (bottom) {
                    s.put(row, column + x, lower_half, half_block_attribute(row));
                }
            }
        }
        spans.push_back({column, column + letter.width - 1});
        column += letter.width + letter_gap;
    }
    return spans;
}

// Blue drips trailing off the letters: each starts at the band next to the
// logo and fades as it leaves it.
struct Drip {
    int letter;  // which letter's columns
    int offset;  // column within the letter
    int length;  // cells, counted away from the logo
    bool above;
};

constexpr std::array<Drip, 12> drips{{
    {0, 1, 3, true},  {0, 7, 1, true},  {1, 1, 2, true},  {1, 9, 1, true},
    {3, 6, 2, true},  {4, 1, 1, true},  {0, 4, 2, false}, {1, 5, 4, false},
    {1, 10, 1, false}, {2, 2, 2, false}, {3, 1, 3, false}, {4, 5, 1, false},
}};

void draw_drips(Screen& s, const std::vector<Span>& spans)
{
    constexpr std::array<uint8_t, 4> fade{dark_shade, medium_shade, light_shade, light_shade};
    for (const Drip& d : drips) {
        int column = spans[static_cast<std::size_t>(d.letter)].first + d.offset;
        for (int k = 0; k < d.length; ++k) {
            int row = d.above ? logo_top - 1 - k : logo_top + logo_rows + k;
            s.put(row, column, fade[static_cast<std::size_t>(k)], blue);
        }
    }
}

// A credit line on a full-width fill of grey dots. The words fade in and
// out at their ends: dark grey, light grey, then white.
void draw_credit(Screen& s, int row, int first_column, std::string_view text)
{
    std::vector<int> marks;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') {
            marks.push_back(first_column + static_cast<int>(i));
        }
    }
    for (std::size_t k = 0; k < marks.size(); ++k) {
        std::size_t from_end = marks.size() - 1 - k;
        uint8_t attribute = k == 0 || from_end == 0 ? dark_grey : (k == 1 || from_end == 1 ? light_grey : white);
        char c = text[static_cast<std::size_t>(marks[k] - first_column)];
        s.put(row, marks[k], static_cast<uint8_t>(c), attribute);
    }
}

}  // namespace

ScreenBytes build_end_screen()
{
    Screen s;

    // Thin grey bands above and below the letters.
    for (int column = 0; column < screen_columns; ++column) {
        s.put(logo_top - 1, column, upper_half, dark_grey);
        s.put(logo_top + logo_rows, column, lower_half, dark_grey);
    }
    std::vector<Span> spans = draw_logo(s);

    // A dot in the middle of each gap, on the middle row of the letters.
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
        s.put(logo_top + logo_rows / 2, spans[i].last + 1 + letter_gap / 2, middle_dot, white);
    }

    s.fill_row_range(17, 19, middle_dot, dark_grey);
    draw_drips(s, spans);
    // Spaces mark the fill between the words.
    draw_credit(s, 17, 31, "code  bit [ml]");
    draw_credit(s, 18, 28, "gfx  cobalt [mill ml]");

    // Blank rows keep a few stray attributes, invisible on spaces: the
    // cursor's cell and the start of the next line are light grey, so what
    // comes after the program shows in the usual colour there.
    s.put(22, 79, space, light_grey);
    for (int column = 0; column < 4; ++column) {
        s.put(23, column, space, light_grey);
    }
    s.put(19, 79, space, white);
    s.put(24, 79, space, light_magenta);
    return s.bytes();
}

}  // namespace assetgen
