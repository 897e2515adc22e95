#include "hosts/common/text/printable.h"

#include <stdint.h>

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
size_t utf8_length(std::string_view text, uint32_t& code_point)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length;
    uint32_t low;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, low = 0x80, code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, low = 0x800, code_point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, low = 0x10000, code_point = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return 0;
        }
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    return code_point < low || code_point > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

std::string printable(std::string_view text, size_t shown)
{
    std::string out;
    size_t i = 0;
    for (size_t characters = 0; i < text.size() && characters < shown; ++characters) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 0x80) {
            out += byte < 0x20 || byte == 0x7F ? '?' : text[i];
            ++i;
            continue;
        }
        uint32_t code_point = 0;
        const size_t length = utf8_length(text.substr(i), code_point);
        if (length == 0 || code_point < 0xA0) {
            out += '?';
            i += length == 0 ? 1 : length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    if (i < text.size()) {
        out += "...";
    }
    return out;
}
