// What a PC/AT keyboard sends, in scan code set 1, for the keys that a host
// reports by their physical position: the window host by USB usage (as SDL
// numbers its scancodes), the browser host by KeyboardEvent.code.
#pragma once

#include <stdint.h>

#include <array>
#include <cstddef>
#include <string_view>

// A key by position: its USB HID keyboard usage (page 07h), numbered as
// SDL_Scancode numbers it, which for the media and application keys that
// have no keyboard usage goes on with SDL's own numbers from 100h.
using KeyUsage = uint16_t;

// Up to six bytes: the longest sequence is Pause, E1 1D 45 E1 9D C5.
struct ScanBytes {
    std::array<uint8_t, 6> bytes{};
    size_t count = 0;

    const uint8_t* begin() const { return bytes.data(); }
    const uint8_t* end() const { return bytes.data() + count; }
    friend bool operator==(const ScanBytes&, const ScanBytes&) = default;
};

enum class KeyAction { press, repeat, release };

// The set 1 make code of a key, with its E0 prefix if it has one; for keys
// with no code of their own (Print Screen, Pause, unknown keys) 0.
struct KeyCode {
    uint8_t code = 0;
    bool extended = false;
};
KeyCode set1_code(KeyUsage usage);

// The key a KeyboardEvent.code value names ("KeyA", "ArrowUp"); 0 for a
// name that no PC key has.
KeyUsage key_usage_for_code_name(std::string_view name);

// Turns the host's key events into the bytes a keyboard sends. Print Screen
// and Pause send different sequences while Shift, Ctrl or Alt is held, so
// the encoder follows the modifiers through the events it is given.
class Set1Encoder {
public:
    ScanBytes encode(KeyUsage usage, KeyAction action);

private:
    bool ctrl_held() const { return left_ctrl_ || right_ctrl_; }
    bool shift_held() const { return left_shift_ || right_shift_; }
    bool alt_held() const { return left_alt_ || right_alt_; }
    void track_modifier(KeyUsage usage, bool down);

    bool left_ctrl_ = false;
    bool right_ctrl_ = false;
    bool left_shift_ = false;
    bool right_shift_ = false;
    bool left_alt_ = false;
    bool right_alt_ = false;
};
