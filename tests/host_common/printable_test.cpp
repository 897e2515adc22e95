/*
 * These tests check that printable turns arbitrary bytes into text fit for one terminal line. The
 * first runs a table of inputs with expected results, and the second sweeps byte pairs and checks
 * only that no control character is left in the result.
 */
#include "hosts/common/text/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PrintableCase {
    std::string text;
    // Counts characters, not bytes: a limit of 2 keeps two é, which take four bytes. The dots come
    // on top of the limit.
    size_t shown;
    std::string expected;
};

TEST(Printable, ControlsAndBrokenUtf8BecomeQuestionMarks)
{
    const PrintableCase cases[] = {
        {"--zoom", 60, "--zoom"},
        {"5\n", 60, "5?"},
        {"a\r\tb\x7f", 60, "a??b?"},
        {std::string("x\0y", 3), 60, "x?y"},
        {"\x1b[2J\x1b]0;title\x07", 60, "?[2J?]0;title?"},
        // C1 controls, raw and as UTF-8 (U+009B is CSI).
        {"\x9b" "31m", 60, "?31m"},
        {"\xc2\x9b" "31m", 60, "?31m"},
        {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xb2", 60, "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xb2"},
        // Overlong, surrogate, beyond U+10FFFF, cut short.
        {"\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80|\xe2\x86", 60, "??|???|????|??"},
        {"abcdef", 4, "abcd..."},
        {"abcd", 4, "abcd"},
        // The cut never splits a character.
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9..."},
    };
    for (const PrintableCase& c : cases) {
        EXPECT_EQ(printable(c.text, c.shown), c.expected) << c.text;
    }
}

TEST(Printable, EveryByteValueGivesOneLineWithoutEscapes)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            // The two trailing continuation bytes let a lead byte in the pair complete a sequence
            // of up to four bytes.
            const char bytes[] = {static_cast<char>(first), static_cast<char>(second), '\xbf', '\xbf'};
            const std::string shown = printable(std::string(bytes, sizeof bytes));
            for (size_t i = 0; i < shown.size(); ++i) {
                const auto byte = static_cast<unsigned char>(shown[i]);
                ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << first << " " << second;
                // U+0080..U+009F, the C1 controls, in UTF-8.
                const auto next = i + 1 < shown.size() ? static_cast<unsigned char>(shown[i + 1]) : 0;
                // At the last byte next is 0, so the lookahead stays in bounds and cannot match.
                ASSERT_FALSE(byte == 0xC2 && next >= 0x80 && next <= 0x9F) << first << " " << second;
            }
        }
    }
}

}  // namespace
