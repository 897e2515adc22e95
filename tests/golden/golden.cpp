/*
 * Checks a run's trace against the stored one as plain text, and draws pictures only once a line
 * differs. compare_with_golden passes the work to first_mismatch, which finds the first differing
 * line and takes the frame number and the two hashes from its golden version. expected_picture
 * looks those hashes up in the tables of cycle() and palettes(), each read from its text file on
 * first use and then kept, and has the frame model redraw the pixels. The caller's PictureSource
 * supplies the actual picture, and both go side by side into one PNG.
 */
#include "golden.h"

#include <fstream>
#include <map>
#include <sstream>

#include "frame_model.h"
#include "hosts/lab/sha256.h"
#include "platform/pc_types.h"
#include "png_writer.h"

namespace {

// The arguments for model_frame; they stay zero and go unused when blank is set.
struct CycleFrame {
    bool blank = false;  // the start-up upload: a cleared screen
    int16_t zoom = 0;
    uint8_t angle = 0;
    uint16_t u = 0;
    uint16_t v = 0;
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A text search, not a JSON parser: a string value ends at the next quote, any other at the next
// comma or brace, and a missing key gives "". The quotes and colon in the marker keep "frame" from
// matching "frame_sha256", so {"frame":12,"frame_sha256":"ab"} gives 12 for the first and ab for
// the second.
std::string field(const std::string& line, const std::string& key)
{
    const std::string marker = "\"" + key + "\":";
    const size_t at = line.find(marker);
    if (at == std::string::npos) {
        return "";
    }
    size_t start = at + marker.size();
    if (start < line.size() && line[start] == '"') {
        ++start;
        return line.substr(start, line.find('"', start) - start);
    }
    return line.substr(start, line.find_first_of(",}", start) - start);
}

bool read_text(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    // An empty file that opens counts as read; a file that cannot be opened gives false.
    return static_cast<bool>(in) || !text.empty();
}

const std::map<std::string, CycleFrame>& cycle()
{
    static const std::map<std::string, CycleFrame> frames = [] {
        std::map<std::string, CycleFrame> read;
        std::string text;
        // The result is not checked: without the file the map stays empty, and expected_picture
        // reports the hash as not held.
        read_text(golden_dir() + "/cycle.txt", text);
        for (const std::string& line : lines_of(text)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::istringstream in(line);
            // The second word is read as text because it is either "blank" or the zoom.
            std::string hash, first;
            in >> hash >> first;
            CycleFrame frame;
            if (first == "blank") {
                frame.blank = true;
            } else {
                // Read as int, since >> into a uint8_t would take a single character instead of a
                // number.
                int angle = 0, u = 0, v = 0;
                in >> angle >> u >> v;
                frame.zoom = static_cast<int16_t>(std::stoi(first));
                frame.angle = static_cast<uint8_t>(angle);
                frame.u = static_cast<uint16_t>(u);
                frame.v = static_cast<uint16_t>(v);
            }
            read[hash] = frame;
        }
        return read;
    }();
    return frames;
}

const std::map<std::string, std::vector<uint8_t>>& palettes()
{
    static const std::map<std::string, std::vector<uint8_t>> stored = [] {
        std::map<std::string, std::vector<uint8_t>> read;
        std::string text;
        read_text(golden_dir() + "/palettes.txt", text);
        for (const std::string& line : lines_of(text)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::istringstream in(line);
            std::string hash, hex;
            in >> hash >> hex;
            std::vector<uint8_t> bytes;
            // Two hex digits make one byte, so "3F00" gives 63 and 0; an odd digit at the end is
            // dropped.
            for (size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            }
            read[hash] = bytes;
        }
        return read;
    }();
    return stored;
}

bool write_side_by_side(const std::string& path, const ShownPicture& actual, const ShownPicture& expected,
                        std::string& error)
{
    const std::vector<uint8_t> left = indices_to_rgb(actual.pixels.data(), frame_buffer_bytes, actual.palette.data());
    const std::vector<uint8_t> right =
        indices_to_rgb(expected.pixels.data(), frame_buffer_bytes, expected.palette.data());
    constexpr size_t gap = 4;
    constexpr size_t across = 2 * vga_graphics_width + gap;  // the two pictures and the gap
    // Everything starts as mid-grey, and the loops below overwrite all but the gap, which stays as
    // the dividing strip.
    std::vector<uint8_t> rgb(across * vga_graphics_height * 3, 0x80);
    for (size_t y = 0; y < vga_graphics_height; ++y) {
        // x counts bytes, three to a pixel, not pixels.
        for (size_t x = 0; x < vga_graphics_width * 3u; ++x) {
            rgb[(y * across) * 3 + x] = left[y * vga_graphics_width * 3 + x];
            // The right picture starts a width and a gap into the row: for pictures 320 wide, at
            // pixel 324, which is byte 972.
            rgb[(y * across + vga_graphics_width + gap) * 3 + x] = right[y * vga_graphics_width * 3 + x];
        }
    }
    return write_png(path, across, vga_graphics_height, rgb, error);
}

}  // namespace

const std::vector<GoldenCase>& golden_cases()
{
    static const std::vector<GoldenCase> cases = {
        {"esc_at_1", {"--esc-at", "1"}},
        {"esc_at_64", {"--esc-at", "64"}},
        {"esc_at_65", {"--esc-at", "65"}},
        {"esc_at_300", {"--esc-at", "300"}},
        {"typed_ahead", {"--typed-ahead"}},
        {"cycle", {"--esc-at", "512"}},
    };
    return cases;
}

RunScript golden_script(const GoldenCase& c)
{
    RunScript script;
    for (size_t i = 0; i < c.args.size(); ++i) {
        std::string error;
        if (c.args[i] == "--typed-ahead") {
            script.typed_ahead = true;
        } else if (c.args[i] == "--esc-at" && i + 1 < c.args.size()) {
            // The ++i takes the value along with its option, so the loop does not look at it
            // again.
            read_esc_at("--esc-at", c.args[++i], script, error);
        }
    }
    return script;
}

std::string golden_dir()
{
    return TWIRL_GOLDEN_DIR;
}

bool expected_picture(const std::string& frame_sha256, const std::string& palette_sha256, ShownPicture& picture,
                      std::string& error)
{
    const auto frame = cycle().find(frame_sha256);
    const auto palette = palettes().find(palette_sha256);
    // Both hashes must be known before picture is touched, so a false return leaves it as it was.
    if (frame == cycle().end() || palette == palettes().end()) {
        error = "the golden data does not hold frame " + frame_sha256 + " or palette " + palette_sha256;
        return false;
    }
    picture.palette = palette->second;
    if (frame->second.blank) {
        picture.pixels.assign(frame_buffer_bytes, 0);
    } else {
        // Loaded at the first frame that is not blank, then shared by later calls.
        static const ModelSources sources = stored_sources();
        const CycleFrame& f = frame->second;
        picture.pixels = model_frame(f.zoom, f.angle, f.u, f.v, sources);
    }
    return true;
}

namespace {

std::string first_mismatch(const std::string& name, const std::string& trace, const PictureSource& actual,
                           const std::string& picture_dir)
{
    std::string golden_text;
    if (!read_text(golden_dir() + "/" + name + ".jsonl", golden_text)) {
        return "no golden trace " + name + ".jsonl";
    }
    const std::vector<std::string> expected = lines_of(golden_text);
    const std::vector<std::string> got = lines_of(trace);
    size_t i = 0;
    while (i < expected.size() && i < got.size() && expected[i] == got[i]) {
        ++i;
    }
    if (i == expected.size() && i == got.size()) {
        return "";
    }
    // One trace is the beginning of the other, so no pair of lines differs and there is no frame
    // to draw.
    if (i == expected.size() || i == got.size()) {
        return name + ": the trace has " + std::to_string(got.size()) + " lines, the golden one " +
               std::to_string(expected.size()) + "; they agree up to there";
    }
    // A golden line without a frame number describes no picture, so both lines are quoted instead.
    const std::string frame = field(expected[i], "frame");
    if (frame.empty()) {
        return name + ": the end differs: " + got[i] + " against golden " + expected[i];
    }
    std::string message = name + ": first differing frame " + frame + " (trace line " + std::to_string(i + 1) + ")";
    ShownPicture want, have;
    std::string error;
    if (!expected_picture(field(expected[i], "frame_sha256"), field(expected[i], "palette_sha256"), want, error)) {
        return message + "; " + error;
    }
    // The source is tested before the call because calling an empty std::function throws.
    if (!actual || !actual(std::stoull(frame), have)) {
        return message + "; this face gives no picture of it";
    }
    const std::string path = picture_dir + "/" + name + "-frame-" + frame + ".png";
    if (!write_side_by_side(path, have, want, error)) {
        return message + "; " + error;
    }
    return message + "; actual | expected: " + path;
}

}  // namespace

std::string compare_with_golden(const std::string& name, const std::string& trace, const PictureSource& actual,
                                const std::string& picture_dir)
{
    const std::string mismatch = first_mismatch(name, trace, actual, picture_dir);
    // The empty string means a match, so it must go back without the hint.
    if (mismatch.empty()) {
        return mismatch;
    }
    return mismatch + "\nHINT: if the program is meant to show this now, renew the golden traces with "
                      "`cmake --build --preset release --target renew_golden` and commit tests/golden/data";
}
