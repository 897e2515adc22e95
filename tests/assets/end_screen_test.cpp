// The end screen, checked against its layout: the logo's letters and
// shading, the grey bands and blue drips, the dots in the gaps, the two
// credit lines on their dotted fill, and the blank rows.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "asset_files.h"

namespace {

constexpr int columns = 80;
constexpr int rows = 25;

constexpr uint8_t space = 0x20;
constexpr uint8_t full_block = 0xDB;
constexpr uint8_t lower_half = 0xDC;
constexpr uint8_t upper_half = 0xDF;
constexpr uint8_t middle_dot = 0xFA;

// The three code page 437 shading characters, 0xB0 to 0xB2, which differ only in density.
bool shade(uint8_t c)
{
    return c >= 0xB0 && c <= 0xB2;
}
bool block(uint8_t c)
{
    return c == full_block || c == lower_half || c == upper_half;
}

// A run of columns, both ends inclusive.
struct Span {
    int first, last;
};

// Loads the screen for each test and finds the logo's letters in it. The order in SetUp matters:
// letter_spans reads cells through ch, so the screen must be loaded and its size checked first.
class EndScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = read_asset("exit_screen.bin");
        // 80 columns by 25 rows at two bytes a cell. ch and attr index without a bounds check, so
        // a file of another size has to stop the test here; a fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_EQ(screen.size(), 4000u);
        letters = letter_spans();
        ASSERT_EQ(letters.size(), 5u);
    }
    // Cells lie row by row, the character byte first and its attribute after it: row 8, column 2
    // is cell 642, so its character is byte 1284 and its attribute byte 1285.
    uint8_t ch(int row, int column) const { return screen[static_cast<std::size_t>((row * columns + column) * 2)]; }
    uint8_t attr(int row, int column) const
    {
        return screen[static_cast<std::size_t>((row * columns + column) * 2 + 1)];
    }
    // Columns in the gaps between letters, and those outside the first and last letter, give
    // false.
    bool in_letters(int column) const
    {
        for (Span s : letters) {
            if (column >= s.first && column <= s.last) {
                return true;
            }
        }
        return false;
    }
    // Runs of columns that hold something other than a space or a dot in
    // the letters' rows.
    std::vector<Span> letter_spans() const
    {
        std::vector<Span> spans;
        for (int column = 0; column < columns; ++column) {
            // One filled cell in any of rows 3 to 13 is enough to make the whole column part of a
            // letter.
            bool used = false;
            for (int row = 3; row <= 13; ++row) {
                used = used || (ch(row, column) != space && ch(row, column) != middle_dot);
            }
            // A used column that does not touch the last span opens a new one; otherwise it
            // extends that span. Used columns 2, 3 and 13 give {2, 3} and {13, 13}.
            if (used && (spans.empty() || spans.back().last != column - 1)) {
                spans.push_back({column, column});
            } else if (used) {
                spans.back().last = column;
            }
        }
        return spans;
    }

    std::vector<uint8_t> screen;
    std::vector<Span> letters;
};

TEST_F(EndScreenTest, NoCellBlinks)
{
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Bit 7 of a text-mode attribute is the blink bit.
            EXPECT_EQ(attr(row, column) & 0x80, 0) << row << "," << column;
        }
    }
}

TEST_F(EndScreenTest, FiveLettersAcrossColumns2To77WithNineColumnGaps)
{
    EXPECT_EQ(letters.front().first, 2);
    EXPECT_EQ(letters.back().last, 77);
    for (std::size_t i = 0; i + 1 < letters.size(); ++i) {
        // Both ends are inclusive, hence the extra 1: a letter ending at column 13 and the next
        // starting at 23 leave columns 14 to 22, which is 9.
        EXPECT_EQ(letters[i + 1].first - letters[i].last - 1, 9) << "gap after letter " << i;
    }
}

TEST_F(EndScreenTest, LetterRowsAreShadedTowardTheMiddle)
{
    struct RowRule {
        std::vector<int> rows;
        bool shades_allowed;      // light blue on blue shade characters
        uint8_t block_attribute;  // of the full and half blocks
    };
    // Low nibble foreground, high nibble background: 0x01 is blue on black, 0x09 light blue on
    // black. The outermost rows are plain blue, the next ones may mix in shades, and the middle
    // three have light blue blocks.
    const std::vector<RowRule> rules = {
        {{3, 13}, false, 0x01},
        {{4, 5, 6, 10, 11, 12}, true, 0x01},
        {{7, 8, 9}, true, 0x09},
    };
    for (const RowRule& rule : rules) {
        for (int row : rule.rows) {
            int shaded = 0;
            int cells = 0;
            for (int column = 0; column < columns; ++column) {
                uint8_t c = ch(row, column);
                // Only row 8 may hold dots. letter_spans ignores dots in all its rows, so a dot in
                // a gap of another row is not in any letter and fails the check below.
                if (c == space || (row == 8 && c == middle_dot)) {
                    continue;
                }
                ASSERT_TRUE(in_letters(column)) << row << "," << column;
                ++cells;
                if (shade(c)) {
                    // Each shaded cell has to be 0x19, light blue on blue, whichever row it is in.
                    EXPECT_TRUE(rule.shades_allowed) << row << "," << column;
                    EXPECT_EQ(attr(row, column), 0x19) << row << "," << column;
                    ++shaded;
                } else {
                    EXPECT_TRUE(block(c)) << row << "," << column;
                    EXPECT_EQ(attr(row, column), rule.block_attribute) << row << "," << column;
                }
            }
            EXPECT_GT(cells, 0) << "row " << row;
            // The rows on either side of the middle one must hold some shades, but fewer than half
            // of their cells: 9 of 20 passes, 10 of 20 does not.
            if (row == 7 || row == 9) {
                EXPECT_GT(shaded, 0) << "row " << row << " mixes in shades";
                EXPECT_LT(2 * shaded, cells) << "row " << row << " is mostly light blue";
            }
        }
    }
}

TEST_F(EndScreenTest, MiddleRowHasAWhiteDotInEachGap)
{
    // Indices of the gaps that already have a dot; gap i lies between letters i and i + 1.
    // Inserting an index twice reports false, which exposes a second dot.
    std::set<std::size_t> gaps;
    for (int column = 0; column < columns; ++column) {
        if (ch(8, column) != middle_dot) {
            continue;
        }
        EXPECT_EQ(attr(8, column), 0x0F);
        for (std::size_t i = 0; i + 1 < letters.size(); ++i) {
            if (column > letters[i].last && column < letters[i + 1].first) {
                EXPECT_TRUE(gaps.insert(i).second) << "two dots in gap " << i;
            }
        }
    }
    // Five letters leave four gaps, so with no duplicates each gap has exactly one dot.
    EXPECT_EQ(gaps.size(), 4u);
}

TEST_F(EndScreenTest, GreyBandsAreBrokenByBlueShadesOnlyWithinTheLetters)
{
    struct Band {
        int row;
        uint8_t half;
    };
    // Row 2 is made of upper halves and row 14 of lower halves. A cell that is not the band's half
    // block must be a blue shade in a letter's columns, so a space fails too.
    for (Band band : {Band{2, upper_half}, Band{14, lower_half}}) {
        int breaks = 0;
        for (int column = 0; column < columns; ++column) {
            uint8_t c = ch(band.row, column);
            if (c == band.half) {
                EXPECT_EQ(attr(band.row, column), 0x08) << band.row << "," << column;
                continue;
            }
            EXPECT_TRUE(shade(c) && attr(band.row, column) == 0x01 && in_letters(column))
                << band.row << "," << column;
            ++breaks;
        }
        // An unbroken band would pass the loop above, so at least one break is demanded.
        EXPECT_GT(breaks, 0) << "row " << band.row;
    }
}

TEST_F(EndScreenTest, DripsAreBlueShadesWithinTheLettersColumns)
{
    // Counted apart, so that drips on one side of the logo cannot make up for none on the other:
    // rows 0 and 1 count as above, 15 and 16 as below.
    int above = 0;
    int below = 0;
    for (int row : {0, 1, 15, 16}) {
        for (int column = 0; column < columns; ++column) {
            if (ch(row, column) == space) {
                continue;
            }
            EXPECT_TRUE(shade(ch(row, column)) && attr(row, column) == 0x01 && in_letters(column))
                << row << "," << column;
            (row < 3 ? above : below) += 1;
        }
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

// A credit line: the cells that are not fill, left to right.
struct Credit {
    // Screen position of the text, with both columns inclusive.
    int row, first, last;
    std::vector<int> gaps;  // fill cells between the words
};

TEST_F(EndScreenTest, CreditLinesStandOnAFullWidthDottedFill)
{
    const std::vector<Credit> credits = {
        {17, 31, 44, {2, 1}},     // role, handle, [tag]
        {18, 28, 48, {2, 1, 1}},  // role, handle, [name tag]
    };
    std::vector<std::string> tags;
    int drips = 0;
    for (const Credit& line : credits) {
        SCOPED_TRACE("row " + std::to_string(line.row));
        // Columns of the cells that are not fill; the gaps and the colour of each character are
        // worked out from it.
        std::vector<int> text;
        for (int column = 0; column < columns; ++column) {
            uint8_t c = ch(line.row, column);
            // Fill needs both the dot and dark grey. A dot in another colour counts as text and
            // then fails the letter-or-bracket check.
            bool fill = c == middle_dot && attr(line.row, column) == 0x08;
            if (column < line.first || column > line.last) {
                if (!fill) {
                    // a drip from the letters may reach the first line
                    EXPECT_TRUE(line.row == 17 && shade(c) && attr(line.row, column) == 0x01 && in_letters(column))
                        << "column " << column;
                    ++drips;
                }
                continue;
            }
            if (!fill) {
                text.push_back(column);
            }
        }
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.front(), line.first);
        EXPECT_EQ(text.back(), line.last);

        std::string words;
        std::vector<int> gaps;
        for (std::size_t k = 0; k < text.size(); ++k) {
            int column = text[k];
            std::size_t from_end = text.size() - 1 - k;
            // The colours fade in and out over the whole line, counting text cells and skipping
            // gaps. Row 17 has 14 columns less 3 of gap, so 11 cells: 0 and 10 are dark grey, 1
            // and 9 light grey, 2 to 8 white.
            uint8_t expected = k == 0 || from_end == 0 ? 0x08 : (k == 1 || from_end == 1 ? 0x07 : 0x0F);
            EXPECT_EQ(attr(line.row, column), expected) << "column " << column;
            uint8_t c = ch(line.row, column);
            EXPECT_TRUE(std::isalpha(c) || c == '[' || c == ']') << "column " << column;
            // A jump in columns is a gap: text at 33 and next at 36 records a width of 2, but adds
            // just one space to words.
            if (k > 0 && column != text[k - 1] + 1) {
                gaps.push_back(column - text[k - 1] - 1);
                words.push_back(' ');
            }
            words.push_back(static_cast<char>(c));
        }
        // Comparing the whole vectors checks the number of gaps as well as their widths.
        EXPECT_EQ(gaps, line.gaps) << words;
        std::size_t open = words.find('[');
        ASSERT_NE(open, std::string::npos) << words;
        EXPECT_EQ(words.back(), ']') << words;
        EXPECT_EQ(words.find('[', open + 1), std::string::npos) << words;
        // the group tag closes both lines
        tags.push_back(words.substr(words.find_last_of(" [") + 1));
    }
    EXPECT_EQ(drips, 1) << "one drip reaches row 17";
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0], tags[1]);
}

TEST_F(EndScreenTest, LastRowsAreBlank)
{
    // With a space in the cell the foreground colour does not show, so several are accepted; all
    // four have a black background.
    const std::set<uint8_t> quiet = {0x08, 0x07, 0x0F, 0x0D};
    int grey = 0;
    for (int row = 19; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            EXPECT_EQ(ch(row, column), space) << row << "," << column;
            EXPECT_TRUE(quiet.count(attr(row, column))) << row << "," << column;
            grey += attr(row, column) == 0x08 ? 1 : 0;
        }
    }
    // Six rows hold 480 cells and the product is 432, so at least 433 must be dark grey.
    EXPECT_GT(grey, 6 * columns * 9 / 10) << "most blank cells are dark grey";
}

}  // namespace
