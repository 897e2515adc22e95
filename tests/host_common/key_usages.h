// The keys the encoder's tests press, by USB HID keyboard usage (page 07h)
// and, for the media keys with no keyboard usage, the numbers from 100h on
// that the window's SDL gives them: the numbers a host passes as KeyUsage.
#pragma once

#include "hosts/common/scancode_set1.h"

#define TWIRL_TEST_KEYS(X) \
    X(UNKNOWN, 0x000) \
    X(A, 0x004) \
    X(C, 0x006) \
    X(H, 0x00B) \
    X(I, 0x00C) \
    X(M, 0x010) \
    X(Q, 0x014) \
    X(Z, 0x01D) \
    X(1, 0x01E) \
    X(0, 0x027) \
    X(RETURN, 0x028) \
    X(ESCAPE, 0x029) \
    X(BACKSPACE, 0x02A) \
    X(TAB, 0x02B) \
    X(SPACE, 0x02C) \
    X(BACKSLASH, 0x031) \
    X(NONUSHASH, 0x032) \
    X(GRAVE, 0x035) \
    X(CAPSLOCK, 0x039) \
    X(F1, 0x03A) \
    X(F4, 0x03D) \
    X(F10, 0x043) \
    X(F11, 0x044) \
    X(F12, 0x045) \
    X(PRINTSCREEN, 0x046) \
    X(SCROLLLOCK, 0x047) \
    X(PAUSE, 0x048) \
    X(INSERT, 0x049) \
    X(HOME, 0x04A) \
    X(PAGEUP, 0x04B) \
    X(DELETE, 0x04C) \
    X(END, 0x04D) \
    X(PAGEDOWN, 0x04E) \
    X(RIGHT, 0x04F) \
    X(LEFT, 0x050) \
    X(DOWN, 0x051) \
    X(UP, 0x052) \
    X(NUMLOCKCLEAR, 0x053) \
    X(KP_DIVIDE, 0x054) \
    X(KP_MULTIPLY, 0x055) \
    X(KP_MINUS, 0x056) \
    X(KP_PLUS, 0x057) \
    X(KP_ENTER, 0x058) \
    X(KP_5, 0x05D) \
    X(KP_7, 0x05F) \
    X(KP_8, 0x060) \
    X(KP_0, 0x062) \
    X(KP_PERIOD, 0x063) \
    X(NONUSBACKSLASH, 0x064) \
    X(APPLICATION, 0x065) \
    X(MUTE, 0x07F) \
    X(VOLUMEUP, 0x080) \
    X(KP_HEXADECIMAL, 0x0DD) \
    X(LCTRL, 0x0E0) \
    X(LSHIFT, 0x0E1) \
    X(LALT, 0x0E2) \
    X(LGUI, 0x0E3) \
    X(RCTRL, 0x0E4) \
    X(RSHIFT, 0x0E5) \
    X(RALT, 0x0E6) \
    X(AUDIONEXT, 0x102) \
    X(AUDIOMUTE, 0x106)

enum TestKey : KeyUsage {
#define TWIRL_TEST_KEY(name, number) key_##name = number,
    TWIRL_TEST_KEYS(TWIRL_TEST_KEY)
#undef TWIRL_TEST_KEY
};

// Every number a key may have: below 200h.
constexpr int key_count = 0x200;
