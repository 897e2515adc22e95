// The terminal's input decoder, fuzzed: the bytes a terminal sends turned
// into scan code set 1 keys.
//
// Links: src/hosts/terminal/keys/input_decoder.cpp only.
//
// Input: the first byte seeds where the rest is cut into chunks; the rest is
// what the terminal sent.
//
// What must hold, for every input:
// - cutting the bytes anywhere, with no pause between the pieces, gives the
//   same keys as feeding them at once, or one byte at a time;
// - every break follows the make of the same key, and after each call
//   nothing is left held;
// - an Esc press comes only from an ESC byte on its own: one followed by
//   another ESC, by a byte that starts no sequence (80h and up), or by the
//   pause after the input; with a pause after every piece, also an ESC that
//   ends a piece.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hosts/terminal/keys/input_decoder.h"

namespace {

constexpr uint8_t esc = 0x1B;
constexpr uint8_t esc_make = 0x01;
constexpr uint8_t extended = 0xE0;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "terminal input: %s\n", what);
    std::abort();
}

// Checks that the codes from one call are whole keys: each make released
// again, no key made twice or broken unmade, an E0 always followed by a
// code; returns the Esc presses among them, which must come alone.
size_t check_balanced(const std::vector<uint8_t>& codes, size_t from)
{
    bool held[2][128] = {};
    int held_count = 0;
    size_t escs = 0;
    for (size_t i = from; i < codes.size(); ++i) {
        bool prefixed = false;
        if (codes[i] == extended) {
            if (++i == codes.size() || codes[i] == extended) {
                fail("an E0 prefix with no code after it");
            }
            prefixed = true;
        }
        const uint8_t code = codes[i] & 0x7F;
        const bool release = (codes[i] & 0x80) != 0;
        bool& down = held[prefixed][code];
        if (release) {
            if (!down) {
                fail("a break with no make before it");
            }
            down = false;
            --held_count;
        } else {
            if (down) {
                fail("a make of a key already held");
            }
            if (code == esc_make && !prefixed) {
                if (held_count != 0) {
                    fail("an Esc press with another key held");
                }
                ++escs;
            }
            down = true;
            ++held_count;
        }
    }
    if (held_count != 0) {
        fail("a key left held after the call");
    }
    return escs;
}

// Where the input is cut: pieces of 1..16 bytes from a small generator.
std::vector<size_t> cuts(uint8_t seed, size_t size)
{
    std::vector<size_t> at;
    uint32_t state = 0x9E3779B9u ^ seed;
    for (size_t pos = 0; pos < size;) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        pos += 1 + (state & 15u);
        at.push_back(pos < size ? pos : size);
    }
    return at;
}

// Feeds the pieces; with pauses, the wait runs out after each of them.
// Checks each call's keys and counts the Esc presses.
std::vector<uint8_t> decode(const uint8_t* bytes, const std::vector<size_t>& ends, bool pauses, size_t& escs)
{
    InputDecoder decoder;
    std::vector<uint8_t> codes;
    escs = 0;
    size_t begin = 0;
    for (size_t end : ends) {
        size_t from = codes.size();
        decoder.feed(bytes + begin, end - begin, codes);
        escs += check_balanced(codes, from);
        if (pauses) {
            from = codes.size();
            decoder.timeout(codes);
            escs += check_balanced(codes, from);
        }
        begin = end;
    }
    const size_t from = codes.size();
    decoder.timeout(codes);
    escs += check_balanced(codes, from);
    if (decoder.pending()) {
        fail("a sequence still pending after the wait ran out");
    }
    return codes;
}

// The Esc presses that the input holds by the rule above.
size_t lone_escs(const uint8_t* bytes, size_t size, const std::vector<size_t>& ends, bool pauses)
{
    size_t count = 0;
    size_t piece = 0;
    for (size_t i = 0; i < size; ++i) {
        while (ends[piece] <= i) {
            ++piece;
        }
        if (bytes[i] != esc) {
            continue;
        }
        const bool last = i + 1 == size;
        const bool piece_ends = pauses && i + 1 == ends[piece];
        if (last || piece_ends || bytes[i + 1] == esc || bytes[i + 1] >= 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t seed = data[0];
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;

    const std::vector<size_t> whole = count ? std::vector<size_t>{count} : std::vector<size_t>{};
    std::vector<size_t> single;
    for (size_t i = 1; i <= count; ++i) {
        single.push_back(i);
    }
    const std::vector<size_t> pieces = cuts(seed, count);

    size_t escs_whole = 0;
    size_t escs_single = 0;
    size_t escs_pieces = 0;
    size_t escs_paused = 0;
    const std::vector<uint8_t> at_once = decode(bytes, whole, false, escs_whole);
    if (decode(bytes, single, false, escs_single) != at_once) {
        fail("one byte at a time gives other keys than all at once");
    }
    if (decode(bytes, pieces, false, escs_pieces) != at_once) {
        fail("cut into pieces gives other keys than all at once");
    }
    if (escs_whole != lone_escs(bytes, count, whole, false)) {
        fail("Esc presses other than the lone ESC bytes");
    }
    decode(bytes, pieces, true, escs_paused);
    if (escs_paused != lone_escs(bytes, count, pieces, true)) {
        fail("with pauses, Esc presses other than the lone ESC bytes");
    }
    return 0;
}
