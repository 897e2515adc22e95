#include "hosts/terminal/keys/input_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What the decoder gives for input bytes, with or without the wait after
// them running out.
Bytes decode(const std::string& input, bool then_timeout)
{
    InputDecoder decoder;
    Bytes out;
    decoder.feed(reinterpret_cast<const uint8_t*>(input.data()), input.size(), out);
    if (then_timeout) {
        decoder.timeout(out);
    }
    return out;
}

struct Case {
    const char* name;
    std::string input;
    bool timeout;
    Bytes scan_codes;
};

const std::string long_parameters(200, '1');

const Case cases[] = {
    {"letter", "a", false, {0x1E, 0x9E}},
    {"capital letter", "Q", false, {0x2A, 0x10, 0x90, 0xAA}},
    {"digit", "7", false, {0x08, 0x88}},
    {"shifted symbol", "!", false, {0x2A, 0x02, 0x82, 0xAA}},
    {"space", " ", false, {0x39, 0xB9}},
    {"enter", "\r", false, {0x1C, 0x9C}},
    {"line feed", "\n", false, {0x1C, 0x9C}},
    {"backspace", "\x7f", false, {0x0E, 0x8E}},
    {"ctrl h", "\x08", false, {0x0E, 0x8E}},
    {"tab", "\t", false, {0x0F, 0x8F}},
    {"ctrl c", "\x03", false, {0x1D, 0x2E, 0xAE, 0x9D}},
    {"ctrl z", "\x1a", false, {0x1D, 0x2C, 0xAC, 0x9D}},
    {"ctrl space", std::string(1, '\0'), false, {0x1D, 0x39, 0xB9, 0x9D}},
    {"ctrl backslash", "\x1c", false, {0x1D, 0x2B, 0xAB, 0x9D}},
    {"lone esc waits", "\x1b", false, {}},
    {"lone esc after the wait", "\x1b", true, {0x01, 0x81}},
    {"esc esc", "\x1b\x1b", true, {0x01, 0x81, 0x01, 0x81}},
    {"alt letter", "\x1bx", false, {0x38, 0x2D, 0xAD, 0xB8}},
    {"up", "\x1b[A", false, {0xE0, 0x48, 0xE0, 0xC8}},
    {"down", "\x1b[B", false, {0xE0, 0x50, 0xE0, 0xD0}},
    {"right", "\x1b[C", false, {0xE0, 0x4D, 0xE0, 0xCD}},
    {"left", "\x1b[D", false, {0xE0, 0x4B, 0xE0, 0xCB}},
    {"application up", "\x1bOA", false, {0xE0, 0x48, 0xE0, 0xC8}},
    {"home", "\x1b[H", false, {0xE0, 0x47, 0xE0, 0xC7}},
    {"end", "\x1b[F", false, {0xE0, 0x4F, 0xE0, 0xCF}},
    {"home tilde", "\x1b[1~", false, {0xE0, 0x47, 0xE0, 0xC7}},
    {"end tilde", "\x1b[4~", false, {0xE0, 0x4F, 0xE0, 0xCF}},
    {"delete", "\x1b[3~", false, {0xE0, 0x53, 0xE0, 0xD3}},
    {"page down", "\x1b[6~", false, {0xE0, 0x51, 0xE0, 0xD1}},
    {"f1", "\x1bOP", false, {0x3B, 0xBB}},
    {"f4", "\x1bOS", false, {0x3E, 0xBE}},
    {"f5", "\x1b[15~", false, {0x3F, 0xBF}},
    {"f10", "\x1b[21~", false, {0x44, 0xC4}},
    {"f11", "\x1b[23~", false, {0x57, 0xD7}},
    {"f12", "\x1b[24~", false, {0x58, 0xD8}},
    {"linux console f1", "\x1b[[A", false, {0x3B, 0xBB}},
    {"ctrl up", "\x1b[1;5A", false, {0x1D, 0xE0, 0x48, 0xE0, 0xC8, 0x9D}},
    {"shift f5", "\x1b[15;2~", false, {0x2A, 0x3F, 0xBF, 0xAA}},
    {"ctrl alt shift right", "\x1b[1;8C", false, {0x1D, 0x38, 0x2A, 0xE0, 0x4D, 0xE0, 0xCD, 0xAA, 0xB8, 0x9D}},
    {"shift f3", "\x1b[1;2R", false, {0x2A, 0x3D, 0xBD, 0xAA}},
    {"back tab", "\x1b[Z", false, {0x2A, 0x0F, 0x8F, 0xAA}},
    {"unknown final", "\x1b[5z", false, {}},
    {"unknown tilde", "\x1b[99~", false, {}},
    {"mouse report", "\x1b[<0;10;5M", false, {}},
    {"cursor report is no f3", "\x1b[12;40R", false, {}},
    {"truncated csi", "\x1b[", true, {0x38, 0x1A, 0x9A, 0xB8}},
    {"truncated ss3", "\x1bO", true, {0x38, 0x2A, 0x18, 0x98, 0xAA, 0xB8}},
    {"truncated parameters", "\x1b[1;", true, {}},
    {"sequence cut by enter", "\x1b[12\r", false, {0x1C, 0x9C}},
    {"sequence cut by esc", "\x1b[12\x1b", true, {0x01, 0x81}},
    {"over-long then a key", "\x1b[" + long_parameters + "A" + "b", false, {0x30, 0xB0}},
    {"over-long then esc", "\x1b[" + long_parameters + "\x1b", true, {0x01, 0x81}},
    {"utf-8 character", "\xC3\xA9", false, {}},
    {"utf-8 then letter", "\xE2\x82\xAC" "a", false, {0x1E, 0x9E}},
    {"cut utf-8 then letter", "\xE2\x82" "a", false, {0x1E, 0x9E}},
    {"stray continuation", "\x80\xBF" "a", false, {0x1E, 0x9E}},
    {"invalid lead", "\xFF\xC0" "a", false, {0x1E, 0x9E}},
    {"esc before utf-8", "\x1b\xC3\xA9", false, {0x01, 0x81}},
    {"c1 csi is not a sequence", "\x9B" "A", false, {0x2A, 0x1E, 0x9E, 0xAA}},
};

TEST(InputDecoder, Table)
{
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.input, c.timeout), c.scan_codes) << c.name;
    }
}

TEST(InputDecoder, SequencesSplitAcrossReads)
{
    for (const Case& c : cases) {
        InputDecoder decoder;
        Bytes out;
        for (char byte : c.input) {
            const uint8_t b = static_cast<uint8_t>(byte);
            decoder.feed(&b, 1, out);
        }
        if (c.timeout) {
            decoder.timeout(out);
        }
        EXPECT_EQ(out, c.scan_codes) << c.name;
    }
}

struct PendingCase {
    std::string input;
    bool pending;
};

TEST(InputDecoder, PendingWhileASequenceMayGoOn)
{
    const PendingCase pending_cases[] = {
        {"", false},       {"a", false},          {"\x1b", true},    {"\x1b[", true},
        {"\x1b[1;5", true}, {"\x1bO", true},       {"\x1b[A", false}, {"\x1b[" + long_parameters, true},
        {"\xC3", false},   {"\x1bx", false},
    };
    for (const PendingCase& c : pending_cases) {
        InputDecoder decoder;
        Bytes out;
        decoder.feed(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), out);
        EXPECT_EQ(decoder.pending(), c.pending) << "input of " << c.input.size() << " bytes";
        decoder.timeout(out);
        EXPECT_FALSE(decoder.pending());
    }
}

// A make code is followed by its break before the next make of another key,
// and modifiers are balanced.
void expect_whole_keys(const Bytes& codes)
{
    int held = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint8_t code = codes[i];
        if (code == 0xE0) {
            ASSERT_LT(i + 1, codes.size());
            continue;
        }
        held += (code & 0x80) ? -1 : 1;
        ASSERT_GE(held, 0);
    }
    EXPECT_EQ(held, 0);
}

TEST(InputDecoder, GarbageGivesWholeKeysAndEscOnlyFromEsc)
{
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 400; ++round) {
        const bool with_esc = round % 2 == 1;
        std::string input(1 + static_cast<size_t>(round) * 23, '\0');
        size_t escs = 0;
        for (char& c : input) {
            do {
                c = static_cast<char>(byte(random));
            } while (!with_esc && c == '\x1b');
            escs += c == '\x1b';
        }
        const Bytes out = decode(input, true);
        size_t esc_keys = 0;
        for (uint8_t code : out) {
            esc_keys += code == 0x01;
        }
        EXPECT_LE(esc_keys, escs) << "round " << round;
        expect_whole_keys(out);
    }
}

TEST(InputDecoder, PastedTextGivesItsKeys)
{
    const std::string paste = "Hello, world!\r";
    const Bytes out = decode(paste, false);
    expect_whole_keys(out);
    // Each character is one key: a make and a break, shifted ones wrapped.
    size_t makes = 0;
    for (uint8_t code : out) {
        makes += (code & 0x80) == 0 && code != 0x2A;
    }
    EXPECT_EQ(makes, paste.size());
}

}  // namespace
