/*
 * These tests pin down the bytes Set1Encoder sends for key presses, repeats and releases. The
 * encoder remembers which modifiers are held, so the helpers start from a fresh one and feed it
 * the modifiers before the key under test. Tables give the expected bytes for single keys and for
 * browser key names, and a sweep over the usage numbers compares the encoder with set1_code. The
 * last two tests play one typed sequence into the whole program, once at frame 0 and once at frame
 * 70, and compare what got through.
 */
#include "hosts/common/scancode_set1.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "demo/frame_loop.h"
#include "fresh_program.h"
#include "key_usages.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes into a vector, so that results compare directly with the brace lists in the
// tables and are printed byte by byte on failure.
Bytes to_vector(const ScanBytes& bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

// A plain cast with no lookup: it is right only while the TestKey values are the same usage
// numbers that KeyUsage holds.
KeyUsage usage(TestKey scancode)
{
    return static_cast<KeyUsage>(scancode);
}

struct KeyCase {
    const char* name;
    std::vector<TestKey> held;  // pressed first, in this order
    TestKey key;
    KeyAction action;
    // The bytes of the final action alone, without those of the held keys. An empty list means the
    // encoder must send nothing.
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a parameter would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Presses the held keys on a new encoder, drops their bytes and returns those of the last action.
// With left Ctrl held and Pause pressed, the 1D of Ctrl is dropped and E0 46 E0 C6 comes back.
Bytes encode_after(const std::vector<TestKey>& held, TestKey key, KeyAction action)
{
    Set1Encoder encoder;
    for (TestKey modifier : held) {
        encoder.encode(usage(modifier), KeyAction::press);
    }
    return to_vector(encoder.encode(usage(key), action));
}

constexpr KeyAction press = KeyAction::press;
constexpr KeyAction repeat = KeyAction::repeat;
constexpr KeyAction release = KeyAction::release;

// A release is the press code with bit 7 set: A is 1E and then 9E. Keys with an E0 prefix keep it
// in both, so Up is E0 48 and then E0 C8. Pause sends its make and break together on the press,
// which leaves nothing for repeat or release. Print Screen alone wraps its code in a left Shift,
// 2A before the make and AA after the break; a held Shift or Ctrl drops that wrapping, and a held
// Alt changes the code to 54.
const KeyCase key_cases[] = {
    {"A pressed", {}, key_A, press, {0x1E}},
    {"A released", {}, key_A, release, {0x9E}},
    {"A repeated", {}, key_A, repeat, {0x1E}},
    {"Q pressed", {}, key_Q, press, {0x10}},
    {"Z released", {}, key_Z, release, {0xAC}},
    {"M pressed", {}, key_M, press, {0x32}},
    {"C with Ctrl held", {key_LCTRL}, key_C, press, {0x2E}},
    {"1 pressed", {}, key_1, press, {0x02}},
    {"0 pressed", {}, key_0, press, {0x0B}},
    {"Esc pressed", {}, key_ESCAPE, press, {0x01}},
    {"Esc repeated", {}, key_ESCAPE, repeat, {0x01}},
    {"Esc released", {}, key_ESCAPE, release, {0x81}},
    {"Enter", {}, key_RETURN, press, {0x1C}},
    {"Space", {}, key_SPACE, press, {0x39}},
    {"Backspace", {}, key_BACKSPACE, press, {0x0E}},
    {"Tab", {}, key_TAB, press, {0x0F}},
    {"grave", {}, key_GRAVE, press, {0x29}},
    {"ISO extra key", {}, key_NONUSBACKSLASH, press, {0x56}},
    {"left Shift pressed", {}, key_LSHIFT, press, {0x2A}},
    {"left Shift released", {}, key_LSHIFT, release, {0xAA}},
    {"right Shift pressed", {}, key_RSHIFT, press, {0x36}},
    {"right Shift released", {}, key_RSHIFT, release, {0xB6}},
    {"left Ctrl pressed", {}, key_LCTRL, press, {0x1D}},
    {"left Ctrl released", {}, key_LCTRL, release, {0x9D}},
    {"left Ctrl repeated", {}, key_LCTRL, repeat, {0x1D}},
    {"right Ctrl pressed", {}, key_RCTRL, press, {0xE0, 0x1D}},
    {"right Ctrl released", {}, key_RCTRL, release, {0xE0, 0x9D}},
    {"left Alt pressed", {}, key_LALT, press, {0x38}},
    {"left Alt released", {}, key_LALT, release, {0xB8}},
    {"right Alt pressed", {}, key_RALT, press, {0xE0, 0x38}},
    {"right Alt released", {}, key_RALT, release, {0xE0, 0xB8}},
    {"left Windows key", {}, key_LGUI, press, {0xE0, 0x5B}},
    {"Menu key released", {}, key_APPLICATION, release, {0xE0, 0xDD}},
    {"Caps Lock", {}, key_CAPSLOCK, press, {0x3A}},
    {"F1", {}, key_F1, press, {0x3B}},
    {"F10", {}, key_F10, press, {0x44}},
    {"F11", {}, key_F11, press, {0x57}},
    {"F12 released", {}, key_F12, release, {0xD8}},
    {"Scroll Lock", {}, key_SCROLLLOCK, press, {0x46}},
    {"Up pressed", {}, key_UP, press, {0xE0, 0x48}},
    {"Up released", {}, key_UP, release, {0xE0, 0xC8}},
    {"Up repeated", {}, key_UP, repeat, {0xE0, 0x48}},
    {"Down pressed", {}, key_DOWN, press, {0xE0, 0x50}},
    {"Left pressed", {}, key_LEFT, press, {0xE0, 0x4B}},
    {"Right released", {}, key_RIGHT, release, {0xE0, 0xCD}},
    {"Insert", {}, key_INSERT, press, {0xE0, 0x52}},
    {"Delete pressed", {}, key_DELETE, press, {0xE0, 0x53}},
    {"Delete released", {}, key_DELETE, release, {0xE0, 0xD3}},
    {"Home", {}, key_HOME, press, {0xE0, 0x47}},
    {"End", {}, key_END, press, {0xE0, 0x4F}},
    {"Page Up", {}, key_PAGEUP, press, {0xE0, 0x49}},
    {"Page Down", {}, key_PAGEDOWN, press, {0xE0, 0x51}},
    {"Num Lock", {}, key_NUMLOCKCLEAR, press, {0x45}},
    {"keypad 7", {}, key_KP_7, press, {0x47}},
    {"keypad 8", {}, key_KP_8, press, {0x48}},
    {"keypad 5", {}, key_KP_5, press, {0x4C}},
    {"keypad 0", {}, key_KP_0, press, {0x52}},
    {"keypad point released", {}, key_KP_PERIOD, release, {0xD3}},
    {"keypad minus", {}, key_KP_MINUS, press, {0x4A}},
    {"keypad plus", {}, key_KP_PLUS, press, {0x4E}},
    {"keypad star", {}, key_KP_MULTIPLY, press, {0x37}},
    {"keypad slash", {}, key_KP_DIVIDE, press, {0xE0, 0x35}},
    {"keypad Enter pressed", {}, key_KP_ENTER, press, {0xE0, 0x1C}},
    {"keypad Enter released", {}, key_KP_ENTER, release, {0xE0, 0x9C}},
    {"Pause pressed", {}, key_PAUSE, press, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
    {"Pause released", {}, key_PAUSE, release, {}},
    {"Pause held", {}, key_PAUSE, repeat, {}},
    {"Ctrl+Pause is Break", {key_LCTRL}, key_PAUSE, press, {0xE0, 0x46, 0xE0, 0xC6}},
    {"right Ctrl+Pause is Break", {key_RCTRL}, key_PAUSE, press, {0xE0, 0x46, 0xE0, 0xC6}},
    {"Print Screen pressed", {}, key_PRINTSCREEN, press, {0xE0, 0x2A, 0xE0, 0x37}},
    {"Print Screen released", {}, key_PRINTSCREEN, release, {0xE0, 0xB7, 0xE0, 0xAA}},
    {"Shift+Print Screen", {key_LSHIFT}, key_PRINTSCREEN, press, {0xE0, 0x37}},
    {"Ctrl+Print Screen released", {key_RCTRL}, key_PRINTSCREEN, release, {0xE0, 0xB7}},
    {"Alt+Print Screen is SysRq", {key_LALT}, key_PRINTSCREEN, press, {0x54}},
    {"Alt+Print Screen released", {key_RALT}, key_PRINTSCREEN, release, {0xD4}},
    {"volume up", {}, key_VOLUMEUP, press, {0xE0, 0x30}},
    {"unknown key", {}, key_UNKNOWN, press, {}},
    {"key no PC has", {}, key_KP_HEXADECIMAL, press, {}},
    {"key no PC has, released", {}, key_KP_HEXADECIMAL, release, {}},
};

class KeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, SendsTheSet1Bytes)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(encode_after(c.held, c.key, c.action), c.expected) << c.name;
}

// GoogleTest wants test names that are unique and made of letters, digits and underscores. Other
// characters become underscores and the index is added, so the first row, "A pressed", is named
// A_pressed_0.
std::string case_name(const testing::TestParamInfo<KeyCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        const char c = *p;
        name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    }
    // Two names that differ only in punctuation would come out the same without the index.
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, testing::ValuesIn(key_cases), case_name);

// Once Shift or Alt is let go, Print Screen is back to its lone form.
TEST(Set1Encoder, FollowsModifiersThroughTheirRelease)
{
    // One encoder serves the whole test, since the state it carries from call to call is what is
    // being checked. The order of the calls therefore matters.
    Set1Encoder encoder;
    encoder.encode(usage(key_LALT), KeyAction::press);
    EXPECT_EQ(to_vector(encoder.encode(usage(key_PRINTSCREEN), KeyAction::press)), Bytes({0x54}));
    // Print Screen goes up while Alt is still down, so the next press starts with neither key
    // held.
    encoder.encode(usage(key_PRINTSCREEN), KeyAction::release);
    encoder.encode(usage(key_LALT), KeyAction::release);
    EXPECT_EQ(to_vector(encoder.encode(usage(key_PRINTSCREEN), KeyAction::press)),
              Bytes({0xE0, 0x2A, 0xE0, 0x37}));

    // Both Ctrl keys held, one let go: Ctrl is still held.
    encoder.encode(usage(key_LCTRL), KeyAction::press);
    encoder.encode(usage(key_RCTRL), KeyAction::press);
    // An encoder with a single Ctrl flag would clear it here and send the lone Pause sequence
    // next. The two sides have to be tracked apart.
    encoder.encode(usage(key_LCTRL), KeyAction::release);
    EXPECT_EQ(to_vector(encoder.encode(usage(key_PAUSE), KeyAction::press)), Bytes({0xE0, 0x46, 0xE0, 0xC6}));
    encoder.encode(usage(key_RCTRL), KeyAction::release);
    EXPECT_EQ(to_vector(encoder.encode(usage(key_PAUSE), KeyAction::press)),
              Bytes({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
}

// Every key with a code of its own: a make code below 80h, never a prefix
// byte; its break is the make with bit 7 set, behind the same prefix; and no
// two keys share a code, but for the few that are one key under two names.
TEST(Set1Encoder, EveryKeyHasAConsistentMakeAndBreak)
{
    // The direction of each pair matters: the loop below climbs through the usage numbers, so the
    // left key is the one met later and the right key is the one that already owns the code.
    const std::map<TestKey, TestKey> same_key = {
        {key_NONUSHASH, key_BACKSLASH},
        {key_AUDIOMUTE, key_MUTE},
    };
    // The prefix is part of the key, because the same code with and without E0 means different
    // keys: 47 is keypad 7 and E0 47 is Home.
    std::map<std::pair<bool, uint8_t>, TestKey> owners;
    int keys = 0;
    for (int value = 0; value < key_count; ++value) {
        const auto scancode = static_cast<TestKey>(value);
        const KeyCode key = set1_code(usage(scancode));
        // A new encoder for each key, so that a modifier pressed in one round does not alter the
        // bytes of the next.
        Set1Encoder encoder;
        const Bytes make = to_vector(encoder.encode(usage(scancode), KeyAction::press));
        const Bytes held = to_vector(encoder.encode(usage(scancode), KeyAction::repeat));
        const Bytes released = to_vector(encoder.encode(usage(scancode), KeyAction::release));
        // Keys without a code are still run through all three actions before being skipped; their
        // bytes are not compared. Pause and Print Screen must be among them, as their longer
        // sequences in the table above could not match the one-code form expected below.
        if (key.code == 0) {
            continue;
        }
        ++keys;
        ASSERT_LT(key.code, 0x80) << value;
        // The make code is below 80h, so setting bit 7 loses nothing: 48 becomes C8.
        const auto break_code = static_cast<uint8_t>(key.code | 0x80);
        const Bytes expected_make = key.extended ? Bytes{0xE0, key.code} : Bytes{key.code};
        const Bytes expected_break = key.extended ? Bytes{0xE0, break_code} : Bytes{break_code};
        EXPECT_EQ(make, expected_make) << value;
        EXPECT_EQ(held, expected_make) << value;
        EXPECT_EQ(released, expected_break) << value;

        // On a duplicate, emplace leaves the first key in place and returns its entry, so owner
        // then names the earlier key with this code.
        const auto [owner, inserted] = owners.emplace(std::make_pair(key.extended, key.code), scancode);
        if (!inserted) {
            const auto alias = same_key.find(scancode);
            EXPECT_TRUE(alias != same_key.end() && alias->second == owner->second)
                << value << " shares its code with " << owner->second;
        }
    }
    // Guards against an empty pass: if set1_code gave 0 for nearly everything, the loop would skip
    // those keys without a failure.
    EXPECT_GT(keys, 100);
}

// Letters, Ctrl+C, Ctrl+Alt+Del (both Delete keys), Ctrl+Break, Pause,
// Print Screen, SysRq, a grey arrow and keypad Enter, each pressed, held and
// released, as the encoder sends them.
Bytes typed_keys()
{
    // Shared by all the strokes below, so each one has to release its modifiers or they would
    // change the bytes of the next.
    Set1Encoder encoder;
    Bytes typed;
    // Presses the modifiers, then presses, repeats and releases the key, and lets the modifiers go
    // in the order they were pressed. Ctrl+C comes out as 1D, 2E, 2E, AE, 9D.
    auto type = [&](std::initializer_list<TestKey> held, TestKey key) {
        auto add = [&](TestKey code, KeyAction action) {
            const ScanBytes b = encoder.encode(usage(code), action);
            typed.insert(typed.end(), b.begin(), b.end());
        };
        for (TestKey modifier : held) {
            add(modifier, KeyAction::press);
        }
        for (KeyAction action : {KeyAction::press, KeyAction::repeat, KeyAction::release}) {
            add(key, action);
        }
        for (TestKey modifier : held) {
            add(modifier, KeyAction::release);
        }
    };
    type({}, key_H);
    type({}, key_I);
    type({key_LCTRL}, key_C);
    type({key_LCTRL, key_LALT}, key_DELETE);
    // The keypad point sends a bare 53 where Delete sends E0 53, and the right-hand modifiers
    // carry a prefix too, so this chord differs from the one before in each of its keys.
    type({key_RCTRL, key_RALT}, key_KP_PERIOD);
    type({key_LCTRL}, key_PAUSE);
    // Ctrl is up again by now, so this is the E1 sequence and not Break.
    type({}, key_PAUSE);
    type({}, key_PRINTSCREEN);
    type({key_LALT}, key_PRINTSCREEN);
    type({}, key_UP);
    type({}, key_KP_ENTER);
    return typed;
}

// The browser names keys by KeyboardEvent.code; the names lead to the same
// keys, and so to the same bytes, as the usage numbers.
struct CodeNameCase {
    const char* code_name;
    TestKey scancode;  // key_UNKNOWN: no PC key
    Bytes press;
    // Empty for Pause, whose press already carries its break codes, and for names that lead to no
    // key.
    Bytes release;
};

// The lookup is case-sensitive: KeyA is a key and keya is not.
const CodeNameCase code_name_cases[] = {
    {"KeyA", key_A, {0x1E}, {0x9E}},
    {"KeyZ", key_Z, {0x2C}, {0xAC}},
    {"Digit0", key_0, {0x0B}, {0x8B}},
    {"Escape", key_ESCAPE, {0x01}, {0x81}},
    {"Enter", key_RETURN, {0x1C}, {0x9C}},
    {"Backquote", key_GRAVE, {0x29}, {0xA9}},
    {"Backslash", key_BACKSLASH, {0x2B}, {0xAB}},
    {"IntlBackslash", key_NONUSBACKSLASH, {0x56}, {0xD6}},
    {"ShiftLeft", key_LSHIFT, {0x2A}, {0xAA}},
    {"ControlRight", key_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
    {"AltRight", key_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
    {"MetaLeft", key_LGUI, {0xE0, 0x5B}, {0xE0, 0xDB}},
    {"ContextMenu", key_APPLICATION, {0xE0, 0x5D}, {0xE0, 0xDD}},
    {"F4", key_F4, {0x3E}, {0xBE}},
    {"F12", key_F12, {0x58}, {0xD8}},
    {"ArrowUp", key_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
    {"Delete", key_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
    {"NumpadDecimal", key_KP_PERIOD, {0x53}, {0xD3}},
    {"NumpadEnter", key_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
    {"NumpadDivide", key_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
    {"AudioVolumeMute", key_MUTE, {0xE0, 0x20}, {0xE0, 0xA0}},
    {"MediaTrackNext", key_AUDIONEXT, {0xE0, 0x19}, {0xE0, 0x99}},
    {"Pause", key_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
    {"PrintScreen", key_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
    {"", key_UNKNOWN, {}, {}},
    {"keya", key_UNKNOWN, {}, {}},
    {"Fn", key_UNKNOWN, {}, {}},
    {"Lang1", key_UNKNOWN, {}, {}},
};

TEST(Set1Encoder, KeyboardEventCodesNameTheSameKeys)
{
    for (const CodeNameCase& c : code_name_cases) {
        // The key found by name, not the one from the table, is encoded below, so the byte checks
        // cover the whole way from name to bytes.
        const KeyUsage key = key_usage_for_code_name(c.code_name);
        EXPECT_EQ(key, usage(c.scancode)) << c.code_name;
        // The same encoder takes the press and then the release, so a modifier row is released
        // from the held state.
        Set1Encoder encoder;
        EXPECT_EQ(to_vector(encoder.encode(key, KeyAction::press)), c.press) << c.code_name;
        EXPECT_EQ(to_vector(encoder.encode(key, KeyAction::release)), c.release) << c.code_name;
    }
}

// Plays the bytes at the given frame of a fresh program. The Esc at frame 100 is there to end a
// run that the bytes leave going, and max_frames bounds the script at 400.
HeadlessRecord run_with(uint64_t frame, const Bytes& bytes)
{
    RunScript script;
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
    ASSERT_TRUE(record.report.terminated) << record.report.halt_reason;
    // Measured from a key at frame 1, not from the Esc at frame 100: the typed keys ended the run.
    EXPECT_EQ(record.frames, last_frame_after_key(1));
    // Two chords, one with each Delete key, and each sends its make code twice, as press and as
    // repeat: 2 x 2 = 4.
    EXPECT_EQ(record.ctrl_alt_del_presses, 4u);
    EXPECT_GT(record.report.keys_left, 0u);
}

// With the filter installed nothing but Esc gets through: the keys leave the
// run going, and the Esc at frame 100 ends it with its fade-out, exit code 0.
TEST(Set1Encoder, KeysOtherThanEscChangeNothingWhileTheFilterIsIn)
{
    // Frame 70 has to lie after the filter goes in and before the Esc at frame 100, or the test
    // would not show what the filter holds back.
    const HeadlessRecord record = run_with(70, typed_keys());
    ASSERT_TRUE(record.report.terminated) << record.report.halt_reason;
    EXPECT_EQ(record.report.exit_code, 0);
    EXPECT_EQ(record.frames, last_frame_after_key(100));
    // The same bytes gave four presses in the test above, so a zero here is the work of the filter
    // and not of the input.
    EXPECT_EQ(record.ctrl_alt_del_presses, 0u);
    EXPECT_EQ(record.report.keys_left, 0u);
}

}  // namespace
