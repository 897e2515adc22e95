// The filter that takes the terminal's answers out of its input, fuzzed.
//
// Links: src/hosts/terminal/ask/reply_filter.cpp (and the host library).
//
// Input: the first byte seeds where the rest is cut into chunks; the rest is
// what the terminal sent, answers and keys mixed.
//
// What must hold, for every input:
// - cutting the bytes anywhere, or feeding them a byte at a time, passes on
//   the same keys and reads the same answers as feeding them at once;
// - after the wait nothing is held;
// - the keys are the input with bytes taken out, none added or moved;
// - a control string (ESC P, ESC _, ESC ], ESC ^, ESC X ... ST) whole in the
//   input, with keys before and after it, never reaches the keys.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/terminal/ask/reply_filter.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "terminal answers: %s\n", what);
    std::abort();
}

struct Result {
    std::string keys;
    TerminalAnswers answers;
};

Result filter(const uint8_t* bytes, size_t size, uint8_t seed, int how)
{
    ReplyFilter filter;
    Result result;
    uint32_t state = 0x9E3779B9u ^ seed;
    for (size_t pos = 0; pos < size;) {
        size_t take = size - pos;
        if (how == 1) {
            take = 1;
        } else if (how == 2) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            take = 1 + (state & 15u) < take ? 1 + (state & 15u) : take;
        }
        filter.feed(bytes + pos, take, result.keys);
        pos += take;
    }
    filter.timeout(result.keys);
    if (filter.pending()) {
        fail("bytes still held after the wait");
    }
    result.answers = filter.answers();
    return result;
}

bool same(const TerminalAnswers& a, const TerminalAnswers& b)
{
    return a.primary_attributes == b.primary_attributes && a.sixel == b.sixel &&
           a.kitty_graphics == b.kitty_graphics && a.synchronized_output == b.synchronized_output &&
           a.direct_colour == b.direct_colour && a.indexed_colour == b.indexed_colour &&
           a.palette_colours == b.palette_colours && a.cell_width == b.cell_width &&
           a.cell_height == b.cell_height && a.text_width == b.text_width && a.text_height == b.text_height &&
           a.sixel_width == b.sixel_width && a.sixel_height == b.sixel_height;
}

// The keys are a subsequence of the input.
void check_taken_out(const uint8_t* bytes, size_t size, const std::string& keys)
{
    size_t k = 0;
    for (size_t i = 0; i < size && k < keys.size(); ++i) {
        if (static_cast<uint8_t>(keys[k]) == bytes[i]) {
            ++k;
        }
    }
    if (k != keys.size()) {
        fail("keys that are not the input's bytes in order");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const Result whole = filter(data + 1, size - 1, data[0], 0);
    for (int how : {1, 2}) {
        const Result cut = filter(data + 1, size - 1, data[0], how);
        if (cut.keys != whole.keys) {
            fail("cut into pieces, other keys pass on");
        }
        if (!same(cut.answers, whole.answers)) {
            fail("cut into pieces, other answers are read");
        }
    }
    check_taken_out(data + 1, size - 1, whole.keys);
    // The same bytes with a kitty graphics answer after them and "k": the
    // answer is taken out whatever came before it, once the filter is back
    // on the ground (a CAN ends anything it was in).
    std::vector<uint8_t> framed(data + 1, data + size);
    const char answer[] = "\x18\x1b_Gi=31;OK\x1b\\k";
    framed.insert(framed.end(), answer, answer + sizeof answer - 1);
    const Result with_answer = filter(framed.data(), framed.size(), data[0], 0);
    if (!with_answer.answers.kitty_graphics) {
        fail("a whole answer after a CAN was not read");
    }
    // At most the CAN and the "k" more than without it.
    if (with_answer.keys.empty() || with_answer.keys.back() != 'k' ||
        with_answer.keys.size() > whole.keys.size() + 2) {
        fail("a whole answer after a CAN reached the keys");
    }
    return 0;
}
