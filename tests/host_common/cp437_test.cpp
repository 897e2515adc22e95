#include "hosts/common/text/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct Glyph {
    uint8_t code;
    char32_t unicode;
};

// The glyphs a VGA shows, a few from every part of the table.
constexpr Glyph glyphs[] = {
    {0x00, U' '},    {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
    {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x13, U'\u203C'}, {0x1B, U'\u2190'},
    {0x1F, U'\u25BC'}, {0x20, U' '},    {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
    {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xA9, U'\u2310'}, {0xB0, U'\u2591'}, {0xB1, U'\u2592'},
    {0xB2, U'\u2593'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
    {0xDB, U'\u2588'}, {0xDC, U'\u2584'}, {0xDD, U'\u258C'}, {0xDE, U'\u2590'}, {0xDF, U'\u2580'},
    {0xE0, U'\u03B1'}, {0xE1, U'\u00DF'}, {0xEC, U'\u221E'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'},
    {0xFB, U'\u221A'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
};

TEST(Cp437, ShowsTheVgaGlyphs)
{
    for (const Glyph& glyph : glyphs) {
        EXPECT_EQ(cp437_to_unicode(glyph.code), glyph.unicode) << "code " << int{glyph.code};
    }
}

TEST(Cp437, PrintableAsciiIsItself)
{
    for (int code = 0x20; code < 0x7F; ++code) {
        EXPECT_EQ(cp437_to_unicode(static_cast<uint8_t>(code)), static_cast<char32_t>(code));
    }
}

TEST(Cp437, EveryCodeHasItsOwnGlyphButNulAndSpace)
{
    std::set<char32_t> seen;
    for (int code = 1; code < 256; ++code) {
        const char32_t unicode = cp437_to_unicode(static_cast<uint8_t>(code));
        EXPECT_GE(unicode, U' ') << "code " << code << " is a control character";
        EXPECT_TRUE(seen.insert(unicode).second) << "code " << code << " repeats a glyph";
    }
}

struct Encoding {
    char32_t code_point;
    const char* utf8;
};

constexpr Encoding encodings[] = {
    {U'A', "A"},
    {0x7F, "\x7F"},
    {0x80, "\xC2\x80"},
    {0xE9, "\xC3\xA9"},
    {0x7FF, "\xDF\xBF"},
    {0x800, "\xE0\xA0\x80"},
    {0x2591, "\xE2\x96\x91"},
    {0xFFFD, "\xEF\xBF\xBD"},
    {0x1F600, "\xF0\x9F\x98\x80"},
    {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    {0xD800, "\xEF\xBF\xBD"},   // surrogate
    {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode
};

TEST(Utf8, EncodesEachLength)
{
    for (const Encoding& encoding : encodings) {
        std::string out = "x";
        append_utf8(out, encoding.code_point);
        EXPECT_EQ(out, std::string("x") + encoding.utf8) << "U+" << std::hex << static_cast<uint32_t>(encoding.code_point);
    }
}

}  // namespace
