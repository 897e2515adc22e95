#include "hosts/lab/run_script.h"

#include <cctype>

#include "hosts/common/text/printable.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

// 'a' pressed and released: a key typed before the program started.
constexpr uint8_t typed_ahead_bytes[] = {0x1E, 0x9E};

bool room_for(const RunScript& script, size_t bytes, const std::string& name, std::string& error)
{
    if (bytes > max_script_bytes - script.byte_count()) {
        error = name + ": a run script holds at most " + std::to_string(max_script_bytes) + " keyboard bytes";
        return false;
    }
    return true;
}

}  // namespace

void RunScript::add_esc_at(uint64_t frame)
{
    add_bytes_at(frame, {0x01, 0x81});
}

void RunScript::add_bytes_at(uint64_t frame, const std::vector<uint8_t>& bytes)
{
    auto& queued = keyboard_bytes[frame];
    queued.insert(queued.end(), bytes.begin(), bytes.end());
    byte_count_ += bytes.size();
}

std::optional<int64_t> parse_number(const std::string& text, int64_t low, int64_t high)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) {
        return std::nullopt;
    }
    // Past this every value is out of the ranges the options take; the value
    // stays there while the rest of the digits are checked.
    constexpr int64_t saturated = (INT64_MAX - 15) / 16;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(c)) {
            digit = std::tolower(c) - 'a' + 10;
        } else {
            return std::nullopt;
        }
        if (value <= saturated) {
            value = value * base + digit;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::string number_error(const std::string& name, int64_t low, int64_t high, const std::string& text)
{
    return name + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
           printable(text) + "'";
}

bool read_esc_at(const std::string& name, const std::string& text, RunScript& script, std::string& error)
{
    const auto frame = parse_number(text, 0, max_script_frame);
    if (!frame) {
        error = number_error(name, 0, max_script_frame, text);
        return false;
    }
    if (!room_for(script, 2, name, error)) {
        return false;
    }
    script.add_esc_at(static_cast<uint64_t>(*frame));
    return true;
}

bool read_scancodes(const std::string& name, const std::string& text, RunScript& script, std::string& error)
{
    const auto fail = [&] {
        error = name + " takes N:HH[,HH...] (frame number, hex bytes), not '" + printable(text) + "'";
        return false;
    };
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return fail();
    }
    const auto frame = parse_number(text.substr(0, colon), 0, max_script_frame);
    if (!frame) {
        return fail();
    }
    std::vector<uint8_t> bytes;
    size_t start = colon + 1;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string hex = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (hex.empty() || hex.size() > 2) {
            return fail();
        }
        const auto byte = parse_number("0x" + hex, 0, 255);
        if (!byte) {
            return fail();
        }
        if (bytes.size() == max_script_bytes) {
            return room_for(script, bytes.size() + 1, name, error);
        }
        bytes.push_back(static_cast<uint8_t>(*byte));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (!room_for(script, bytes.size(), name, error)) {
        return false;
    }
    script.add_bytes_at(static_cast<uint64_t>(*frame), bytes);
    return true;
}

bool read_max_frames(const std::string& name, const std::string& text, RunScript& script, std::string& error)
{
    const auto frames = parse_number(text, 1, max_script_frame);
    if (!frames) {
        error = number_error(name, 1, max_script_frame, text);
        return false;
    }
    script.max_frames = static_cast<uint64_t>(*frames);
    return true;
}

void ScriptPlayer::powered_on(VirtualPc& pc) const
{
    if (script_.typed_ahead) {
        for (uint8_t byte : typed_ahead_bytes) {
            pc.keyboard_send(byte);
        }
    }
}

void ScriptPlayer::frame_uploaded(VirtualPc& pc, uint64_t frame) const
{
    const auto found = script_.keyboard_bytes.find(frame);
    if (found == script_.keyboard_bytes.end()) {
        return;
    }
    for (uint8_t byte : found->second) {
        pc.keyboard_send(byte);
    }
}
