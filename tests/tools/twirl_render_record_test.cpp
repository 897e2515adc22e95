// twirl-render record as a user runs it: the files it makes are decoded by
// giflib, ffmpeg and libpng, and must hold the frames the run showed,
// through the DAC rule and scaled, at the run's own timing.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "fresh_program.h"
#include "hosts/common/dac_colour.h"
#include "hosts/headless/headless_host.h"
#include "record.h"
#include "twirl_render_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t width = 320;
constexpr uint32_t height = 200;
// Mode 13h frames: 800 dots by 449 lines at 25.175 MHz.
constexpr double frame_seconds = 800.0 * 449.0 / 25175000.0;

struct Frame {
    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette;
};

// The frames a scripted run shows, 1 on, taken in-process.
std::vector<Frame> run_frames(const RunScript& script)
{
    std::vector<Frame> frames;
    run_fresh_program(script, [&](uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette) {
        if (frame > 0) {
            frames.push_back({{frame_buffer, frame_buffer + 64000}, {palette, palette + 768}});
        }
    });
    return frames;
}

std::vector<Frame> frames_with_esc_at(uint64_t n)
{
    RunScript script;
    script.add_esc_at(n);
    return run_frames(script);
}

// What the picture shows at (x, y) when each pixel is across by down.
void expected_pixel(const Frame& frame, uint32_t across, uint32_t down, uint32_t x, uint32_t y, uint8_t rgb[3])
{
    const uint8_t index = frame.indices[(y / down) * width + x / across];
    for (size_t c = 0; c < 3; ++c) {
        rgb[c] = dac_to_8bit(frame.palette[3u * index + c]);
    }
}

// Empty when the RGB picture equals the frame scaled; else the first
// difference.
std::string compare_rgb(const uint8_t* rgb, const Frame& frame, uint32_t across, uint32_t down)
{
    const uint32_t w = width * across;
    const uint32_t h = height * down;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t want[3];
            expected_pixel(frame, across, down, x, y, want);
            const uint8_t* got = rgb + (static_cast<size_t>(y) * w + x) * 3;
            if (std::memcmp(want, got, 3) != 0) {
                std::ostringstream out;
                out << "pixel (" << x << "," << y << ") is " << int(got[0]) << "," << int(got[1]) << ","
                    << int(got[2]) << ", not " << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
                return out.str();
            }
        }
    }
    return {};
}

bool have_ffmpeg()
{
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0 && std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

std::string read_command(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return out;
    }
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    pclose(pipe);
    return out;
}

using TwirlRenderRecord = TwirlRenderFolder;

struct GifImage {
    std::vector<uint8_t> rgb;
    int delay_cs;
};

struct DecodedGif {
    int width = 0;
    int height = 0;
    bool loops_forever = false;
    std::vector<GifImage> images;
};

DecodedGif decode_gif(const std::string& path)
{
    DecodedGif decoded;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) {
        ADD_FAILURE() << "giflib cannot open " << path << ": " << GifErrorString(code);
        return decoded;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read " << path << ": " << GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return decoded;
    }
    decoded.width = gif->SWidth;
    decoded.height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1 &&
                next.Bytes[1] == 0 && next.Bytes[2] == 0) {
                decoded.loops_forever = true;
            }
        }
        const ColorMapObject* colours = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        EXPECT_EQ(image.ImageDesc.Left, 0);
        EXPECT_EQ(image.ImageDesc.Top, 0);
        EXPECT_EQ(image.ImageDesc.Width, gif->SWidth);
        EXPECT_EQ(image.ImageDesc.Height, gif->SHeight);
        if (!colours) {
            ADD_FAILURE() << "image " << i << " has no colour table";
            continue;
        }
        GifImage out;
        const size_t pixels = static_cast<size_t>(image.ImageDesc.Width) * static_cast<size_t>(image.ImageDesc.Height);
        out.rgb.resize(pixels * 3);
        for (size_t p = 0; p < pixels; ++p) {
            const GifColorType colour = colours->Colors[image.RasterBits[p]];
            out.rgb[3 * p] = colour.Red;
            out.rgb[3 * p + 1] = colour.Green;
            out.rgb[3 * p + 2] = colour.Blue;
        }
        GraphicsControlBlock control{};
        out.delay_cs = DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK ? control.DelayTime : -1;
        decoded.images.push_back(std::move(out));
    }
    DGifCloseFile(gif, &code);
    return decoded;
}

TEST(TwirlRenderRecordArguments, RecordTakesTheRunScriptAndItsOwnOptions)
{
    std::string error;
    const auto command = parse_arguments({"record", "--esc-at", "70", "--scancodes", "3:1d", "--typed-ahead",
                                          "--max-frames", "500", "--frame", "12", "--scale", "2", "--square-pixels",
                                          "-o", "x.png"},
                                         error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->kind, Command::Kind::record);
    const RecordCommand& record = command->record;
    EXPECT_EQ(record.script.keyboard_bytes.at(70), (std::vector<uint8_t>{0x01, 0x81}));
    EXPECT_EQ(record.script.keyboard_bytes.at(3), (std::vector<uint8_t>{0x1D}));
    EXPECT_TRUE(record.script.typed_ahead);
    EXPECT_EQ(record.script.max_frames, 500u);
    EXPECT_EQ(record.frame, 12u);
    EXPECT_EQ(record.scale, 2u);
    EXPECT_TRUE(record.square_pixels);
    EXPECT_EQ(record.output, "x.png");
}

TEST(TwirlRenderRecordArguments, PictureSizeByFileTypeAndOptions)
{
    struct Case {
        std::vector<std::string> args;
        uint32_t width;
        uint32_t height;
    };
    const Case cases[] = {
        {{"record", "-o", "a.mp4"}, 1600, 1200},
        {{"record", "-o", "a.webm"}, 1600, 1200},
        {{"record", "--frame", "1", "-o", "a.png"}, 1600, 1200},
        {{"record", "-o", "a.gif"}, 320, 200},
        {{"record", "--scale", "1", "-o", "a.gif"}, 1600, 1200},
        {{"record", "--scale", "2", "-o", "a.mp4"}, 3200, 2400},
        {{"record", "--square-pixels", "-o", "a.mp4"}, 320, 200},
        {{"record", "--square-pixels", "--scale", "3", "-o", "a.gif"}, 960, 600},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto command = parse_arguments(c.args, error);
        ASSERT_TRUE(command) << error;
        const PictureScale scale = record_scale(command->record);
        EXPECT_EQ(scale.width(), c.width) << c.args.back();
        EXPECT_EQ(scale.height(), c.height) << c.args.back();
    }
}

TEST(TwirlRenderRecordArguments, BadRecordArgumentsSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        const char* message_part;
    };
    const Case cases[] = {
        {{"record"}, "needs -o"},
        {{"record", "-o", "a.avi"}, "must end in .gif, .mp4, .webm or .png"},
        {{"record", "-o", "a.png"}, "needs --frame"},
        {{"record", "--frame", "3", "-o", "a.gif"}, "--frame is for a .png"},
        {{"record", "--frame", "0", "-o", "a.png"}, "takes a number"},
        {{"record", "--max-frames", "10", "--frame", "11", "-o", "a.png"}, "past --max-frames 10"},
        {{"record", "--scale", "5", "-o", "a.mp4"}, "1 to 4"},
        {{"record", "--scale", "21", "--square-pixels", "-o", "a.mp4"}, "takes a number from 1 to 20"},
        {{"record", "--trace", "t.jsonl", "-o", "a.gif"}, "unknown option '--trace' for record"},
        {{"record", "--esc-at", "-o", "a.gif"}, "takes a number"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_arguments(c.args, error));
        EXPECT_NE(error.find(c.message_part), std::string::npos) << "got: " << error;
    }
}

TEST(TwirlRenderRecordProgress, ExpectedFramesMatchTheRun)
{
    struct Case {
        std::vector<uint64_t> esc_at;
        bool typed_ahead;
        uint64_t max_frames;
    };
    const Case cases[] = {
        {{0}, false, 100000}, {{1}, false, 100000},    {{3}, false, 100000}, {{70}, false, 100000},
        {{200, 90}, false, 100000}, {{}, true, 100000}, {{}, false, 50},     {{100}, false, 120},
    };
    for (const Case& c : cases) {
        RunScript script;
        for (uint64_t n : c.esc_at) {
            script.add_esc_at(n);
        }
        script.typed_ahead = c.typed_ahead;
        script.max_frames = c.max_frames;
        EXPECT_EQ(expected_frames(script), run_frames(script).size())
            << "esc at " << (c.esc_at.empty() ? 0 : c.esc_at[0]) << ", max " << c.max_frames;
    }
}

TEST_F(TwirlRenderRecord, GifImagesAreTheFramesOnScreenEveryFiftiethOfASecond)
{
    struct Case {
        const char* options;
        uint64_t esc_at;
        uint32_t across;
        uint32_t down;
    };
    const Case cases[] = {
        {"", 20, 1, 1},
        {"--scale 1", 5, 5, 6},
        {"--square-pixels --scale 2", 20, 2, 2},
    };
    for (const Case& c : cases) {
        const std::vector<Frame> frames = frames_with_esc_at(c.esc_at);
        const std::string gif = dir_ + "/run.gif";
        const Result result = run("record --esc-at " + std::to_string(c.esc_at) + " " + c.options + " -o " + gif);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const DecodedGif decoded = decode_gif(gif);
        EXPECT_EQ(decoded.width, static_cast<int>(width * c.across)) << c.options;
        EXPECT_EQ(decoded.height, static_cast<int>(height * c.down)) << c.options;
        EXPECT_TRUE(decoded.loops_forever);
        ASSERT_FALSE(decoded.images.empty());
        double start = 0;
        for (size_t i = 0; i < decoded.images.size(); ++i) {
            EXPECT_EQ(decoded.images[i].delay_cs, 2) << "image " << i;
            // The frame on screen when this image starts; a hair of slack
            // for the floating point at exact frame boundaries.
            const auto on_screen = static_cast<size_t>(start / frame_seconds + 1e-9);
            ASSERT_LT(on_screen, frames.size()) << "image " << i;
            EXPECT_EQ(compare_rgb(decoded.images[i].rgb.data(), frames[on_screen], c.across, c.down), "")
                << c.options << " image " << i << " (frame " << on_screen + 1 << ")";
            start += decoded.images[i].delay_cs / 100.0;
        }
        fs::remove(gif);
    }
}

TEST_F(TwirlRenderRecord, GifLastsAsLongAsTheRunWithinOneFrame)
{
    for (uint64_t esc_at : {1u, 2u, 5u, 20u, 33u, 70u}) {
        const size_t frames = frames_with_esc_at(esc_at).size();
        const std::string gif = dir_ + "/run.gif";
        const Result result = run("record --esc-at " + std::to_string(esc_at) + " -o " + gif);
        ASSERT_EQ(result.status, 0) << result.err;
        int total_cs = 0;
        for (const GifImage& image : decode_gif(gif).images) {
            total_cs += image.delay_cs;
        }
        const double run_seconds = static_cast<double>(frames) * frame_seconds;
        EXPECT_LE(std::abs(total_cs / 100.0 - run_seconds), frame_seconds)
            << frames << " frames last " << run_seconds << " s, the GIF " << total_cs << " cs";
        fs::remove(gif);
    }
}

TEST_F(TwirlRenderRecord, VideoFramesAreEveryFrameOfTheRunAtTheExactRate)
{
    if (!have_ffmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    struct Case {
        const char* file;
        const char* options;
        uint32_t across;
        uint32_t down;
        bool exact_rate;
    };
    const Case cases[] = {
        {"run.mp4", "", 5, 6, true},
        {"run.webm", "--square-pixels", 1, 1, false},
    };
    const std::vector<Frame> frames = frames_with_esc_at(20);
    for (const Case& c : cases) {
        const std::string video = dir_ + "/" + c.file;
        const Result result = run(std::string("record --esc-at 20 ") + c.options + " -o " + video);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::string probe = read_command("ffprobe -v error -select_streams v:0 -show_entries "
                                               "stream=width,height,r_frame_rate -of default=nw=1 " + video);
        EXPECT_NE(probe.find("width=" + std::to_string(width * c.across) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("height=" + std::to_string(height * c.down) + "\n"), std::string::npos) << probe;
        // MP4 keeps the rate exactly; Matroska's millisecond clock keeps it
        // to a few millionths.
        const size_t rate_at = probe.find("r_frame_rate=");
        ASSERT_NE(rate_at, std::string::npos) << probe;
        const std::string rate = probe.substr(rate_at + 13, probe.find('\n', rate_at) - rate_at - 13);
        if (c.exact_rate) {
            EXPECT_EQ(rate, "125875/1796");
        } else {
            const double numerator = std::stod(rate.substr(0, rate.find('/')));
            const double denominator = std::stod(rate.substr(rate.find('/') + 1));
            EXPECT_NEAR(numerator / denominator, 125875.0 / 1796.0, 1e-4) << rate;
        }
        const std::string rgb = read_command("ffmpeg -v error -i " + video +
                                             " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
        const size_t frame_bytes = static_cast<size_t>(width * c.across) * height * c.down * 3;
        ASSERT_EQ(rgb.size() % frame_bytes, 0u);
        ASSERT_EQ(rgb.size() / frame_bytes, frames.size()) << c.file;
        for (size_t i = 0; i < frames.size(); ++i) {
            const auto* picture = reinterpret_cast<const uint8_t*>(rgb.data()) + i * frame_bytes;
            EXPECT_EQ(compare_rgb(picture, frames[i], c.across, c.down), "") << c.file << " frame " << i + 1;
        }
    }
}

TEST_F(TwirlRenderRecord, PngIsTheOneFrameAsked)
{
    const std::vector<Frame> frames = frames_with_esc_at(70);
    const std::string path = dir_ + "/frame.png";
    const Result result = run("record --esc-at 70 --frame 100 -o " + path);
    ASSERT_EQ(result.status, 0) << result.err;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGB;
    ASSERT_EQ(image.width, 1600u);
    ASSERT_EQ(image.height, 1200u);
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(compare_rgb(rgb.data(), frames[99], 5, 6), "");
}

TEST_F(TwirlRenderRecord, ProgressBarOnlyOnATerminal)
{
    const std::string gif = dir_ + "/run.gif";
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(TWIRL_RENDER_PATH, "twirl-render", "record", "--esc-at", "20", "-o", gif.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    ssize_t got;
    // Read until the child's side closes (EIO on Linux).
    while ((got = ::read(terminal, buffer, sizeof buffer)) > 0) {
        seen.append(buffer, static_cast<size_t>(got));
    }
    ::close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
    EXPECT_NE(seen.find("\r["), std::string::npos) << seen;
    EXPECT_NE(seen.find("] 40/40 frames"), std::string::npos) << seen;
    EXPECT_NE(seen.find("frames/s"), std::string::npos) << seen;
    EXPECT_NE(seen.find(" left"), std::string::npos) << seen;

    fs::remove(gif);
    const Result piped = run("record --esc-at 20 -o " + gif);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(fs::exists(gif));
}

TEST_F(TwirlRenderRecord, FailuresExitWithOneLineAndLeaveNoFile)
{
    struct Case {
        std::string args;
        std::string environment;
        int status;
        const char* message_part;
    };
    const Case cases[] = {
        {"record --esc-at 5 -o " + dir_ + "/a.txt", "", 2, "must end in"},
        {"record --esc-at 5 --bogus -o " + dir_ + "/a.gif", "", 2, "unknown option"},
        {"record --esc-at 5 -o " + dir_ + "/missing/a.gif", "", 2, "cannot write"},
        {"record --esc-at 5 -o " + dir_ + "/missing/a.mp4", "", 2, "cannot write"},
        {"record --esc-at 5 --frame 1 -o " + dir_ + "/missing/a.png", "", 2, "cannot write"},
        {"record --esc-at 5 --frame 11 -o " + dir_ + "/a.png", "", 2, "ended after 10 frames"},
        {"record --esc-at 5 -o " + dir_ + "/a.mp4", "PATH=" + dir_ + "/nowhere", 1, "ffmpeg"},
    };
    for (const Case& c : cases) {
        const Result result = run(c.args, c.environment);
        EXPECT_EQ(result.status, c.status) << c.args << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find(c.message_part), std::string::npos) << result.err;
        EXPECT_EQ(files_in_dir(), 0u) << c.args;
    }
}

TEST_F(TwirlRenderRecord, AnFfmpegThatFailsGivesItsLastLineAndNoFile)
{
    char pattern[] = "/tmp/twirl-fake-ffmpeg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string bin = pattern;
    {
        std::ofstream script(bin + "/ffmpeg");
        script << "#!/bin/sh\necho 'reading the options' >&2\necho 'Unknown encoder libx264rgb' >&2\nexit 1\n";
    }
    fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
    const Result result = run("record --esc-at 70 -o " + dir_ + "/a.mp4", "PATH=" + bin);
    fs::remove_all(bin);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "twirl-render: cannot record " + dir_ + "/a.mp4: ffmpeg failed: Unknown encoder libx264rgb\n");
    EXPECT_EQ(files_in_dir(), 0u);
}

}  // namespace
