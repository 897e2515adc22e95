#include "hosts/common/scancode_set1.h"

#include <initializer_list>

namespace {

struct Entry {
    KeyUsage usage;
    const char* code_name;
    uint8_t code;
    bool extended;
};

constexpr uint8_t break_bit = 0x80;
constexpr uint8_t e0 = 0xE0;

constexpr KeyUsage usage_print_screen = 0x46;
constexpr KeyUsage usage_pause = 0x48;
constexpr KeyUsage usage_left_ctrl = 0xE0;
constexpr KeyUsage usage_left_shift = 0xE1;
constexpr KeyUsage usage_left_alt = 0xE2;
constexpr KeyUsage usage_right_ctrl = 0xE4;
constexpr KeyUsage usage_right_shift = 0xE5;
constexpr KeyUsage usage_right_alt = 0xE6;

// The keys by position, as an enhanced 101/102-key keyboard (and the
// Windows and multimedia keys of later ones) sends them: usage,
// KeyboardEvent.code (null where a key has another name or none), make code.
constexpr Entry entries[] = {
    // Keys whose bytes depend on the modifiers held: no code of their own.
    {usage_print_screen, "PrintScreen", 0x00, false},
    {usage_pause, "Pause", 0x00, false},

    {0x29, "Escape", 0x01, false},
    {0x1E, "Digit1", 0x02, false},
    {0x1F, "Digit2", 0x03, false},
    {0x20, "Digit3", 0x04, false},
    {0x21, "Digit4", 0x05, false},
    {0x22, "Digit5", 0x06, false},
    {0x23, "Digit6", 0x07, false},
    {0x24, "Digit7", 0x08, false},
    {0x25, "Digit8", 0x09, false},
    {0x26, "Digit9", 0x0A, false},
    {0x27, "Digit0", 0x0B, false},
    {0x2D, "Minus", 0x0C, false},
    {0x2E, "Equal", 0x0D, false},
    {0x2A, "Backspace", 0x0E, false},
    {0x2B, "Tab", 0x0F, false},
    {0x14, "KeyQ", 0x10, false},
    {0x1A, "KeyW", 0x11, false},
    {0x08, "KeyE", 0x12, false},
    {0x15, "KeyR", 0x13, false},
    {0x17, "KeyT", 0x14, false},
    {0x1C, "KeyY", 0x15, false},
    {0x18, "KeyU", 0x16, false},
    {0x0C, "KeyI", 0x17, false},
    {0x12, "KeyO", 0x18, false},
    {0x13, "KeyP", 0x19, false},
    {0x2F, "BracketLeft", 0x1A, false},
    {0x30, "BracketRight", 0x1B, false},
    {0x28, "Enter", 0x1C, false},
    {0xE0, "ControlLeft", 0x1D, false},
    {0x04, "KeyA", 0x1E, false},
    {0x16, "KeyS", 0x1F, false},
    {0x07, "KeyD", 0x20, false},
    {0x09, "KeyF", 0x21, false},
    {0x0A, "KeyG", 0x22, false},
    {0x0B, "KeyH", 0x23, false},
    {0x0D, "KeyJ", 0x24, false},
    {0x0E, "KeyK", 0x25, false},
    {0x0F, "KeyL", 0x26, false},
    {0x33, "Semicolon", 0x27, false},
    {0x34, "Quote", 0x28, false},
    {0x35, "Backquote", 0x29, false},
    {0xE1, "ShiftLeft", 0x2A, false},
    {0x31, "Backslash", 0x2B, false},
    {0x32, nullptr, 0x2B, false},  // the same key on ISO boards
    {0x1D, "KeyZ", 0x2C, false},
    {0x1B, "KeyX", 0x2D, false},
    {0x06, "KeyC", 0x2E, false},
    {0x19, "KeyV", 0x2F, false},
    {0x05, "KeyB", 0x30, false},
    {0x11, "KeyN", 0x31, false},
    {0x10, "KeyM", 0x32, false},
    {0x36, "Comma", 0x33, false},
    {0x37, "Period", 0x34, false},
    {0x38, "Slash", 0x35, false},
    {0xE5, "ShiftRight", 0x36, false},
    {0x55, "NumpadMultiply", 0x37, false},
    {0xE2, "AltLeft", 0x38, false},
    {0x2C, "Space", 0x39, false},
    {0x39, "CapsLock", 0x3A, false},
    {0x3A, "F1", 0x3B, false},
    {0x3B, "F2", 0x3C, false},
    {0x3C, "F3", 0x3D, false},
    {0x3D, "F4", 0x3E, false},
    {0x3E, "F5", 0x3F, false},
    {0x3F, "F6", 0x40, false},
    {0x40, "F7", 0x41, false},
    {0x41, "F8", 0x42, false},
    {0x42, "F9", 0x43, false},
    {0x43, "F10", 0x44, false},
    {0x53, "NumLock", 0x45, false},
    {0x47, "ScrollLock", 0x46, false},
    {0x5F, "Numpad7", 0x47, false},
    {0x60, "Numpad8", 0x48, false},
    {0x61, "Numpad9", 0x49, false},
    {0x56, "NumpadSubtract", 0x4A, false},
    {0x5C, "Numpad4", 0x4B, false},
    {0x5D, "Numpad5", 0x4C, false},
    {0x5E, "Numpad6", 0x4D, false},
    {0x57, "NumpadAdd", 0x4E, false},
    {0x59, "Numpad1", 0x4F, false},
    {0x5A, "Numpad2", 0x50, false},
    {0x5B, "Numpad3", 0x51, false},
    {0x62, "Numpad0", 0x52, false},
    {0x63, "NumpadDecimal", 0x53, false},
    {0x9A, nullptr, 0x54, false},  // what Alt+Print Screen sends
    {0x64, "IntlBackslash", 0x56, false},
    {0x44, "F11", 0x57, false},
    {0x45, "F12", 0x58, false},
    {0x67, "NumpadEqual", 0x59, false},
    {0x68, "F13", 0x64, false},
    {0x69, "F14", 0x65, false},
    {0x6A, "F15", 0x66, false},
    {0x6B, "F16", 0x67, false},
    {0x6C, "F17", 0x68, false},
    {0x6D, "F18", 0x69, false},
    {0x6E, "F19", 0x6A, false},
    {0x6F, "F20", 0x6B, false},
    {0x70, "F21", 0x6C, false},
    {0x71, "F22", 0x6D, false},
    {0x72, "F23", 0x6E, false},
    {0x88, "KanaMode", 0x70, false},  // katakana/hiragana
    {0x87, "IntlRo", 0x73, false},  // ro
    {0x73, "F24", 0x76, false},
    {0x8A, "Convert", 0x79, false},  // henkan
    {0x8B, "NonConvert", 0x7B, false},  // muhenkan
    {0x89, "IntlYen", 0x7D, false},  // yen
    {0x85, "NumpadComma", 0x7E, false},

    {0x103, "MediaTrackPrevious", 0x10, true},
    {0x102, "MediaTrackNext", 0x19, true},
    {0x58, "NumpadEnter", 0x1C, true},
    {0xE4, "ControlRight", 0x1D, true},
    {0x106, nullptr, 0x20, true},
    {0x7F, "AudioVolumeMute", 0x20, true},
    {0x10A, "LaunchApp2", 0x21, true},
    {0x105, "MediaPlayPause", 0x22, true},
    {0x104, "MediaStop", 0x24, true},
    {0x81, "AudioVolumeDown", 0x2E, true},
    {0x80, "AudioVolumeUp", 0x30, true},
    {0x10D, "BrowserHome", 0x32, true},
    {0x54, "NumpadDivide", 0x35, true},
    {0xE6, "AltRight", 0x38, true},
    {0x4A, "Home", 0x47, true},
    {0x52, "ArrowUp", 0x48, true},
    {0x4B, "PageUp", 0x49, true},
    {0x50, "ArrowLeft", 0x4B, true},
    {0x4F, "ArrowRight", 0x4D, true},
    {0x4D, "End", 0x4F, true},
    {0x51, "ArrowDown", 0x50, true},
    {0x4E, "PageDown", 0x51, true},
    {0x49, "Insert", 0x52, true},
    {0x4C, "Delete", 0x53, true},
    {0xE3, "MetaLeft", 0x5B, true},
    {0xE7, "MetaRight", 0x5C, true},
    {0x65, "ContextMenu", 0x5D, true},
    {0x66, "Power", 0x5E, true},
    {0x11A, "Sleep", 0x5F, true},
    {0x10C, "BrowserSearch", 0x65, true},
    {0x112, "BrowserFavorites", 0x66, true},
    {0x111, "BrowserRefresh", 0x67, true},
    {0x110, "BrowserStop", 0x68, true},
    {0x10F, "BrowserForward", 0x69, true},
    {0x10E, "BrowserBack", 0x6A, true},
    {0x10B, "LaunchApp1", 0x6B, true},
    {0x109, "LaunchMail", 0x6C, true},
    {0x107, "MediaSelect", 0x6D, true},
};

ScanBytes bytes_of(std::initializer_list<uint8_t> list)
{
    ScanBytes out;
    for (uint8_t byte : list) {
        out.bytes[out.count++] = byte;
    }
    return out;
}

}  // namespace

KeyCode set1_code(KeyUsage usage)
{
    for (const Entry& entry : entries) {
        if (entry.usage == usage) {
            return {entry.code, entry.extended};
        }
    }
    return {};
}

KeyUsage key_usage_for_code_name(std::string_view name)
{
    for (const Entry& entry : entries) {
        if (entry.code_name && name == entry.code_name) {
            return entry.usage;
        }
    }
    return 0;
}

void Set1Encoder::track_modifier(KeyUsage usage, bool down)
{
    switch (usage) {
    case usage_left_ctrl: left_ctrl_ = down; break;
    case usage_right_ctrl: right_ctrl_ = down; break;
    case usage_left_shift: left_shift_ = down; break;
    case usage_right_shift: right_shift_ = down; break;
    case usage_left_alt: left_alt_ = down; break;
    case usage_right_alt: right_alt_ = down; break;
    default: break;
    }
}

ScanBytes Set1Encoder::encode(KeyUsage usage, KeyAction action)
{
    const bool down = action != KeyAction::release;
    track_modifier(usage, down);

    if (usage == usage_pause) {
        // Pause sends its make and break at once on the press and nothing on
        // release, and does not repeat; with Ctrl it is Break.
        if (action != KeyAction::press) {
            return {};
        }
        if (ctrl_held()) {
            return bytes_of({e0, 0x46, e0, 0x46 | break_bit});
        }
        return bytes_of({0xE1, 0x1D, 0x45, 0xE1, 0x1D | break_bit, 0x45 | break_bit});
    }
    if (usage == usage_print_screen) {
        // With Alt it is SysRq; with Shift or Ctrl the bare grey key; alone
        // it comes wrapped in a fake Shift.
        if (alt_held()) {
            return bytes_of({down ? uint8_t{0x54} : uint8_t{0x54 | break_bit}});
        }
        if (ctrl_held() || shift_held()) {
            return down ? bytes_of({e0, 0x37}) : bytes_of({e0, 0x37 | break_bit});
        }
        return down ? bytes_of({e0, 0x2A, e0, 0x37}) : bytes_of({e0, 0x37 | break_bit, e0, 0x2A | break_bit});
    }

    const KeyCode key = set1_code(usage);
    if (key.code == 0) {
        return {};  // no such key on a PC keyboard
    }
    const uint8_t code = down ? key.code : static_cast<uint8_t>(key.code | break_bit);
    return key.extended ? bytes_of({e0, code}) : bytes_of({code});
}
