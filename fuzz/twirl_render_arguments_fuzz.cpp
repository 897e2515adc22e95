// twirl-render's argument parser on any command line (the input's bytes,
// split at NUL into arguments). It never crashes; every refusal is one
// short printable line; what it accepts holds the values the arguments gave,
// read again here with strtoll.
#include <stddef.h>
#include <stdint.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "watched_run.h"

namespace {

// Traps on a false condition, in release builds too, so the fuzzer sees a broken rule as a crash
// and keeps the input.
void require(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// The size test comes first: for a text shorter than the suffix, the unsigned subtraction would
// wrap and compare would throw.
bool ends_with(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Well-formed UTF-8 without C0, DEL or C1 controls: nothing that can end a
// line or start a terminal escape.
bool is_printable_line(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) {
                return false;
            }
            ++i;
            continue;
        }
        // A continuation byte (80h to BFh) or F8h and up cannot lead a character; both get length
        // 0 and are refused.
        const size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        // The shift leaves the lead's payload bits: 1Fh for two bytes, 0Fh for three, 07h for
        // four. C3h A9h gives 3, then 3 << 6 | 29h = E9h.
        uint32_t code_point = lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            code_point = (code_point << 6) | (next & 0x3Fu);
        }
        // The smallest code point that needs each length, indexed by length; anything lower is an
        // overlong form, as C0h 80h would be for NUL. The last test below, under A0h, refuses the
        // C1 controls, which are well-formed two-byte characters.
        const uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code_point < lowest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF) ||
            code_point < 0xA0) {
            return false;
        }
        i += length;
    }
    return true;
}

// The usage's rule for numbers: decimal or 0x-hex, an optional sign.
std::optional<int64_t> reference_number(const std::string& text, int64_t low, int64_t high)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        ++i;
    }
    int base = 10;
    // At least one character must follow the x. A bare "0x" stays decimal and fails on its x in
    // the digit loop.
    if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Checked by hand because strtoll would skip leading spaces, take a second sign and stop
    // quietly at trailing text. "--5" and "5 " are refused here.
    for (size_t k = i; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (base == 16 ? !std::isxdigit(c) : !std::isdigit(c)) {
            return std::nullopt;
        }
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    long long value = std::strtoll(text.c_str() + i, nullptr, base);
    if (errno == ERANGE) {
        return std::nullopt;
    }
    // Only the digits were converted, so the value is not negative yet and negating it cannot
    // overflow. "-0x8000" gives -32768.
    value = negative ? -value : value;
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// The last value given for each option, and how often each was given.
struct Given {
    std::map<std::string, std::string> last;
    std::map<std::string, size_t> count;
    // Every value is kept for these two, because repeating them adds keys, while a repeat of
    // another option replaces its earlier value.
    std::vector<std::string> esc_at;
    std::vector<std::string> scancodes;
};

// Reads the options of a command line the parser has accepted. Index 0 is the command word, so the
// options start at 1.
Given options_given(const std::vector<std::string>& args)
{
    Given given;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        ++given.count[option];
        if (option == "--typed-ahead" || option == "--square-pixels" || option == "--lossless") {
            continue;
        }
        // An option that takes a value cannot be last on an accepted command line.
        require(i + 1 < args.size());
        const std::string& value = args[++i];
        given.last[option] = value;
        if (option == "--esc-at") {
            given.esc_at.push_back(value);
        } else if (option == "--scancodes") {
            given.scancodes.push_back(value);
        }
    }
    return given;
}

// --scale and --square-pixels, which frame and record take alike.
void check_picture(Given& given, uint32_t scale, bool square_pixels)
{
    require(square_pixels == (given.count["--square-pixels"] > 0));
    if (given.count["--scale"] > 0) {
        // The upper limit depends on the other option: a scale of 5 is accepted only together with
        // --square-pixels.
        require(reference_number(given.last["--scale"], 1, square_pixels ? 20 : 4) == static_cast<int64_t>(scale));
    } else {
        require(scale == 0);
    }
}

// An option that was not given reads as an empty string from the map, which reference_number turns
// into no value. No value equals no number, so the comparisons also prove that zoom, angle, u and
// v were all given.
void check_frame(const std::vector<std::string>& args, const FrameCommand& frame)
{
    Given given = options_given(args);
    for (const auto& [option, count] : given.count) {
        require(option == "--zoom" || option == "--angle" || option == "--u" || option == "--v" || option == "-o" ||
                option == "--scale" || option == "--square-pixels");
    }
    require(reference_number(given.last["--zoom"], -32768, 32767) == frame.zoom);
    require(reference_number(given.last["--angle"], 0, 255) == frame.angle);
    require(reference_number(given.last["--u"], 0, 65535) == frame.u);
    require(reference_number(given.last["--v"], 0, 65535) == frame.v);
    require(given.last["-o"] == frame.output);
    require(ends_with(frame.output, ".raw") || ends_with(frame.output, ".png"));
    check_picture(given, frame.scale, frame.square_pixels);
    // A .raw is the palette indices, at no scale.
    require(ends_with(frame.output, ".png") || (given.count["--scale"] == 0 && !frame.square_pixels));
}

constexpr int64_t max_frame = 100000000;

// The keys and the frame limit, which run and record take alike; record
// adds bytes of its own when no stop is given.
void check_script(Given& given, const RunScript& script, size_t bytes_added = 0)
{
    size_t bytes_given = 0;
    for (const std::string& frame : given.esc_at) {
        require(reference_number(frame, 0, max_frame).has_value());
        bytes_given += 2;  // the Esc make and break
    }
    for (const std::string& value : given.scancodes) {
        const size_t colon = value.find(':');
        require(colon != std::string::npos && reference_number(value.substr(0, colon), 0, max_frame).has_value());
        // One byte more than there are commas: "5:01,81" counts two.
        bytes_given += 1;
        for (size_t i = colon + 1; i < value.size(); ++i) {
            bytes_given += value[i] == ',' ? 1 : 0;
        }
    }
    // Frames are the keys, so bytes given for the same frame share an entry; the totals are
    // compared, not the entries.
    size_t bytes_scripted = 0;
    for (const auto& [frame, bytes] : script.keyboard_bytes) {
        require(frame <= static_cast<uint64_t>(max_frame));
        bytes_scripted += bytes.size();
    }
    require(bytes_scripted == bytes_given + bytes_added);
    require(script.typed_ahead == (given.count["--typed-ahead"] > 0));
    if (given.count["--max-frames"] > 0) {
        require(reference_number(given.last["--max-frames"], 1, max_frame) == static_cast<int64_t>(script.max_frames));
    }
}

void check_run(const std::vector<std::string>& args, const RunCommand& run)
{
    Given given = options_given(args);
    check_script(given, run.script);
    // When the option is absent, operator[] gives an empty string, so the field must be empty too.
    require(run.trace == given.last["--trace"]);
    require(run.frames_dir == given.last["--frames-dir"]);
}

// Whether a --scancodes value sends the Esc make code.
bool presses_esc(const std::string& value)
{
    size_t start = value.find(':') + 1;
    while (true) {
        const size_t comma = value.find(',', start);
        const std::string hex = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The bytes are written as bare hex, so the prefix is added here. In "10:1e,01" the first
        // is 30 and the second 1, a match; the break code 81 is 129 and does not count.
        if (reference_number("0x" + hex, 0, 255) == 1) {
            return true;
        }
        if (comma == std::string::npos) {
            return false;
        }
        start = comma + 1;
    }
}

// Works out first whether the arguments themselves stop the run, since that decides whether the
// parser had to add an Esc of its own, and so how many bytes check_script must expect.
void check_record(const std::vector<std::string>& args, const RecordCommand& record)
{
    Given given = options_given(args);
    const bool png = ends_with(given.last["-o"], ".png");
    bool stop_given = png || given.count["--esc-at"] > 0 || given.count["--max-frames"] > 0 ||
                      given.count["--typed-ahead"] > 0;
    for (const std::string& value : given.scancodes) {
        stop_given = stop_given || presses_esc(value);
    }
    // With nothing that stops the run, record records the run a person
    // watches, which an Esc ends.
    if (!stop_given) {
        // The added make and break must be the last two bytes at that frame, after any --scancodes
        // bytes given for it. A missing entry makes at() throw, which also ends the run.
        const std::vector<uint8_t>& at = record.script.keyboard_bytes.at(watched_esc_frame);
        require(at.size() >= 2 && at[at.size() - 2] == 0x01 && at.back() == 0x81);
        require(record.from <= watched_frames);
    }
    check_script(given, record.script, stop_given ? 0 : 2);
    require(record.output == given.last["-o"]);
    require(png || ends_with(record.output, ".gif") || ends_with(record.output, ".mp4") ||
            ends_with(record.output, ".webm"));
    // A .png is one frame, which must be named and within the run.
    require(png == (record.frame != 0));
    if (png) {
        require(reference_number(given.last["--frame"], 1, max_frame) == static_cast<int64_t>(record.frame));
        require(record.frame <= record.script.max_frames);
    }
    check_picture(given, record.scale, record.square_pixels);
    require(record.lossless == (given.count["--lossless"] > 0));
    if (given.count["--stall-seconds"] > 0) {
        // With the list of endings above, this leaves .mp4 and .webm as the outputs that take the
        // option.
        require(!png && !ends_with(record.output, ".gif"));
        require(reference_number(given.last["--stall-seconds"], 1, 86400) ==
                static_cast<int64_t>(record.stall_seconds));
    } else {
        require(record.stall_seconds == 30);
    }
    if (given.count["--from"] > 0) {
        require(!png);
        require(reference_number(given.last["--from"], 1, max_frame) == static_cast<int64_t>(record.from));
    } else {
        require(record.from == 1);
    }
    // Holds for the default of 1 as well, so the limit is never 0.
    require(record.from <= record.script.max_frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args;
    if (size > 0) {
        // Each NUL starts a new argument, so n of them give n + 1, some perhaps empty; an empty
        // input gives no arguments at all.
        args.emplace_back();
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == 0) {
                args.emplace_back();
            } else {
                args.back() += static_cast<char>(data[i]);
            }
        }
    }
    std::string error;
    const std::optional<Command> command = parse_arguments(args, error);
    if (!command) {
        // Arguments are shown cut short, so the line stays short too.
        require(!error.empty() && error.size() <= 400);
        require(is_printable_line(error));
        return 0;
    }
    // The error text is filled exactly when no command is returned.
    require(error.empty());
    switch (command->kind) {
    case Command::Kind::help: require(args[0] == "--help" || args[0] == "-h" || args[0] == "help"); break;
    case Command::Kind::version: require(args[0] == "--version"); break;
    case Command::Kind::frame: require(args[0] == "frame"); check_frame(args, command->frame); break;
    case Command::Kind::run: require(args[0] == "run"); check_run(args, command->run); break;
    case Command::Kind::record: require(args[0] == "record"); check_record(args, command->record); break;
    }
    return 0;
}
