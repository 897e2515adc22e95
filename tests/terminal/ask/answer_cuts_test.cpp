// The answers cut anywhere (by a read, by the end of the round, by a pause
// longer than any wait), their tails, and an Esc pressed among them: what
// the filter and the key decoder together make of them, as the host feeds
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/ask/reply_filter.h"
#include "hosts/terminal/keys/input_decoder.h"

namespace {

// The filter and the decoder as the host joins them; a pause is longer than
// any wait, and comes while answers may still come (they are due, or came
// just before).
struct Input {
    ReplyFilter filter;
    InputDecoder decoder;
    std::vector<uint8_t> scan_codes;

    void feed(const std::string& bytes)
    {
        std::string keys;
        filter.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
        decode(keys);
    }
    void decode(const std::string& keys)
    {
        decoder.feed(reinterpret_cast<const uint8_t*>(keys.data()), keys.size(), scan_codes);
    }
    void pause()
    {
        std::string keys;
        filter.timeout(keys, true);
        decode(keys);
        if (decoder.pending()) {
            decoder.timeout(scan_codes);
        }
    }
};

// The keys that these bytes typed alone, then a pause, give.
std::vector<uint8_t> keys_of(const std::string& bytes)
{
    InputDecoder decoder;
    std::vector<uint8_t> scan_codes;
    decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scan_codes);
    decoder.timeout(scan_codes);
    return scan_codes;
}

struct CutCase {
    const char* what;
    const char* typed;  // before the queries
    std::string round;  // while the terminal is asked
    // After the round: the first right away, each other one after a pause;
    // a pause after the last.
    std::vector<std::string> after;
    const char* keys;  // the keys they make, as if typed alone
    unsigned da1;      // DA1 answers read
};

const CutCase cut_cases[] = {
    // Cut by the end of the round, the rest right after it.
    {"DA1 cut in its parameters", "", "\x1b[?64;1;2", {"2;28c"}, "", 1},
    {"cut after an answer's ESC", "", "\x1bP1+r5463\x1b\\\x1b", {"[?62c"}, "", 1},
    {"cut inside ST", "", "\x1bP1+r5463\x1b", {"\\\x1b[?62c"}, "", 1},
    {"cut inside a string", "", "\x1b_Gi=31;E", {"INVAL:x\x1b\\\x1b[?62c"}, "", 1},
    // Cut by a pause longer than any wait: the tail that comes later is no key.
    {"DA1's tail", "", "\x1b[?64;1;2", {"", "2;28c"}, "", 0},
    {"DECRPM's tail", "", "\x1b[?2026;2", {"", "$y"}, "", 0},
    {"the cell size's tail", "", "\x1b[6;20", {"", ";10t"}, "", 0},
    {"XTSMGRAPHICS's tail", "", "\x1b[?2;0;10", {"", "00;1000S"}, "", 0},
    {"a tail in pieces", "", "\x1b[?64", {"", ";1;", "2", "2;28c"}, "", 0},
    {"a key after a tail", "", "\x1b[?62;", {"", "22ca"}, "a", 0},
    {"Alt+x after a tail not come", "", "\x1b[?62;", {"", "\x1bx"}, "\x1bx", 0},
    {"a stray byte in an answer", "", "", {"\x1b[?2026;1\x01$yz"}, "z", 0},
    // The Esc key pressed while the answers come.
    {"Esc alone in the round", "", "\x1b", {}, "\x1b", 0},
    {"Esc, then the answers", "", "\x1b\x1b[?62c", {}, "\x1b", 1},
    {"Esc inside DA1", "", "\x1b[?62;\x1b" "22c", {}, "\x1b", 1},
    {"Esc right after DA1's ESC", "", "\x1b\x1b[?62;22c", {}, "\x1b", 1},
    {"Esc inside a string", "", "\x1b_Gi=31;\x1bOK\x1b\\\x1b[?62c", {}, "\x1b", 1},
    {"Esc inside an OSC", "", "\x1b]4;1;\x1brgb:cdcd/0000/0000\x1b\\\x1b[?62c", {}, "\x1b", 1},
    {"Esc at the end of the round inside DA1", "", "\x1b[?62;\x1b", {"22c"}, "\x1b", 1},
    {"Esc inside a tail", "", "\x1b[?64;1;2", {"", "\x1b" "2;28c"}, "\x1b", 0},
    {"Esc after a tail not come", "", "\x1b[?64;1;2", {"", "\x1b"}, "\x1b", 0},
    {"Esc in a pause inside DA1", "", "\x1b[?62;", {"\x1b", "22c"}, "\x1b", 0},
    // Keys typed during the round are taken for garbled answers; those typed
    // before it are kept.
    {"keys in the round", "", "hello\r\x1bOP\x1b[A\x1bx\x1b[?62c", {}, "", 1},
    {"keys typed before", "a\x1b", "\x1b[?62c", {}, "a\x1b", 1},
    {"Alt+x typed before", "\x1bx", "\x1b[?62c", {}, "\x1bx", 1},
};

TEST(AnswerCuts, NoAnswerByteIsAKeyAndEveryEscIs)
{
    for (const CutCase& c : cut_cases) {
        Input input;
        input.feed(c.typed);
        input.filter.set_asking(true);
        input.feed(c.round);
        input.filter.set_asking(false);
        for (size_t i = 0; i < c.after.size(); ++i) {
            if (i > 0) {
                input.pause();
            }
            input.feed(c.after[i]);
        }
        input.pause();
        EXPECT_EQ(input.scan_codes, keys_of(c.keys)) << c.what;
        EXPECT_EQ(input.filter.answers().primary_attributes_count, c.da1) << c.what;
        EXPECT_FALSE(input.filter.pending()) << c.what;
    }
}

TEST(AnswerCuts, RepeatedAnswersCutAnywhere)
{
    const std::string one = "\x1b[?62;1;22c";
    const std::string string = "\x1bP1+r5463\x1b\\";
    const std::string answers = one + one + one + string + one;
    const size_t string_at = 3 * one.size();
    for (size_t at = 0; at <= answers.size(); ++at) {
        // A pause longer than any wait makes an ESC alone the Esc key, and
        // leaves a string's tail nothing to be known by: it cuts a control
        // sequence after its ESC.
        const bool pause_cuts_sequence =
            (at == 0 || answers[at - 1] != '\x1b') && (at <= string_at || at >= string_at + string.size());
        for (bool paused : {false, true}) {
            if (paused && !pause_cuts_sequence) {
                continue;
            }
            Input input;
            input.filter.set_asking(true);
            input.feed(answers.substr(0, at));
            input.filter.set_asking(false);
            if (paused) {
                input.pause();
            }
            input.feed(answers.substr(at));
            input.pause();
            EXPECT_TRUE(input.scan_codes.empty()) << "cut at " << at << (paused ? " with a pause" : "");
            // A pause loses the answer it cuts, and only that one.
            EXPECT_GE(input.filter.answers().primary_attributes_count, paused ? 3u : 4u) << "cut at " << at;
        }
    }
}

TEST(AnswerCuts, WhatIsHeldSaysHowLongToWait)
{
    struct Case {
        const char* bytes;
        bool pause_first;  // a pause after the first byte
        ReplyFilter::Wait wait;
        bool escape;
    };
    const Case cases[] = {
        {"", false, ReplyFilter::Wait::none, false},
        {"\x1b", false, ReplyFilter::Wait::lone_escape, true},
        {"\x1b[?6", false, ReplyFilter::Wait::answer, false},
        {"\x1b[?6\x1b", false, ReplyFilter::Wait::answer, true},
        {"\x1bP1+r", false, ReplyFilter::Wait::answer, false},
        {"\x1bP1+r\x1b", false, ReplyFilter::Wait::answer, true},
        // A tail given up waits for nothing; an ESC after it may be Esc.
        {"\x1b[?6", true, ReplyFilter::Wait::none, false},
        {"\x1b[?6\x1b", true, ReplyFilter::Wait::answer, true},
    };
    for (const Case& c : cases) {
        ReplyFilter filter;
        std::string keys;
        const std::string bytes = c.bytes;
        const size_t first = c.pause_first ? bytes.find('6') + 1 : bytes.size();
        filter.feed(reinterpret_cast<const uint8_t*>(bytes.data()), first, keys);
        if (c.pause_first) {
            filter.timeout(keys);
        }
        filter.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + first, bytes.size() - first, keys);
        EXPECT_EQ(filter.wait(), c.wait) << c.bytes;
        EXPECT_EQ(filter.holds_escape(), c.escape) << c.bytes;
    }
}

TEST(AnswerCuts, AnswersAreDueUntilEveryDa1AskedHasCome)
{
    ReplyFilter filter;
    std::string keys;
    EXPECT_FALSE(filter.answers_due());
    filter.primary_attributes_asked();
    filter.primary_attributes_asked();
    const std::string da1 = "\x1b[?62c";
    for (bool due : {true, true, false}) {
        EXPECT_EQ(filter.answers_due(), due);
        filter.feed(reinterpret_cast<const uint8_t*>(da1.data()), da1.size(), keys);
    }
    EXPECT_EQ(filter.answers_read(), 3u);
    EXPECT_TRUE(keys.empty());
}

}  // namespace
