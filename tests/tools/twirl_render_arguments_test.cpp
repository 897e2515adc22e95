/*
 * Calls parse_number and parse_arguments directly, without starting twirl-render, and compares
 * what they return. Numbers are checked against a table of texts and ranges, and accepted command
 * lines field by field in the returned command. A refused command line must give no command and
 * leave its reason in the error string passed in. The tests share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include "arguments.h"

namespace {

// One text to parse and the range it must fall in, both ends included. An expected value of
// nullopt means the text is refused.
struct NumberCase {
    const char* text;
    int64_t low;
    int64_t high;
    std::optional<int64_t> expected;
};

TEST(TwirlRenderNumbers, DecimalHexSignAndRange)
{
    // Size is judged by value, not by the count of digits: twenty characters ending in 256 are
    // refused for 0 to 255 because 256 is too large, while thirteen ending in 5 pass. Twenty nines
    // do not fit in int64_t, so the parser must refuse them without wrapping into the range.
    const NumberCase cases[] = {
        {"0", 0, 255, 0},
        {"255", 0, 255, 255},
        {"256", 0, 255, std::nullopt},
        {"0x1234", 0, 65535, 0x1234},
        {"0XFFFF", 0, 65535, 0xFFFF},
        {"0x10000", 0, 65535, std::nullopt},
        {"-32768", -32768, 32767, -32768},
        {"-32769", -32768, 32767, std::nullopt},
        {"-0x100", -32768, 32767, -256},
        {"+7", 0, 9, 7},
        {"", 0, 9, std::nullopt},
        {"-", -9, 9, std::nullopt},
        {"0x", 0, 9, std::nullopt},
        {"12a", 0, 999, std::nullopt},
        {"0x1g", 0, 999, std::nullopt},
        {"1 ", 0, 9, std::nullopt},
        {"99999999999999999999", 0, 9, std::nullopt},
        {"0000000000005", -32768, 32767, 5},
        {"-00000000000000032768", -32768, 32767, -32768},
        {"0x0000000000000000ff", 0, 255, 255},
        {"00000000000000000256", 0, 255, std::nullopt},
        {"0xffffffffffffffffffffffff", 0, 65535, std::nullopt},
        {"-99999999999999999999999", -32768, 32767, std::nullopt},
        {"5\n", 0, 9, std::nullopt},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(parse_number(c.text, c.low, c.high), c.expected) << "'" << c.text << "'";
    }
}

TEST(TwirlRenderArguments, FrameTakesAllFiveValues)
{
    std::string error;
    const auto command =
        parse_arguments({"frame", "--zoom", "-300", "--angle", "0x41", "--u", "0x1234", "--v", "9", "-o", "f.png"}, error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->kind, Command::Kind::frame);
    EXPECT_EQ(command->frame.zoom, -300);
    EXPECT_EQ(command->frame.angle, 0x41);
    EXPECT_EQ(command->frame.u, 0x1234);
    EXPECT_EQ(command->frame.v, 9);
    EXPECT_EQ(command->frame.output, "f.png");
}

TEST(TwirlRenderArguments, RunScriptsKeysByFrame)
{
    std::string error;
    const auto command = parse_arguments({"run", "--esc-at", "5", "--scancodes", "5:1d,38,53", "--scancodes",
                                          "0:2a", "--typed-ahead", "--max-frames", "0x20", "--trace", "t.jsonl"},
                                         error);
    ASSERT_TRUE(command) << error;
    const RunScript& script = command->run.script;
    // Options for the same frame add up in command-line order: --esc-at 5 gives 01 and 81, the
    // press and release of Esc, then --scancodes appends its three bytes. Frame 0 is given after
    // frame 5 and is still accepted.
    EXPECT_EQ(script.keyboard_bytes.at(5), (std::vector<uint8_t>{0x01, 0x81, 0x1D, 0x38, 0x53}));
    EXPECT_EQ(script.keyboard_bytes.at(0), (std::vector<uint8_t>{0x2A}));
    EXPECT_TRUE(script.typed_ahead);
    EXPECT_EQ(script.max_frames, 32u);
    EXPECT_EQ(command->run.trace, "t.jsonl");
}

TEST(TwirlRenderArguments, BadArgumentsSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        // Only this fragment has to appear in the message, so the wording around it may change.
        const char* message_part;
    };
    const Case cases[] = {
        {{}, "missing command"},
        {{"draw"}, "unknown command"},
        {{"run", "--bogus"}, "unknown option '--bogus'"},
        {{"run", "--esc-at"}, "needs a value"},
        {{"run", "--esc-at", "x"}, "takes a number"},
        {{"run", "--max-frames", "0"}, "takes a number"},
        {{"run", "--scancodes", "5"}, "N:HH"},
        {{"run", "--scancodes", "5:"}, "N:HH"},
        {{"run", "--scancodes", "5:1,"}, "N:HH"},
        {{"run", "--scancodes", "5:100"}, "N:HH"},
        {{"run", "--scancodes", "x:01"}, "N:HH"},
        {{"run", "--trace", ""}, "non-empty"},
        {{"frame", "--zoom", "1", "--angle", "0", "--u", "0", "--v", "0"}, "needs -o"},
        {{"frame", "--zoom", "1", "--angle", "256", "--u", "0", "--v", "0", "-o", "a.png"}, "0 to 255"},
        {{"frame", "--zoom", "1", "--angle", "0", "--u", "0", "--v", "0", "-o", "a.bmp"}, ".raw or .png"},
        {{"frame", "--zoom", "1", "--size", "2"}, "unknown option '--size'"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message from the case before cannot satisfy the search below.
        std::string error;
        EXPECT_FALSE(parse_arguments(c.args, error));
        EXPECT_NE(error.find(c.message_part), std::string::npos) << "got: " << error;
    }
}

}  // namespace
