#include "hosts/terminal/keys/input_decoder.h"

namespace {

constexpr uint8_t esc = 0x1B;

// Modifier bits, as xterm numbers them in a parameter (value - 1).
constexpr unsigned shift = 1;
constexpr unsigned alt = 2;
constexpr unsigned ctrl = 4;
constexpr unsigned meta = 8;

constexpr uint8_t shift_make = 0x2A;
constexpr uint8_t ctrl_make = 0x1D;
constexpr uint8_t alt_make = 0x38;
constexpr uint8_t break_bit = 0x80;
constexpr uint8_t extended = 0xE0;

constexpr uint8_t esc_key = 0x01;
constexpr uint8_t backspace_key = 0x0E;
constexpr uint8_t tab_key = 0x0F;
constexpr uint8_t enter_key = 0x1C;
constexpr uint8_t space_key = 0x39;

// A key: its scan code and whether it carries the E0h prefix.
struct Key {
    uint8_t code = 0;
    bool extended = false;
};

constexpr Key up{0x48, true}, down{0x50, true}, right{0x4D, true}, left{0x4B, true};
constexpr Key home{0x47, true}, end{0x4F, true}, insert{0x52, true}, del{0x53, true};
constexpr Key page_up{0x49, true}, page_down{0x51, true};

Key function_key(int n)  // n = 1..12
{
    return {static_cast<uint8_t>(n <= 10 ? 0x3A + n : 0x57 + (n - 11)), false};
}

void press(Key key, unsigned modifiers, std::vector<uint8_t>& out)
{
    if (modifiers & ctrl) {
        out.push_back(ctrl_make);
    }
    if (modifiers & (alt | meta)) {
        out.push_back(alt_make);
    }
    if (modifiers & shift) {
        out.push_back(shift_make);
    }
    for (uint8_t half : {uint8_t{0}, break_bit}) {
        if (key.extended) {
            out.push_back(extended);
        }
        out.push_back(static_cast<uint8_t>(key.code | half));
    }
    if (modifiers & shift) {
        out.push_back(shift_make | break_bit);
    }
    if (modifiers & (alt | meta)) {
        out.push_back(alt_make | break_bit);
    }
    if (modifiers & ctrl) {
        out.push_back(ctrl_make | break_bit);
    }
}

// The US-layout key for each printable character, 20h..7Eh, and whether it
// is typed with Shift.
struct Printable {
    uint8_t code;
    bool shifted;
};

constexpr Printable printable[95] = {
    {0x39, 0}, {0x02, 1}, {0x28, 1}, {0x04, 1}, {0x05, 1}, {0x06, 1}, {0x08, 1}, {0x28, 0},  //  !"#$%&'
    {0x0A, 1}, {0x0B, 1}, {0x09, 1}, {0x0D, 1}, {0x33, 0}, {0x0C, 0}, {0x34, 0}, {0x35, 0},  // ()*+,-./
    {0x0B, 0}, {0x02, 0}, {0x03, 0}, {0x04, 0}, {0x05, 0}, {0x06, 0}, {0x07, 0}, {0x08, 0},  // 01234567
    {0x09, 0}, {0x0A, 0}, {0x27, 1}, {0x27, 0}, {0x33, 1}, {0x0D, 0}, {0x34, 1}, {0x35, 1},  // 89:;<=>?
    {0x03, 1}, {0x1E, 1}, {0x30, 1}, {0x2E, 1}, {0x20, 1}, {0x12, 1}, {0x21, 1}, {0x22, 1},  // @ABCDEFG
    {0x23, 1}, {0x17, 1}, {0x24, 1}, {0x25, 1}, {0x26, 1}, {0x32, 1}, {0x31, 1}, {0x18, 1},  // HIJKLMNO
    {0x19, 1}, {0x10, 1}, {0x13, 1}, {0x1F, 1}, {0x14, 1}, {0x16, 1}, {0x2F, 1}, {0x11, 1},  // PQRSTUVW
    {0x2D, 1}, {0x15, 1}, {0x2C, 1}, {0x1A, 0}, {0x2B, 0}, {0x1B, 0}, {0x07, 1}, {0x0C, 1},  // XYZ[\]^_
    {0x29, 0}, {0x1E, 0}, {0x30, 0}, {0x2E, 0}, {0x20, 0}, {0x12, 0}, {0x21, 0}, {0x22, 0},  // `abcdefg
    {0x23, 0}, {0x17, 0}, {0x24, 0}, {0x25, 0}, {0x26, 0}, {0x32, 0}, {0x31, 0}, {0x18, 0},  // hijklmno
    {0x19, 0}, {0x10, 0}, {0x13, 0}, {0x1F, 0}, {0x14, 0}, {0x16, 0}, {0x2F, 0}, {0x11, 0},  // pqrstuvw
    {0x2D, 0}, {0x15, 0}, {0x2C, 0}, {0x1A, 1}, {0x2B, 1}, {0x1B, 1}, {0x29, 1},             // xyz{|}~
};

// A parameter list "a;b;..." as numbers; false for private or malformed
// lists, which no key sends.
bool parse_parameters(const uint8_t* text, size_t count, int values[2], int& value_count)
{
    values[0] = values[1] = 0;
    value_count = 0;
    int current = 0;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = text[i];
        if (c >= '0' && c <= '9') {
            current = current * 10 + (c - '0');
            if (current > 9999) {
                return false;
            }
            any = true;
        } else if (c == ';') {
            if (value_count < 2) {
                values[value_count] = current;
            }
            ++value_count;
            current = 0;
            any = true;
        } else {
            return false;
        }
    }
    if (any) {
        if (value_count < 2) {
            values[value_count] = current;
        }
        ++value_count;
    }
    return value_count <= 2;
}

unsigned modifiers_from(int value)
{
    return value >= 2 ? static_cast<unsigned>(value - 1) & (shift | alt | ctrl | meta) : 0;
}

// The arrows, Home and End, which CSI and SS3 sequences name alike.
bool press_cursor_key(uint8_t final_byte, unsigned modifiers, std::vector<uint8_t>& out)
{
    switch (final_byte) {
    case 'A': press(up, modifiers, out); return true;
    case 'B': press(down, modifiers, out); return true;
    case 'C': press(right, modifiers, out); return true;
    case 'D': press(left, modifiers, out); return true;
    case 'H': press(home, modifiers, out); return true;
    case 'F': press(end, modifiers, out); return true;
    default: return false;
    }
}

}  // namespace

void InputDecoder::feed(const uint8_t* bytes, size_t count, std::vector<uint8_t>& scan_codes)
{
    for (size_t i = 0; i < count; ++i) {
        if (!step(bytes[i], scan_codes)) {
            state_ = State::ground;
            step(bytes[i], scan_codes);
        }
    }
}

void InputDecoder::timeout(std::vector<uint8_t>& scan_codes)
{
    switch (state_) {
    case State::escape: press({esc_key, false}, 0, scan_codes); break;
    case State::csi:
        if (parameter_count_ == 0) {
            ground('[', alt, scan_codes);
        }
        break;
    case State::ss3:
        if (parameter_count_ == 0) {
            ground('O', alt, scan_codes);
        }
        break;
    default: break;
    }
    if (state_ != State::utf8) {
        state_ = State::ground;
    }
}

bool InputDecoder::step(uint8_t byte, std::vector<uint8_t>& out)
{
    const bool control = byte < 0x20 || byte == 0x7F;
    switch (state_) {
    case State::ground:
        if (byte == esc) {
            state_ = State::escape;
        } else if (byte >= 0xC2 && byte <= 0xF4) {
            // A character outside ASCII has no key on the PC keyboard; its
            // bytes are consumed and give nothing.
            utf8_remaining_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
            state_ = State::utf8;
        } else if (byte < 0x80) {
            ground(byte, 0, out);
        }
        return true;
    case State::utf8:
        if ((byte & 0xC0) != 0x80) {
            return false;
        }
        if (--utf8_remaining_ == 0) {
            state_ = State::ground;
        }
        return true;
    case State::escape:
        parameter_count_ = 0;
        if (byte == '[') {
            state_ = State::csi;
        } else if (byte == 'O') {
            state_ = State::ss3;
        } else if (byte == esc) {
            // Esc typed twice, or held down: the first one is complete.
            press({esc_key, false}, 0, out);
        } else if (byte < 0x80) {
            state_ = State::ground;
            ground(byte, alt, out);
        } else {
            press({esc_key, false}, 0, out);
            return false;
        }
        return true;
    case State::csi:
        if (byte >= 0x20 && byte <= 0x3F) {
            if (parameter_count_ == max_parameter_bytes) {
                state_ = State::discard;
            } else {
                parameters_[parameter_count_++] = byte;
            }
            return true;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            if (byte == '[' && parameter_count_ == 0) {
                state_ = State::csi_bracket;  // the Linux console's F1-F5
                return true;
            }
            state_ = State::ground;
            finish_csi(byte, out);
            return true;
        }
        return false;
    case State::csi_bracket:
        if (byte >= 'A' && byte <= 'E') {
            state_ = State::ground;
            press(function_key(byte - 'A' + 1), 0, out);
            return true;
        }
        if (byte >= 0x20 && !control && byte < 0x80) {
            state_ = State::ground;
            return true;
        }
        return false;
    case State::ss3:
        if (byte >= '0' && byte <= '9' && parameter_count_ < 2) {
            parameters_[parameter_count_++] = byte;
            return true;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::ground;
            finish_ss3(byte, out);
            return true;
        }
        return false;
    case State::discard:
        if (byte >= 0x20 && byte <= 0x3F) {
            return true;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::ground;
            return true;
        }
        return false;
    }
    return true;
}

void InputDecoder::ground(uint8_t byte, unsigned modifiers, std::vector<uint8_t>& out)
{
    if (byte >= 0x20 && byte < 0x7F) {
        const Printable key = printable[byte - 0x20];
        press({key.code, false}, modifiers | (key.shifted ? shift : 0), out);
        return;
    }
    switch (byte) {
    case '\r':
    case '\n': press({enter_key, false}, modifiers, out); return;
    case '\t': press({tab_key, false}, modifiers, out); return;
    case 0x7F:
    case 0x08: press({backspace_key, false}, modifiers, out); return;
    case 0x00: press({space_key, false}, modifiers | ctrl, out); return;
    case esc: press({esc_key, false}, modifiers, out); return;
    case 0x1C: press({0x2B, false}, modifiers | ctrl, out); return;  // Ctrl+backslash
    case 0x1D: press({0x1B, false}, modifiers | ctrl, out); return;  // Ctrl+]
    case 0x1E: press({0x07, false}, modifiers | ctrl, out); return;  // Ctrl+^ (6)
    case 0x1F: press({0x0C, false}, modifiers | ctrl, out); return;  // Ctrl+_ (-)
    default: break;
    }
    if (byte >= 0x01 && byte <= 0x1A) {
        // Ctrl+A..Ctrl+Z, Ctrl+C among them: a key like any other.
        press({printable['a' + byte - 1 - 0x20].code, false}, modifiers | ctrl, out);
    }
}

void InputDecoder::finish_csi(uint8_t final_byte, std::vector<uint8_t>& out)
{
    int values[2];
    int value_count = 0;
    if (!parse_parameters(parameters_, parameter_count_, values, value_count)) {
        return;
    }
    const unsigned modifiers = value_count == 2 ? modifiers_from(values[1]) : 0;
    if (press_cursor_key(final_byte, modifiers, out)) {
        return;
    }
    switch (final_byte) {
    case 'E': press({0x4C, false}, modifiers, out); return;  // keypad 5
    case 'Z': press({tab_key, false}, modifiers | shift, out); return;
    case 'P':
    case 'Q':
    case 'S':
        // Modified F1, F2, F4; a plain CSI R is a cursor report, not F3.
        press(function_key(final_byte - 'P' + 1), modifiers, out);
        return;
    case 'R':
        if (value_count == 2 && values[0] == 1) {
            press(function_key(3), modifiers, out);
        }
        return;
    case '~': break;
    default: return;
    }
    switch (values[0]) {
    case 1:
    case 7: press(home, modifiers, out); return;
    case 2: press(insert, modifiers, out); return;
    case 3: press(del, modifiers, out); return;
    case 4:
    case 8: press(end, modifiers, out); return;
    case 5: press(page_up, modifiers, out); return;
    case 6: press(page_down, modifiers, out); return;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: press(function_key(values[0] - 10), modifiers, out); return;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: press(function_key(values[0] - 11), modifiers, out); return;
    case 23:
    case 24: press(function_key(values[0] - 12), modifiers, out); return;
    default: return;
    }
}

void InputDecoder::finish_ss3(uint8_t final_byte, std::vector<uint8_t>& out)
{
    unsigned modifiers = 0;
    if (parameter_count_ > 0) {
        int value = 0;
        for (size_t i = 0; i < parameter_count_; ++i) {
            value = value * 10 + (parameters_[i] - '0');
        }
        modifiers = modifiers_from(value);
    }
    if (press_cursor_key(final_byte, modifiers, out)) {
        return;
    }
    switch (final_byte) {
    case 'M': press({enter_key, true}, modifiers, out); return;  // keypad Enter
    case 'P':
    case 'Q':
    case 'R':
    case 'S': press(function_key(final_byte - 'P' + 1), modifiers, out); return;
    default: return;
    }
}
