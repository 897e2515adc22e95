// twirl-render record as a user runs it: the files it makes are decoded by
// giflib, ffmpeg and libpng, and must hold the frames the run showed,
// through the DAC rule and scaled, at the run's own timing.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "demo/frame_loop.h"
#include "fresh_program.h"
#include "hosts/common/picture/dac_colour.h"
#include "hosts/headless/headless_host.h"
#include "platform/pc_types.h"
#include "progress_bar.h"
#include "record.h"
#include "twirl_render_folder.h"

namespace fs = std::filesystem;

namespace {

// Mode 13h frames: 800 dots by 449 lines at 25.175 MHz.
constexpr double frame_seconds = 800.0 * 449.0 / 25175000.0;


// One shown frame as the program uploads it: a colour index for each pixel of the 320 x 200
// picture, and the palette those indices point into, three DAC values per colour. Both are copies,
// so they outlive the run that produced them.
struct Frame {
    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette;
};

// The frames a scripted run shows, 1 on, taken in-process.
std::vector<Frame> run_frames(const RunScript& script)
{
    // Upload 0 comes before the first frame and is skipped, so frame n ends up at index n - 1.
    // Callers rely on that offset: frame 100 is frames[99].
    std::vector<Frame> frames;
    run_fresh_program(script, [&](uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette) {
        if (frame > 0) {
            frames.push_back({{frame_buffer, frame_buffer + frame_buffer_bytes}, {palette, palette + palette_bytes}});
        }
    });
    return frames;
}

// The reference for a command line with --esc-at n: the same script, played in-process, gives the
// frames the recorded file is then held against.
std::vector<Frame> frames_with_esc_at(uint64_t n)
{
    RunScript script;
    script.add_esc_at(n);
    return run_frames(script);
}

// A picture size: each pixel across wide, and the 200 rows spread over rows
// picture rows, nearest first (480 rows: 3, 2, 3, 2, 2 ...).
struct Size {
    // Whole-number factor, so a source column is never split: 2 gives a width of 640, 5 gives
    // 1600.
    uint32_t across;
    // The full picture height, not a factor, because 480 is no multiple of 200. With 200 or 1200
    // rows the spread is even, at 1 or 6 picture rows per source row.
    uint32_t rows;

    uint32_t w() const { return vga_graphics_width * across; }
    uint32_t h() const { return rows; }
};

// What the picture shows at (x, y).
void expected_pixel(const Frame& frame, Size size, uint32_t x, uint32_t y, uint8_t rgb[3])
{
    // Integer division rounds down, which yields the uneven spread: with 480 rows, y = 2 gives 400
    // / 480 = 0, y = 3 gives 600 / 480 = 1, and y = 5 gives 1000 / 480 = 2. So source row 0 fills
    // three picture rows and row 1 fills two.
    const uint32_t row = static_cast<uint32_t>(uint64_t{y} * vga_graphics_height / size.rows);
    const uint8_t index = frame.indices[row * vga_graphics_width + x / size.across];
    for (size_t c = 0; c < 3; ++c) {
        // A palette entry is three consecutive values in R, G, B order, so index 10 reads
        // palette[30] to palette[32]. The 8-bit value comes from the host's own conversion, the
        // one rule the pictures are expected to follow.
        rgb[c] = dac_to_8bit(frame.palette[3u * index + c]);
    }
}

// The frame as the picture should show it, RGB.
std::vector<uint8_t> expected_picture(const Frame& frame, Size size)
{
    // Rows are packed with no padding, the layout compare_rgb reads and ffmpeg's rgb24 raw video
    // uses. A 640 x 480 picture takes 921600 bytes.
    std::vector<uint8_t> rgb(size_t{size.w()} * size.h() * 3);
    for (uint32_t y = 0; y < size.h(); ++y) {
        for (uint32_t x = 0; x < size.w(); ++x) {
            expected_pixel(frame, size, x, y, &rgb[(size_t{y} * size.w() + x) * 3]);
        }
    }
    return rgb;
}

// Empty when the RGB picture equals the frame scaled; else the first
// difference.
std::string compare_rgb(const uint8_t* rgb, const Frame& frame, Size size)
{
    // The buffer must hold w * h * 3 bytes; it is not measured here, so callers check the
    // picture's size, or the total byte count, before or beside this call.
    const uint32_t w = size.w();
    const uint32_t h = size.h();
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t want[3];
            expected_pixel(frame, size, x, y, want);
            const uint8_t* got = rgb + (static_cast<size_t>(y) * w + x) * 3;
            if (std::memcmp(want, got, 3) != 0) {
                std::ostringstream out;
                // The casts to int make the stream print numbers; a uint8_t would come out as a
                // character.
                out << "pixel (" << x << "," << y << ") is " << int(got[0]) << "," << int(got[1]) << ","
                    << int(got[2]) << ", not " << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
                // Stopping at the first difference keeps a failure to one readable line, where a
                // wrong palette could otherwise report hundreds of thousands of pixels.
                return out.str();
            }
        }
    }
    return {};
}

// Both programs must start and exit with 0, since the video test probes with one and decodes with
// the other.
bool have_ffmpeg()
{
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0 && std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

// Returns what the command wrote to standard output, or an empty string when no pipe could be
// opened. The exit status is not passed on, so callers judge by the text or the byte count they
// get.
std::string read_command(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return out;
    }
    char buffer[1 << 16];
    size_t got;
    // Appending by count rather than as a C string keeps zero bytes, which raw video is full of.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    pclose(pipe);
    return out;
}

using TwirlRenderRecord = TwirlRenderFolder;

// One GIF image with its colour table already applied, so that it can be compared as plain RGB.
struct GifImage {
    std::vector<uint8_t> rgb;
    // Hundredths of a second, the unit GIF stores; -1 when the image carries no graphics control
    // block, which then fails the test that expects 2.
    int delay_cs;
};

// What the tests need from a GIF, independent of giflib's own memory. If the file cannot be opened
// or read, the sizes stay 0 and the list of images stays empty.
struct DecodedGif {
    int width = 0;
    int height = 0;
    bool loops_forever = false;
    std::vector<GifImage> images;
};

// Reads the whole file through giflib, then copies out each image as RGB with its delay. Problems
// are recorded as test failures here and decoding goes on where it can, so callers still have to
// check that the images are there.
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
        // giflib keeps the data that follows an application extension as a block of its own, so
        // the loop looks at neighbouring pairs. With fewer than two blocks it does not run at all.
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
            // The loop data is a 1 followed by a 16-bit repeat count, low byte first; a count of 0
            // means repeat without end. Any other count leaves loops_forever false.
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1 &&
                next.Bytes[1] == 0 && next.Bytes[2] == 0) {
                decoded.loops_forever = true;
            }
        }
        // An image's own colour table takes precedence over the file's shared one, as GIF
        // prescribes; a file may have either or both.
        const ColorMapObject* colours = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // The images have to cover the full screen. A partial image would need to be laid over the
        // ones before it, and comparing its pixels alone with a whole frame would mean nothing.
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
        // The delay lives in an extension block beside the image, not in the image itself, so
        // giflib has to look it up by image index.
        out.delay_cs = DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK ? control.DelayTime : -1;
        decoded.images.push_back(std::move(out));
    }
    DGifCloseFile(gif, &code);
    return decoded;
}

// Runs twirl-render record with these arguments on a pseudo-terminal of the
// given size (the default one when null) and returns all it wrote there and
// its wait status.
struct PtyRun {
    std::string seen;
    // The raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS. It stays -1 if the
    // fork failed.
    int status = -1;
};

// The child gets the terminal as its standard input, output and error together, so the text
// returned holds all of its output in the order written. Arguments go straight to execl with no
// shell between, so nothing in the path is expanded.
PtyRun record_on_pty(const std::string& gif, const char* esc_at, bool square_pixels, winsize* size)
{
    PtyRun result;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, size);
    if (child < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return result;
    }
    if (child == 0) {
        if (square_pixels) {
            // The argument list of execl has to end in a null of pointer type; a bare 0 might be
            // passed as an int, hence the cast.
            execl(TWIRL_RENDER_PATH, "twirl-render", "record", "--esc-at", esc_at, "--square-pixels", "-o",
                  gif.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(TWIRL_RENDER_PATH, "twirl-render", "record", "--esc-at", esc_at, "-o", gif.c_str(),
                  static_cast<char*>(nullptr));
        }
        // Reached only if execl failed. _exit leaves without running the test program's exit
        // handlers or flushing its copied buffers a second time in the child; 127 is the shell's
        // status for a command not found.
        _exit(127);
    }
    char buffer[4096];
    ssize_t got;
    // Read until the child's side closes (EIO on Linux).
    while ((got = ::read(terminal, buffer, sizeof buffer)) > 0) {
        result.seen.append(buffer, static_cast<size_t>(got));
    }
    ::close(terminal);
    // Waiting comes after the reading has ended: a child whose output fills the terminal's buffer
    // would block, and waiting for it first would hang both.
    if (waitpid(child, &result.status, 0) != child) {
        ADD_FAILURE() << "waitpid: " << std::strerror(errno);
    }
    return result;
}

// Parsing alone, with no file made. One Esc becomes two bytes in its frame, the key's press 01 and
// release 81, while --scancodes passes its hex bytes on unchanged: 3:1d puts the single byte 1D in
// frame 3.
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

// Without options a picture is 640 x 480. --scale N gives 1600N x 1200N, the smallest 4:3 shape in
// which each source pixel is a whole block, 5 wide and 6 high. With --square-pixels it is 320N x
// 200N, N being 1 if not given.
TEST(TwirlRenderRecordArguments, PictureSizeIsOneRuleForEveryFileType)
{
    struct Case {
        std::vector<std::string> args;
        uint32_t width;
        uint32_t height;
    };
    const Case cases[] = {
        {{"record", "-o", "a.mp4"}, 640, 480},
        {{"record", "--lossless", "-o", "a.webm"}, 640, 480},
        {{"record", "--frame", "1", "-o", "a.png"}, 640, 480},
        {{"record", "-o", "a.gif"}, 640, 480},
        {{"record", "--scale", "1", "-o", "a.gif"}, 1600, 1200},
        {{"record", "--scale", "2", "-o", "a.mp4"}, 3200, 2400},
        {{"record", "--scale", "4", "--lossless", "-o", "a.mp4"}, 6400, 4800},
        {{"record", "--square-pixels", "-o", "a.mp4"}, 320, 200},
        {{"record", "--square-pixels", "--scale", "3", "-o", "a.gif"}, 960, 600},
        {{"record", "--scale", "20", "--square-pixels", "-o", "a.webm"}, 6400, 4000},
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
    // Frames count from 1, so 0 is refused for both --frame and --from. The scale limits keep the
    // width at 6400 at most: 4 x 1600 or 20 x 320. In the last case the word after --esc-at is
    // taken as its value, so -o is refused as not being a number.
    const Case cases[] = {
        {{"record"}, "needs -o"},
        {{"record", "-o", "a.avi"}, "must end in .gif, .mp4, .webm or .png"},
        {{"record", "-o", "a.png"}, "needs --frame"},
        {{"record", "--frame", "3", "-o", "a.gif"}, "--frame is for a .png"},
        {{"record", "--frame", "0", "-o", "a.png"}, "takes a number"},
        {{"record", "--max-frames", "10", "--frame", "11", "-o", "a.png"}, "past --max-frames 10"},
        {{"record", "--scale", "5", "-o", "a.mp4"}, "takes a number from 1 to 4 (1600K x 1200K"},
        {{"record", "--scale", "0", "-o", "a.mp4"}, "takes a number from 1 to 4 (1600K x 1200K"},
        {{"record", "--scale", "0", "--square-pixels", "-o", "a.mp4"}, "from 1 to 20 with --square-pixels"},
        {{"record", "--scale", "21", "--square-pixels", "-o", "a.mp4"}, "from 1 to 20 with --square-pixels"},
        {{"record", "--scale"}, "needs a value"},
        {{"record", "--from", "0", "-o", "a.gif"}, "takes a number"},
        {{"record", "--from", "5", "--frame", "5", "-o", "a.png"}, "--from is for a recording of many frames"},
        {{"record", "--max-frames", "10", "--from", "11", "-o", "a.gif"}, "--from 11 is past --max-frames 10"},
        {{"record", "--trace", "t.jsonl", "-o", "a.gif"}, "unknown option '--trace' for record"},
        {{"record", "--esc-at", "-o", "a.gif"}, "takes a number"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_arguments(c.args, error));
        EXPECT_NE(error.find(c.message_part), std::string::npos) << "got: " << error;
    }
}

// The progress bar needs the total before the run has happened, so expected_frames works it out
// from the script. Here that figure is checked against frames actually counted.
TEST(TwirlRenderRecordProgress, ExpectedFramesMatchTheRun)
{
    struct Case {
        std::vector<uint64_t> esc_at;
        bool typed_ahead;
        uint64_t max_frames;
    };
    // The scripts cover Esc before the first frame, during the fade-in and well after it, two keys
    // given latest first, a key typed ahead, and frame limits with and without a key.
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
        // Time in the file starts at this frame, so the test adds from - 1 to the index worked out
        // from the time: with --from 30 the first image must equal frames[29].
        size_t from;  // the first frame recorded
        Size size;
    };
    const Case cases[] = {
        {"", 20, 1, {2, 480}},
        {"--from 30", 40, 30, {2, 480}},
        {"--scale 1", 5, 1, {5, 1200}},
        {"--square-pixels --scale 2", 20, 1, {2, 400}},
    };
    for (const Case& c : cases) {
        const std::vector<Frame> frames = frames_with_esc_at(c.esc_at);
        const std::string gif = dir_ + "/run.gif";
        const Result result = run("record --esc-at " + std::to_string(c.esc_at) + " " + c.options + " -o " + gif);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(without_progress_lines(result.err), "");
        const DecodedGif decoded = decode_gif(gif);
        EXPECT_EQ(decoded.width, static_cast<int>(c.size.w())) << c.options;
        EXPECT_EQ(decoded.height, static_cast<int>(c.size.h())) << c.options;
        EXPECT_TRUE(decoded.loops_forever);
        ASSERT_FALSE(decoded.images.empty());
        double start = 0;
        for (size_t i = 0; i < decoded.images.size(); ++i) {
            EXPECT_EQ(decoded.images[i].delay_cs, 2) << "image " << i;
            // The frame on screen when this image starts; a hair of slack
            // for the floating point at exact frame boundaries.
            const auto on_screen = static_cast<size_t>(start / frame_seconds + 1e-9) + (c.from - 1);
            // Has to stop the test rather than just note a failure, since the next line indexes
            // frames with this value.
            ASSERT_LT(on_screen, frames.size()) << "image " << i;
            EXPECT_EQ(compare_rgb(decoded.images[i].rgb.data(), frames[on_screen], c.size), "")
                << c.options << " image " << i << " (frame " << on_screen + 1 << ")";
            // Adds up the delays read from the file rather than i * 0.02, so the timing checked is
            // the one a viewer would play.
            start += decoded.images[i].delay_cs / 100.0;
        }
        // It ends with the run, within half a tick.
        EXPECT_NEAR(start, static_cast<double>(frames.size() - (c.from - 1)) * frame_seconds, 0.01) << c.options;
        // Each case writes to the same name; removing the file means the next decode cannot pick
        // up an old recording.
        fs::remove(gif);
    }
}

// A GIF made of 2 cs images can miss the run's length by up to 1 cs even when rounded as well as
// possible, which is within the 1.43 cs of a frame allowed here. For instance, 40 frames last
// 0.571 s and the nearest GIF length is 0.58 s.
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

// ffmpeg's PSNR of a video against the raw RGB pictures it should show,
// frame by frame in order: "average:A min:M", or empty.
std::string ffmpeg_psnr(const std::string& video, const std::string& reference, Size size)
{
    // Both inputs are turned into planar RGB so that the figure is measured over R, G and B, not
    // over luma and chroma. setpts=N replaces the timestamps by the frame's number, which pairs
    // frames by order: the raw file has no rate of its own to match. ffmpeg reports on standard
    // error, hence 2>&1.
    const std::string out = read_command(
        "ffmpeg -hide_banner -nostdin -i " + video + " -f rawvideo -pix_fmt rgb24 -video_size " +
        std::to_string(size.w()) + "x" + std::to_string(size.h()) + " -i " + reference +
        " -lavfi '[0:v]format=gbrp,settb=1/100,setpts=N[a];[1:v]format=gbrp,settb=1/100,setpts=N[b];[a][b]psnr' "
        "-f null - 2>&1");
    const size_t at = out.find("average:");
    // Cuts from "average:" up to just before " max:", leaving the average and the minimum. An
    // empty result means ffmpeg printed no summary, which the caller treats as a failure.
    return at == std::string::npos ? std::string() : out.substr(at, out.find(" max:", at) - at);
}

// Each kind of video is checked in turn for size, codec, pixel format, rate and number of frames.
// Lossless files must then match pixel for pixel, while lossy ones go on to a second, shorter
// recording that is measured by PSNR.
TEST_F(TwirlRenderRecord, VideoFramesAreEveryFrameOfTheRunAtTheExactRate)
{
    if (!have_ffmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    struct Case {
        const char* file;
        const char* options;
        Size size;
        // Whether the container can hold the frame rate as an exact fraction, which MP4 does and
        // WebM does not.
        bool exact_rate;
        const char* codec;
        const char* pixel_format;
        bool exact;  // lossless: every pixel; else within the PSNR given
        // What lossy video for sharing keeps of frames at full brightness,
        // in dB of PSNR over R, G and B as ffmpeg measures it: on average,
        // and in the worst frame.
        double average_psnr;
        // The lowest PSNR a single frame may have, so that one badly damaged frame cannot hide
        // behind a good average.
        double frame_psnr;
    };
    const Case cases[] = {
        {"run.mp4", "", {2, 480}, true, "h264", "yuv420p", false, 30, 26},
        {"run.webm", "", {2, 480}, false, "vp9", "yuv420p", false, 26, 22},
        {"run.mp4", "--lossless", {2, 480}, true, "h264", "gbrp", true, 0, 0},
        {"run.webm", "--lossless --square-pixels", {1, 200}, false, "vp9", "gbrp", true, 0, 0},
    };
    // Past the fade-in, so that most frames are at full brightness.
    const uint64_t esc_at = 100;
    const std::vector<Frame> frames = frames_with_esc_at(esc_at);
    // The lossy videos' stretch for their PSNR: 100 frames at full brightness,
    // from the first after the fade-in.
    constexpr uint64_t clip_first = 65;
    // Frames 65 to 164, both included, make the 100.
    constexpr uint64_t clip_last = 164;
    // The Esc at frame 164 only serves to make this run long enough to hold the whole clip; the
    // clip itself is recorded without any key and ends by its frame limit.
    const std::vector<Frame> clip_frames = frames_with_esc_at(clip_last);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.options);
        const std::string video = dir_ + "/" + c.file;
        const Result result = run("record --esc-at " + std::to_string(esc_at) + " " + c.options + " -o " + video);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(without_progress_lines(result.err), "");
        const std::string probe =
            read_command("ffprobe -v error -select_streams v:0 -show_entries "
                         "stream=codec_name,pix_fmt,width,height,r_frame_rate -of default=nw=1 " + video);
        // The newline in the search text makes the match exact: without it, width=640 would also
        // be found in width=6400.
        EXPECT_NE(probe.find("width=" + std::to_string(c.size.w()) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("height=" + std::to_string(c.size.h()) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("codec_name=" + std::string(c.codec) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("pix_fmt=" + std::string(c.pixel_format) + "\n"), std::string::npos) << probe;
        // MP4 keeps the rate exactly; Matroska's millisecond clock keeps it
        // to a few millionths.
        const size_t rate_at = probe.find("r_frame_rate=");
        ASSERT_NE(rate_at, std::string::npos) << probe;
        // 13 is the length of "r_frame_rate=", so this takes the fraction between the equals sign
        // and the end of the line.
        const std::string rate = probe.substr(rate_at + 13, probe.find('\n', rate_at) - rate_at - 13);
        if (c.exact_rate) {
            // This is 25175000 / (800 * 449) with 200 divided out of both: about 70.086 frames a
            // second.
            EXPECT_EQ(rate, "125875/1796");
        } else {
            const double numerator = std::stod(rate.substr(0, rate.find('/')));
            const double denominator = std::stod(rate.substr(rate.find('/') + 1));
            EXPECT_NEAR(numerator / denominator, 125875.0 / 1796.0, 1e-4) << rate;
        }
        // With passthrough ffmpeg hands on each decoded frame once. Its usual rate handling could
        // repeat or drop frames to fit the timestamps, and the count below would no longer
        // describe the file.
        const std::string rgb = read_command("ffmpeg -v error -i " + video +
                                             " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
        const size_t frame_bytes = size_t{c.size.w()} * c.size.h() * 3;
        // The byte count must be a whole number of pictures before the division that follows can
        // be read as a frame count; a wrong picture size would show here.
        ASSERT_EQ(rgb.size() % frame_bytes, 0u);
        ASSERT_EQ(rgb.size() / frame_bytes, frames.size());
        if (c.exact) {
            for (size_t i = 0; i < frames.size(); ++i) {
                const auto* picture = reinterpret_cast<const uint8_t*>(rgb.data()) + i * frame_bytes;
                EXPECT_EQ(compare_rgb(picture, frames[i], c.size), "") << "frame " << i + 1;
            }
            continue;
        }
        // Lossy video for sharing: the texture's fine detail costs the most,
        // yet every frame stays recognisably the one shown. Measured on the
        // same stretch of the motion at full brightness, whatever the fades'
        // length: frames past any fade-in, before the Esc's fade-out.
        ASSERT_LT(uint64_t{fade_frames}, clip_first);
        // Replaces the full-length video under the same name. Stopping at --max-frames counts as
        // success for record, with status 0, whereas run exits with 3 at its limit.
        const Result clipped = run("record --from " + std::to_string(clip_first) + " --max-frames " +
                                   std::to_string(clip_last) + " " + c.options + " -o " + video);
        ASSERT_EQ(clipped.status, 0) << clipped.err;
        const std::string reference = dir_ + "/reference.rgb";
        {
            // The inner block closes the stream, and so flushes it, before ffmpeg reads the file.
            // At 640 x 480 the 100 pictures come to 92160000 bytes, which is why it is written one
            // picture at a time and removed as soon as it has been measured.
            std::ofstream out(reference, std::ios::binary);
            for (uint64_t n = clip_first; n <= clip_last; ++n) {
                const std::vector<uint8_t> picture = expected_picture(clip_frames[static_cast<size_t>(n - 1)], c.size);
                out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
            }
        }
        const std::string psnr = ffmpeg_psnr(video, reference, c.size);
        fs::remove(reference);
        ASSERT_FALSE(psnr.empty());
        // 8 and 4 skip the labels "average:" and "min:". stod stops at the first character that is
        // not part of a number, so the text after the figure does no harm.
        const double average = std::stod(psnr.substr(psnr.find("average:") + 8));
        const double worst = std::stod(psnr.substr(psnr.find("min:") + 4));
        EXPECT_GE(average, c.average_psnr) << psnr;
        EXPECT_GE(worst, c.frame_psnr) << psnr;
        fs::remove(video);
    }
}

// Checks the pixels of a PNG made by record, then only the size of one made by frame, since the
// two commands draw different pictures but must agree on the meaning of the size options.
TEST_F(TwirlRenderRecord, PngIsTheOneFrameAskedAsFrameDrawsIt)
{
    const std::vector<Frame> frames = frames_with_esc_at(70);
    struct Case {
        const char* options;
        Size size;
    };
    const Case cases[] = {
        {"", {2, 480}},
        {"--scale 1", {5, 1200}},
        {"--square-pixels", {1, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string path = dir_ + "/frame.png";
        const Result result = run("record --esc-at 70 --frame 100 " + std::string(c.options) + " -o " + path);
        ASSERT_EQ(result.status, 0) << result.err;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
        // Has to be set between the two read calls: the first fills in the file's own format, and
        // PNG_IMAGE_SIZE and the second call both work from the value set here.
        image.format = PNG_FORMAT_RGB;
        ASSERT_EQ(image.width, c.size.w());
        ASSERT_EQ(image.height, c.size.h());
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        // --frame counts from 1, so frame 100 sits at index 99.
        EXPECT_EQ(compare_rgb(rgb.data(), frames[99], c.size), "");
        fs::remove(path);

        // frame draws its PNG at the same size from the same options.
        const Result drawn = run("frame --zoom 256 --angle 0 --u 0 --v 0 " + std::string(c.options) + " -o " + path);
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        png_image again{};
        again.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&again, path.c_str()));
        EXPECT_EQ(again.width, c.size.w());
        EXPECT_EQ(again.height, c.size.h());
        // Needed because this image is opened for its header alone. For the first one,
        // png_image_finish_read already released what libpng had allocated.
        png_image_free(&again);
        fs::remove(path);
    }
}

// The same recording is made twice, first on a terminal and then with standard error captured. The
// first must show a bar that reaches the full count, the second must write nothing there at all.
TEST_F(TwirlRenderRecord, ProgressBarOnlyOnATerminal)
{
    const std::string gif = dir_ + "/run.gif";
    const PtyRun on_pty = record_on_pty(gif, "20", false, nullptr);
    const std::string& seen = on_pty.seen;
    const int status = on_pty.status;
    // Checked first because the exit status has a meaning only if the child ended by itself and
    // not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
    EXPECT_NE(seen.find("\r["), std::string::npos) << seen;
    const std::string all = std::to_string(last_frame_after_key(20));
    EXPECT_NE(seen.find("] " + all + "/" + all + " frames"), std::string::npos) << seen;
    EXPECT_NE(seen.find("frames/s"), std::string::npos) << seen;
    EXPECT_NE(seen.find(" left"), std::string::npos) << seen;

    // Without this the check that the file exists at the end could be met by the first recording.
    fs::remove(gif);
    const Result piped = run("record --esc-at 20 -o " + gif);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(fs::exists(gif));
}

TEST(TwirlRenderRecordProgress, LineFitsEveryWidthLeavingTheLastColumnFree)
{
    // What a width of 80 shows, and the parts that go first as it narrows.
    const std::string full = progress_line(1234, 5000, 10.0, 80);
    // The arguments are frames done, frames in all, seconds so far and the terminal's width. 1234
    // frames in 10 s make 123.4 a second, and the 3766 still to come take 30.5 s, shown as 0:31.
    // The bar has 24 cells, of which 24 * 1234 / 5000 = 5.9, rounded down to 5, are filled.
    EXPECT_EQ(full, "[#####-------------------] 1234/5000 frames  123.4 frames/s  0:31 left");
    EXPECT_EQ(progress_line(1234, 5000, 10.0, 60), "[#####-------------------] 1234/5000 frames  0:31 left");
    // The bar shrinks to 10 cells before it is dropped. This line is 29 characters long, exactly
    // what 30 columns allow with the last one left free.
    EXPECT_EQ(progress_line(1234, 5000, 10.0, 30), "[##--------] 1234/5000 frames");
    EXPECT_EQ(progress_line(1234, 5000, 10.0, 20), "1234/5000 frames");
    EXPECT_EQ(progress_line(1234, 5000, 10.0, 12), "1234/5000");
    // The numbers alone need 9 characters and 9 columns leave room for 8, so nothing is drawn
    // rather than a cut-off count.
    EXPECT_EQ(progress_line(1234, 5000, 10.0, 9), "");
    for (size_t columns = 0; columns <= 100; ++columns) {
        for (const uint64_t done : {0u, 7u, 99999u}) {
            const std::string line = progress_line(done, 100000, 3.5, columns);
            // The maximum with 1 covers a width of 0, where the line has to be empty; a plain
            // comparison with 0 could not hold for any line. The count of 0 done also tests the
            // case that gives no speed to estimate from.
            EXPECT_LT(line.size(), std::max<size_t>(columns, 1)) << columns << ": " << line;
        }
    }
}

// In a terminal too narrow for the whole line, no line drawn wraps: each
// stays within the width but for the last column, and nothing scrolls.
TEST_F(TwirlRenderRecord, ProgressBarFitsANarrowTerminal)
{
    // The widths leave room for the count with its word, for the bare numbers, and for nothing.
    for (const int terminal_width : {20, 12, 4}) {
        const auto columns = static_cast<unsigned short>(terminal_width);
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const std::string gif = dir_ + "/run.gif";
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        const PtyRun on_pty = record_on_pty(gif, "300", true, &size);
        const std::string& seen = on_pty.seen;
        const int status = on_pty.status;
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
        // Each drawing is \r, the line, then erase to the end of the line.
        size_t drawings = 0;
        for (size_t at = seen.find('\r'); at != std::string::npos; at = seen.find('\r', at + 1)) {
            // The text between \r and the erase sequence is what was drawn, end - at - 1
            // characters, and it must stay below the width. Filling the last column could make the
            // terminal wrap, and the next \r would then return to the wrong row.
            const size_t end = seen.find("\x1b[K", at);
            if (end == std::string::npos) {
                continue;  // the terminal's own \r of the last newline
            }
            ++drawings;
            EXPECT_LT(end - at - 1, columns) << seen.substr(at + 1, end - at - 1);
        }
        if (columns >= 12) {
            EXPECT_GT(drawings, 0u) << seen;
            EXPECT_NE(seen.find("/" + std::to_string(last_frame_after_key(300))), std::string::npos) << seen;
        } else {
            // Too narrow for even the numbers: nothing at all.
            EXPECT_EQ(seen, "");
        }
        // One newline may follow the finished bar; more would mean that drawings had moved down
        // the screen.
        EXPECT_LE(std::count(seen.begin(), seen.end(), '\n'), 1) << seen;
        fs::remove(gif);
    }
}

// Status 2 stands for arguments or paths that cannot be used, 1 for a recording that fails in
// itself. In all cases standard error must hold exactly one line and the folder must stay empty.
TEST_F(TwirlRenderRecord, FailuresExitWithOneLineAndLeaveNoFile)
{
    struct Case {
        std::string args;
        // Shell text placed before the command, here a PATH assignment that applies to this one
        // run.
        std::string environment;
        int status;
        std::string message_part;
    };
    // The --frame case asks for one frame more than the run has, which must be reported with the
    // number of frames there were. The last case points PATH at a folder that does not exist, so
    // ffmpeg cannot be found.
    const Case cases[] = {
        {"record --esc-at 5 -o " + dir_ + "/a.txt", "", 2, "must end in"},
        {"record --esc-at 5 --bogus -o " + dir_ + "/a.gif", "", 2, "unknown option"},
        {"record --esc-at 5 -o " + dir_ + "/missing/a.gif", "", 2, "cannot write"},
        {"record --esc-at 5 -o " + dir_ + "/missing/a.mp4", "", 2, "cannot write"},
        {"record --esc-at 5 --frame 1 -o " + dir_ + "/missing/a.png", "", 2, "cannot write"},
        {"record --esc-at 5 --frame " + std::to_string(last_frame_after_key(5) + 1) + " -o " + dir_ + "/a.png", "", 2,
         "ended after " + std::to_string(last_frame_after_key(5)) + " frames"},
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
    // A separate folder, because files_in_dir has to come out as 0 and would count the script if
    // it lay in dir_. The array must be writable: mkdtemp puts the name it chose in place of the
    // X's.
    char pattern[] = "/tmp/twirl-fake-ffmpeg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string bin = pattern;
    {
        // The block closes the script before it is made executable and run, so that its whole text
        // is on disk by then.
        std::ofstream script(bin + "/ffmpeg");
        script << "#!/bin/sh\necho 'reading the options' >&2\necho 'Unknown encoder libx264rgb' >&2\nexit 1\n";
    }
    fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
    // PATH holds the script's folder alone, so no installed ffmpeg can be used instead. The script
    // still works, as it names /bin/sh in full and needs only the shell's built-in echo and exit.
    const Result result = run("record --esc-at 70 -o " + dir_ + "/a.mp4", "PATH=" + bin);
    fs::remove_all(bin);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "twirl-render: cannot record " + dir_ + "/a.mp4: ffmpeg failed: Unknown encoder libx264rgb\n");
    EXPECT_EQ(files_in_dir(), 0u);
}

}  // namespace
