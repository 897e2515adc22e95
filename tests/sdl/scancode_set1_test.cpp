/*
 * Checks that the encoder turns key presses, repeats and releases into the right set 1 bytes, and
 * that a running program reacts to those bytes as expected. SDL scancodes are cast to the
 * encoder's key type, encoded, and copied into vectors for comparison with tables or with the code
 * table's own entries. The encoder remembers which modifiers are down, so a case either starts
 * with a new one or relies on the exact order of its calls. The last two tests feed one typed byte
 * stream into a fresh program at different frames and compare how each run ends.
 */
#include "hosts/common/scancode_set1.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fresh_program.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A vector compares with a braced list by length and content, and googletest can print it when a
// comparison fails.
Bytes to_vector(const ScanBytes& bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

// The table numbers keys as SDL does.
KeyUsage usage(SDL_Scancode scancode)
{
    // The cast checks nothing: SDL_SCANCODE_UNKNOWN and numbers no PC key has go through too, and
    // the encoder has to answer them with no bytes.
    return static_cast<KeyUsage>(scancode);
}

// One row of the table: the keys in held are pressed, then key gets action, and expected holds the
// bytes of that last step alone.
struct KeyCase {
    const char* name;
    std::vector<SDL_Scancode> held;  // pressed first, in this order
    SDL_Scancode key;
    KeyAction action;
    // Empty means that nothing may be sent, as for the release of Pause.
    Bytes expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase; without it a failure would show the row as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each call has its own encoder, so no modifier leaks from one row to the next. A release row
// releases a key this encoder never saw pressed: "A released" still expects 9E, so a break must
// not depend on an earlier make.
Bytes encode_after(const std::vector<SDL_Scancode>& held, SDL_Scancode key, KeyAction action)
{
    Set1Encoder encoder;
    for (SDL_Scancode modifier : held) {
        // These bytes are dropped; the call is made for the modifier state it leaves in the
        // encoder.
        encoder.encode(usage(modifier), KeyAction::press);
    }
    return to_vector(encoder.encode(usage(key), action));
}

constexpr KeyAction press = KeyAction::press;
constexpr KeyAction repeat = KeyAction::repeat;
constexpr KeyAction release = KeyAction::release;

// A break is the make with bit 7 set: A is 1E, and 1E | 80 = 9E. Keys that share a code differ by
// the E0 prefix: Up is E0 48, keypad 8 is 48. Pause sends make and break together on the press,
// hence its empty repeat and release. Print Screen alone is wrapped in an extra E0 2A and E0 AA,
// which drop out while Shift or Ctrl is held; with Alt it becomes 54.
const KeyCase key_cases[] = {
    {"A pressed", {}, SDL_SCANCODE_A, press, {0x1E}},
    {"A released", {}, SDL_SCANCODE_A, release, {0x9E}},
    {"A repeated", {}, SDL_SCANCODE_A, repeat, {0x1E}},
    {"Q pressed", {}, SDL_SCANCODE_Q, press, {0x10}},
    {"Z released", {}, SDL_SCANCODE_Z, release, {0xAC}},
    {"M pressed", {}, SDL_SCANCODE_M, press, {0x32}},
    {"C with Ctrl held", {SDL_SCANCODE_LCTRL}, SDL_SCANCODE_C, press, {0x2E}},
    {"1 pressed", {}, SDL_SCANCODE_1, press, {0x02}},
    {"0 pressed", {}, SDL_SCANCODE_0, press, {0x0B}},
    {"Esc pressed", {}, SDL_SCANCODE_ESCAPE, press, {0x01}},
    {"Esc repeated", {}, SDL_SCANCODE_ESCAPE, repeat, {0x01}},
    {"Esc released", {}, SDL_SCANCODE_ESCAPE, release, {0x81}},
    {"Enter", {}, SDL_SCANCODE_RETURN, press, {0x1C}},
    {"Space", {}, SDL_SCANCODE_SPACE, press, {0x39}},
    {"Backspace", {}, SDL_SCANCODE_BACKSPACE, press, {0x0E}},
    {"Tab", {}, SDL_SCANCODE_TAB, press, {0x0F}},
    {"grave", {}, SDL_SCANCODE_GRAVE, press, {0x29}},
    {"ISO extra key", {}, SDL_SCANCODE_NONUSBACKSLASH, press, {0x56}},
    {"left Shift pressed", {}, SDL_SCANCODE_LSHIFT, press, {0x2A}},
    {"left Shift released", {}, SDL_SCANCODE_LSHIFT, release, {0xAA}},
    {"right Shift pressed", {}, SDL_SCANCODE_RSHIFT, press, {0x36}},
    {"right Shift released", {}, SDL_SCANCODE_RSHIFT, release, {0xB6}},
    {"left Ctrl pressed", {}, SDL_SCANCODE_LCTRL, press, {0x1D}},
    {"left Ctrl released", {}, SDL_SCANCODE_LCTRL, release, {0x9D}},
    {"left Ctrl repeated", {}, SDL_SCANCODE_LCTRL, repeat, {0x1D}},
    {"right Ctrl pressed", {}, SDL_SCANCODE_RCTRL, press, {0xE0, 0x1D}},
    {"right Ctrl released", {}, SDL_SCANCODE_RCTRL, release, {0xE0, 0x9D}},
    {"left Alt pressed", {}, SDL_SCANCODE_LALT, press, {0x38}},
    {"left Alt released", {}, SDL_SCANCODE_LALT, release, {0xB8}},
    {"right Alt pressed", {}, SDL_SCANCODE_RALT, press, {0xE0, 0x38}},
    {"right Alt released", {}, SDL_SCANCODE_RALT, release, {0xE0, 0xB8}},
    {"left Windows key", {}, SDL_SCANCODE_LGUI, press, {0xE0, 0x5B}},
    {"Menu key released", {}, SDL_SCANCODE_APPLICATION, release, {0xE0, 0xDD}},
    {"Caps Lock", {}, SDL_SCANCODE_CAPSLOCK, press, {0x3A}},
    {"F1", {}, SDL_SCANCODE_F1, press, {0x3B}},
    {"F10", {}, SDL_SCANCODE_F10, press, {0x44}},
    {"F11", {}, SDL_SCANCODE_F11, press, {0x57}},
    {"F12 released", {}, SDL_SCANCODE_F12, release, {0xD8}},
    {"Scroll Lock", {}, SDL_SCANCODE_SCROLLLOCK, press, {0x46}},
    {"Up pressed", {}, SDL_SCANCODE_UP, press, {0xE0, 0x48}},
    {"Up released", {}, SDL_SCANCODE_UP, release, {0xE0, 0xC8}},
    {"Up repeated", {}, SDL_SCANCODE_UP, repeat, {0xE0, 0x48}},
    {"Down pressed", {}, SDL_SCANCODE_DOWN, press, {0xE0, 0x50}},
    {"Left pressed", {}, SDL_SCANCODE_LEFT, press, {0xE0, 0x4B}},
    {"Right released", {}, SDL_SCANCODE_RIGHT, release, {0xE0, 0xCD}},
    {"Insert", {}, SDL_SCANCODE_INSERT, press, {0xE0, 0x52}},
    {"Delete pressed", {}, SDL_SCANCODE_DELETE, press, {0xE0, 0x53}},
    {"Delete released", {}, SDL_SCANCODE_DELETE, release, {0xE0, 0xD3}},
    {"Home", {}, SDL_SCANCODE_HOME, press, {0xE0, 0x47}},
    {"End", {}, SDL_SCANCODE_END, press, {0xE0, 0x4F}},
    {"Page Up", {}, SDL_SCANCODE_PAGEUP, press, {0xE0, 0x49}},
    {"Page Down", {}, SDL_SCANCODE_PAGEDOWN, press, {0xE0, 0x51}},
    {"Num Lock", {}, SDL_SCANCODE_NUMLOCKCLEAR, press, {0x45}},
    {"keypad 7", {}, SDL_SCANCODE_KP_7, press, {0x47}},
    {"keypad 8", {}, SDL_SCANCODE_KP_8, press, {0x48}},
    {"keypad 5", {}, SDL_SCANCODE_KP_5, press, {0x4C}},
    {"keypad 0", {}, SDL_SCANCODE_KP_0, press, {0x52}},
    {"keypad point released", {}, SDL_SCANCODE_KP_PERIOD, release, {0xD3}},
    {"keypad minus", {}, SDL_SCANCODE_KP_MINUS, press, {0x4A}},
    {"keypad plus", {}, SDL_SCANCODE_KP_PLUS, press, {0x4E}},
    {"keypad star", {}, SDL_SCANCODE_KP_MULTIPLY, press, {0x37}},
    {"keypad slash", {}, SDL_SCANCODE_KP_DIVIDE, press, {0xE0, 0x35}},
    {"keypad Enter pressed", {}, SDL_SCANCODE_KP_ENTER, press, {0xE0, 0x1C}},
    {"keypad Enter released", {}, SDL_SCANCODE_KP_ENTER, release, {0xE0, 0x9C}},
    {"Pause pressed", {}, SDL_SCANCODE_PAUSE, press, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
    {"Pause released", {}, SDL_SCANCODE_PAUSE, release, {}},
    {"Pause held", {}, SDL_SCANCODE_PAUSE, repeat, {}},
    {"Ctrl+Pause is Break", {SDL_SCANCODE_LCTRL}, SDL_SCANCODE_PAUSE, press, {0xE0, 0x46, 0xE0, 0xC6}},
    {"right Ctrl+Pause is Break", {SDL_SCANCODE_RCTRL}, SDL_SCANCODE_PAUSE, press, {0xE0, 0x46, 0xE0, 0xC6}},
    {"Print Screen pressed", {}, SDL_SCANCODE_PRINTSCREEN, press, {0xE0, 0x2A, 0xE0, 0x37}},
    {"Print Screen released", {}, SDL_SCANCODE_PRINTSCREEN, release, {0xE0, 0xB7, 0xE0, 0xAA}},
    {"Shift+Print Screen", {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_PRINTSCREEN, press, {0xE0, 0x37}},
    {"Ctrl+Print Screen released", {SDL_SCANCODE_RCTRL}, SDL_SCANCODE_PRINTSCREEN, release, {0xE0, 0xB7}},
    {"Alt+Print Screen is SysRq", {SDL_SCANCODE_LALT}, SDL_SCANCODE_PRINTSCREEN, press, {0x54}},
    {"Alt+Print Screen released", {SDL_SCANCODE_RALT}, SDL_SCANCODE_PRINTSCREEN, release, {0xD4}},
    {"volume up", {}, SDL_SCANCODE_VOLUMEUP, press, {0xE0, 0x30}},
    {"unknown key", {}, SDL_SCANCODE_UNKNOWN, press, {}},
    {"key no PC has", {}, SDL_SCANCODE_KP_HEXADECIMAL, press, {}},
    {"key no PC has, released", {}, SDL_SCANCODE_KP_HEXADECIMAL, release, {}},
};

class KeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, SendsTheSet1Bytes)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(encode_after(c.held, c.key, c.action), c.expected) << c.name;
}

// googletest accepts only letters, digits and underscores in a test name and wants each name once.
// Other characters become underscores, and the row's index keeps rows apart whose names would then
// be equal: "A pressed" in row 0 gives A_pressed_0.
std::string case_name(const testing::TestParamInfo<KeyCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        const char c = *p;
        // The whole || chain is the condition of the ?:, and += appends the character chosen.
        name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    }
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, testing::ValuesIn(key_cases), case_name);

// Once Shift or Alt is let go, Print Screen is back to its lone form.
TEST(Set1Encoder, FollowsModifiersThroughTheirRelease)
{
    // One encoder serves the whole test, unlike encode_after, since the state left by each call is
    // what is tested.
    Set1Encoder encoder;
    encoder.encode(usage(SDL_SCANCODE_LALT), KeyAction::press);
    EXPECT_EQ(to_vector(encoder.encode(usage(SDL_SCANCODE_PRINTSCREEN), KeyAction::press)), Bytes({0x54}));
    // Alt is still down here, so Print Screen goes up before its modifier does, as on a keyboard.
    encoder.encode(usage(SDL_SCANCODE_PRINTSCREEN), KeyAction::release);
    encoder.encode(usage(SDL_SCANCODE_LALT), KeyAction::release);
    EXPECT_EQ(to_vector(encoder.encode(usage(SDL_SCANCODE_PRINTSCREEN), KeyAction::press)),
              Bytes({0xE0, 0x2A, 0xE0, 0x37}));

    // Both Ctrl keys held, one let go: Ctrl is still held.
    encoder.encode(usage(SDL_SCANCODE_LCTRL), KeyAction::press);
    // The two Ctrl keys have to be tracked apart: a single flag, cleared when the left one goes
    // up, would make the next Pause send its six-byte form instead of Break.
    encoder.encode(usage(SDL_SCANCODE_RCTRL), KeyAction::press);
    encoder.encode(usage(SDL_SCANCODE_LCTRL), KeyAction::release);
    EXPECT_EQ(to_vector(encoder.encode(usage(SDL_SCANCODE_PAUSE), KeyAction::press)), Bytes({0xE0, 0x46, 0xE0, 0xC6}));
    encoder.encode(usage(SDL_SCANCODE_RCTRL), KeyAction::release);
    EXPECT_EQ(to_vector(encoder.encode(usage(SDL_SCANCODE_PAUSE), KeyAction::press)),
              Bytes({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
}

// Every key with a code of its own: a make code below 80h, never a prefix
// byte; its break is the make with bit 7 set, behind the same prefix; and no
// two keys share a code, but for the few that are one key under two names.
TEST(Set1Encoder, EveryKeyHasAConsistentMakeAndBreak)
{
    // Maps the later scancode to the earlier one. The loop runs upwards, so the lower number has
    // already claimed the code when its alias comes; an entry the other way round would not match.
    const std::map<SDL_Scancode, SDL_Scancode> same_key = {
        {SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_BACKSLASH},
        {SDL_SCANCODE_AUDIOMUTE, SDL_SCANCODE_MUTE},
    };
    // The prefix is part of the key, as E0 48 and 48 are different keys.
    std::map<std::pair<bool, uint8_t>, SDL_Scancode> owners;
    int keys = 0;
    for (int value = 0; value < SDL_NUM_SCANCODES; ++value) {
        const auto scancode = static_cast<SDL_Scancode>(value);
        const KeyCode key = set1_code(usage(scancode));
        // A new encoder for each number, or a modifier pressed in one round could change the bytes
        // of a later one.
        Set1Encoder encoder;
        const Bytes make = to_vector(encoder.encode(usage(scancode), KeyAction::press));
        const Bytes held = to_vector(encoder.encode(usage(scancode), KeyAction::repeat));
        const Bytes released = to_vector(encoder.encode(usage(scancode), KeyAction::release));
        // Numbers without a single code have been through the encoder by now, but their bytes are
        // not compared. Pause and Print Screen have to end here too, because their longer
        // sequences would fail the checks below.
        if (key.code == 0) {
            continue;
        }
        ++keys;
        // Ends the test at once: with bit 7 already set, make and break would be the same byte and
        // the checks below would mean nothing. The limit also rules out E0 and E1.
        ASSERT_LT(key.code, 0x80) << value;
        const auto break_code = static_cast<uint8_t>(key.code | 0x80);
        const Bytes expected_make = key.extended ? Bytes{0xE0, key.code} : Bytes{key.code};
        const Bytes expected_break = key.extended ? Bytes{0xE0, break_code} : Bytes{break_code};
        EXPECT_EQ(make, expected_make) << value;
        EXPECT_EQ(held, expected_make) << value;
        EXPECT_EQ(released, expected_break) << value;

        // emplace leaves an existing entry alone, so owner is the first scancode that had this
        // code, even when the insertion fails.
        const auto [owner, inserted] = owners.emplace(std::make_pair(key.extended, key.code), scancode);
        if (!inserted) {
            // A shared code passes only for a listed pair: the non-US hash key may meet Backslash
            // as owner, but no other key.
            const auto alias = same_key.find(scancode);
            EXPECT_TRUE(alias != same_key.end() && alias->second == owner->second)
                << value << " shares its code with " << owner->second;
        }
    }
    // Without a lower bound an empty code table would skip every round and pass.
    EXPECT_GT(keys, 100);
}

// Letters, Ctrl+C, Ctrl+Alt+Del (both Delete keys), Ctrl+Break, Pause,
// Print Screen, SysRq, a grey arrow and keypad Enter, each pressed, held and
// released, as the encoder sends them.
Bytes typed_keys()
{
    // Shared by all the chords, so each has to release its modifiers before the next starts.
    Set1Encoder encoder;
    Bytes typed;
    // Types one chord. Modifiers go down in order, the key is pressed, repeated once and released,
    // then the modifiers go up in the same order. Ctrl+C gives 1D, 2E, 2E, AE, 9D.
    auto type = [&](std::initializer_list<SDL_Scancode> held, SDL_Scancode key) {
        auto add = [&](SDL_Scancode code, KeyAction action) {
            // Kept in a variable because both iterators must come from one result, and a second
            // encode call would be a second key event.
            const ScanBytes b = encoder.encode(usage(code), action);
            typed.insert(typed.end(), b.begin(), b.end());
        };
        for (SDL_Scancode modifier : held) {
            add(modifier, KeyAction::press);
        }
        for (KeyAction action : {KeyAction::press, KeyAction::repeat, KeyAction::release}) {
            add(key, action);
        }
        for (SDL_Scancode modifier : held) {
            add(modifier, KeyAction::release);
        }
    };
    type({}, SDL_SCANCODE_H);
    type({}, SDL_SCANCODE_I);
    type({SDL_SCANCODE_LCTRL}, SDL_SCANCODE_C);
    // This Delete is E0 53 and the keypad point in the next chord is plain 53; both have to count
    // as Ctrl+Alt+Del.
    type({SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT}, SDL_SCANCODE_DELETE);
    type({SDL_SCANCODE_RCTRL, SDL_SCANCODE_RALT}, SDL_SCANCODE_KP_PERIOD);
    type({SDL_SCANCODE_LCTRL}, SDL_SCANCODE_PAUSE);
    type({}, SDL_SCANCODE_PAUSE);
    type({}, SDL_SCANCODE_PRINTSCREEN);
    type({SDL_SCANCODE_LALT}, SDL_SCANCODE_PRINTSCREEN);
    type({}, SDL_SCANCODE_UP);
    type({}, SDL_SCANCODE_KP_ENTER);
    return typed;
}

// The browser names keys by KeyboardEvent.code; the names lead to the same
// keys, and so to the same bytes, as SDL's numbers.
struct CodeNameCase {
    const char* code_name;
    SDL_Scancode scancode;  // SDL_SCANCODE_UNKNOWN: no PC key
    // Bytes of a press on a new encoder, with no modifier held; empty for a name that leads to no
    // key.
    Bytes press;
    Bytes release;
};

// The last rows have to lead to no key and no bytes; "keya" among them shows that case matters in
// these names.
const CodeNameCase code_name_cases[] = {
    {"KeyA", SDL_SCANCODE_A, {0x1E}, {0x9E}},
    {"KeyZ", SDL_SCANCODE_Z, {0x2C}, {0xAC}},
    {"Digit0", SDL_SCANCODE_0, {0x0B}, {0x8B}},
    {"Escape", SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
    {"Enter", SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
    {"Backquote", SDL_SCANCODE_GRAVE, {0x29}, {0xA9}},
    {"Backslash", SDL_SCANCODE_BACKSLASH, {0x2B}, {0xAB}},
    {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH, {0x56}, {0xD6}},
    {"ShiftLeft", SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
    {"ControlRight", SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
    {"AltRight", SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
    {"MetaLeft", SDL_SCANCODE_LGUI, {0xE0, 0x5B}, {0xE0, 0xDB}},
    {"ContextMenu", SDL_SCANCODE_APPLICATION, {0xE0, 0x5D}, {0xE0, 0xDD}},
    {"F4", SDL_SCANCODE_F4, {0x3E}, {0xBE}},
    {"F12", SDL_SCANCODE_F12, {0x58}, {0xD8}},
    {"ArrowUp", SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
    {"Delete", SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
    {"AudioVolumeMute", SDL_SCANCODE_MUTE, {0xE0, 0x20}, {0xE0, 0xA0}},
    {"MediaTrackNext", SDL_SCANCODE_AUDIONEXT, {0xE0, 0x19}, {0xE0, 0x99}},
    {"Pause", SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
    {"PrintScreen", SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
    {"", SDL_SCANCODE_UNKNOWN, {}, {}},
    {"keya", SDL_SCANCODE_UNKNOWN, {}, {}},
    {"Fn", SDL_SCANCODE_UNKNOWN, {}, {}},
    {"Lang1", SDL_SCANCODE_UNKNOWN, {}, {}},
};

TEST(Set1Encoder, KeyboardEventCodesNameTheSameKeys)
{
    for (const CodeNameCase& c : code_name_cases) {
        const KeyUsage key = key_usage_for_code_name(c.code_name);
        // An unknown name has to give the same value as SDL_SCANCODE_UNKNOWN, not merely some key
        // that sends nothing.
        EXPECT_EQ(key, usage(c.scancode)) << c.code_name;
        Set1Encoder encoder;
        EXPECT_EQ(to_vector(encoder.encode(key, KeyAction::press)), c.press) << c.code_name;
        EXPECT_EQ(to_vector(encoder.encode(key, KeyAction::release)), c.release) << c.code_name;
    }
}

// Both runs get the same Esc at frame 100 and differ only in when the bytes arrive, so a different
// outcome comes from that moment.
HeadlessRecord run_with(uint64_t frame, const Bytes& bytes)
{
    RunScript script;
    // Well above the 2 and 164 frames expected, so that neither run should end by this limit.
    script.max_frames = 400;
    script.add_bytes_at(frame, bytes);
    script.add_esc_at(100);
    return run_fresh_program(script);
}

// Before the filter is installed the same bytes reach the BIOS: both
// Ctrl+Alt+Del presses register, each with its typematic repeat, keys are
// filed, and the first of them ends
// the run after two frames.
TEST(Set1Encoder, TypedKeysReachTheBiosBeforeTheFilter)
{
    const HeadlessRecord record = run_with(0, typed_keys());
    // The counts below describe a finished run, so the test stops here if the program did not end,
    // and shows why it halted.
    ASSERT_TRUE(record.report.terminated) << record.report.halt_reason;
    EXPECT_EQ(record.frames, 2u);
    // Two chords, each with one press and one repeat of its Delete key: 2 * 2 = 4.
    EXPECT_EQ(record.ctrl_alt_del_presses, 4u);
    EXPECT_GT(record.report.keys_left, 0u);
}

// With the filter installed nothing but Esc gets through: the keys leave the
// run going, and the Esc at frame 100 ends it after frame 164, exit code 0.
TEST(Set1Encoder, KeysOtherThanEscChangeNothingWhileTheFilterIsIn)
{
    // Frame 70 has to lie after the filter goes in and before the Esc at frame 100.
    const HeadlessRecord record = run_with(70, typed_keys());
    ASSERT_TRUE(record.report.terminated) << record.report.halt_reason;
    EXPECT_EQ(record.report.exit_code, 0);
    // The run goes on for 64 frames after the Esc: 100 + 64 = 164. A key that got through earlier
    // would change this number.
    EXPECT_EQ(record.frames, 164u);
    EXPECT_EQ(record.ctrl_alt_del_presses, 0u);
    EXPECT_EQ(record.report.keys_left, 0u);
}

}  // namespace
