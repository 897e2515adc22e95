// The shipped TWIRL.EXE, byte for byte as built, run on an emulated 386 and
// compared with the host build of the same sources: every frame buffer and
// every palette (by their SHA-256 in the trace), the frame count, the end
// screen, the cursor, the exit code and the keys left, for the scripts that
// twirl-render runs; and the vector table as the program found it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "demo/frame_loop.h"
#include "emulated_pc.h"
#include "golden.h"
#include "virtual_pc_machine.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> split_words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The symbols of TWIRL.map that the checks need: the kernel's loop, the
// interrupt entry, the working storage, the stack and the near segment's
// size.
std::map<std::string, uint32_t> read_map_symbols(const std::string& path)
{
    static const char* const wanted[] = {"dos_row_pass", "dos_row_pass_end", "dos_interrupt_entry", "dos_bss_start", "dos_bss_end",
                                         "dos_stack_top", "dos_near_paragraphs"};
    std::map<std::string, uint32_t> symbols;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> words = split_words(line);
        if (words.size() < 2 || words[0].rfind("0x", 0) != 0) {
            continue;
        }
        for (const char* name : wanted) {
            if (words[1] == name) {
                symbols[name] = static_cast<uint32_t>(std::stoul(words[0], nullptr, 16));
            }
        }
    }
    return symbols;
}

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/twirl-dos-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    ~TemporaryFolder()
    {
        if (!path_.empty()) {
            fs::remove_all(path_);
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The host build's trace of the script, from twirl-render.
bool host_trace(const std::string& script, std::string& trace, std::string& error)
{
    TemporaryFolder folder;
    const std::string trace_path = folder.path() + "/host.jsonl";
    const std::string command =
        std::string(TWIRL_RENDER_PATH) + " run " + script + " --trace " + trace_path + " 2>" + folder.path() + "/err";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream err(folder.path() + "/err");
        std::stringstream text;
        text << err.rdbuf();
        error = "twirl-render " + script + " failed: " + text.str();
        return false;
    }
    std::ifstream in(trace_path);
    std::stringstream text;
    text << in.rdbuf();
    trace = text.str();
    return true;
}

RunScript parse_script(const std::string& script)
{
    std::vector<std::string> args = split_words("run " + script);
    std::string error;
    const auto command = parse_arguments(args, error);
    EXPECT_TRUE(command) << error;
    return command ? command->run.script : RunScript();
}

// Line by line, so that a failure names the first frame that differs.
void expect_same_trace(const EmulatedRun& run, const std::string& host)
{
    const std::vector<std::string> host_lines = split_lines(host);
    const std::vector<std::string> dos_lines = split_lines(run.trace);
    const size_t common = std::min(host_lines.size(), dos_lines.size());
    for (size_t i = 0; i < common; ++i) {
        ASSERT_EQ(dos_lines[i], host_lines[i]) << "first difference in trace line " << i;
    }
    ASSERT_EQ(dos_lines.size(), host_lines.size());
}

struct Script {
    const char* name;
    std::string args;
    uint64_t first_key_frame;  // the frame whose poll counts the first key (1 for a key typed ahead)
    size_t keys_left;
};

// Noise: Ctrl+Alt+Del pressed and released, Shift+A, E0 keys, Pause, Ctrl+Break and the keyboard's
// FAh reply, none of which may reach the BIOS.
const Script scripts[] = {
    {"EscAtFrame1", "--esc-at 1", 1, 0},
    {"EscAtFrame64", "--esc-at 64", 64, 0},
    {"EscAtFrame65", "--esc-at 65", 65, 0},
    {"EscAtFrame300", "--esc-at 300", 300, 0},
    {"TypedAhead", "--typed-ahead", 1, 0},
    {"NoiseBeforeEsc",
     "--scancodes 10:1D,38,53,D3,B8,9D --scancodes 30:2A,1E,9E,AA,E0,48,E0,C8,E0,2A,E0,52,E0,D2,E0,AA "
     "--scancodes 50:E1,1D,45,E1,9D,C5,E0,46,E0,C6 --scancodes 70:FA,1E,9E,FA --esc-at 70",
     70, 0},
    // Esc again and Ctrl+Esc while it fades out, three Esc in its last frame: one is read, two are left.
    {"KeysDuringTheFadeOut",
     "--esc-at 66 --esc-at 80 --scancodes " + std::to_string(last_frame_after_key(66) - 30) +
         ":1D,01,81,9D --scancodes " + std::to_string(last_frame_after_key(66)) + ":01,81,01,81,01,81",
     66, 2},
};

constexpr uint64_t max_frames = 1000;

std::string with_limit(const Script& script)
{
    return script.args + " --max-frames " + std::to_string(max_frames);
}

class DosExecutable : public ::testing::Test {
protected:
    void SetUp() override
    {
        exe_ = read_bytes(TWIRL_DOS_EXE_PATH);
        ASSERT_FALSE(exe_.empty()) << "no TWIRL.EXE at " << TWIRL_DOS_EXE_PATH;
        symbols_ = read_map_symbols(TWIRL_DOS_MAP_PATH);
        ASSERT_EQ(symbols_.size(), 7u) << "TWIRL.map lacks symbols";
    }

    std::vector<uint8_t> exe_;
    std::map<std::string, uint32_t> symbols_;
};

TEST_F(DosExecutable, IsAnMzFileWithTheTextureInABlockOfItsOwn)
{
    MzImage image;
    std::string error;
    ASSERT_TRUE(parse_mz(exe_, image, error)) << error;
    EXPECT_EQ(image.file_bytes, exe_.size());
    EXPECT_EQ(image.relocations, 0u);
    // The texture is the first 64 KiB of the load image, so it starts on a
    // paragraph and fills one segment; the near segment follows it.
    const std::vector<uint8_t> texture = read_bytes(std::string(TWIRL_ASSETS_DIR) + "/texture.raw");
    ASSERT_EQ(texture.size(), 65536u);
    ASSERT_GT(image.load_module.size(), texture.size());
    EXPECT_TRUE(std::equal(texture.begin(), texture.end(), image.load_module.begin()));
    EXPECT_EQ(image.cs, 0x1000u);
    EXPECT_EQ(image.ss, image.cs);
    EXPECT_EQ(image.sp, symbols_["dos_stack_top"]);
    EXPECT_GE(symbols_["dos_stack_top"] - symbols_["dos_bss_end"], 512u);
    // After the load image: the rest of the near segment (working storage
    // and stack), then the 64 KiB of rotated_texture.
    const uint32_t near_loaded_paragraphs = static_cast<uint32_t>(image.load_module.size() - texture.size()) / 16;
    EXPECT_EQ(image.min_extra_paragraphs, symbols_["dos_near_paragraphs"] - near_loaded_paragraphs + 0x1000);
    EXPECT_LE(symbols_["dos_near_paragraphs"], 0x1000u);
}

class DosRun : public DosExecutable, public ::testing::WithParamInterface<Script> {
protected:
    void check_run(const Script& script, const EmulatorOptions& options)
    {
        std::string expected;
        std::string error;
        ASSERT_TRUE(host_trace(with_limit(script), expected, error)) << error;

        const EmulatedRun run = run_on_emulated_pc(exe_, parse_script(with_limit(script)), options);
        ASSERT_EQ(run.emulation_error, "");
        ASSERT_TRUE(run.record.report.terminated);

        expect_same_trace(run, expected);
        if (HasFatalFailure()) {
            return;
        }

        const uint64_t frames = last_frame_after_key(script.first_key_frame);
        EXPECT_EQ(run.record.frames, frames);
        EXPECT_EQ(run.record.report.keys_left, script.keys_left);
        EXPECT_EQ(run.record.report.exit_code, 0u);
        EXPECT_EQ(run.record.report.end_screen.video_mode, 3u);
        EXPECT_EQ(run.record.report.end_screen.cursor_row, 22u);
        EXPECT_EQ(run.record.report.end_screen.cursor_column, 79u);
        EXPECT_EQ(run.record.ctrl_alt_del_presses, 0u);

        // The keyboard vector: the BIOS's at the start-up upload, the program's
        // entry routine in every frame, and the whole table as it was at the end.
        ASSERT_EQ(run.keyboard_vector_at_upload.size(), frames + 1);
        EXPECT_EQ(run.keyboard_vector_at_upload[0].segment, VirtualPcMachine::bios_keyboard_handler.segment);
        EXPECT_EQ(run.keyboard_vector_at_upload[0].offset, VirtualPcMachine::bios_keyboard_handler.offset);
        for (size_t frame = 1; frame < run.keyboard_vector_at_upload.size(); ++frame) {
            ASSERT_EQ(run.keyboard_vector_at_upload[frame].segment, run.code_segment) << "frame " << frame;
            ASSERT_EQ(run.keyboard_vector_at_upload[frame].offset, symbols_["dos_interrupt_entry"]) << "frame " << frame;
        }
        EXPECT_TRUE(run.vectors_at_end == run.vectors_at_start) << "the vector table was not restored";
    }
};

class DosGoldenRun : public DosExecutable, public ::testing::WithParamInterface<GoldenCase> {};

// TWIRL.EXE's trace against the golden one; a differing frame is drawn
// from a second emulated run beside the expected picture.
TEST_P(DosGoldenRun, MatchesTheGoldenTrace)
{
    const GoldenCase& c = GetParam();
    const EmulatedRun run = run_on_emulated_pc(exe_, golden_script(c), EmulatorOptions());
    ASSERT_EQ(run.emulation_error, "");
    const std::vector<uint8_t>& exe = exe_;
    const PictureSource pictures = [&](uint64_t wanted, ShownPicture& picture) {
        EmulatorOptions options;
        options.frame_sink = [&](uint64_t frame, const uint8_t* pixels, const uint8_t* palette) {
            if (frame == wanted) {
                picture.pixels.assign(pixels, pixels + frame_buffer_bytes);
                picture.palette.assign(palette, palette + palette_bytes);
            }
        };
        run_on_emulated_pc(exe, golden_script(c), options);
        return !picture.pixels.empty();
    };
    EXPECT_EQ(compare_with_golden(c.name, run.trace, pictures, TWIRL_PICTURE_DIR), "");
}

INSTANTIATE_TEST_SUITE_P(Golden, DosGoldenRun, ::testing::ValuesIn(golden_cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& shown) { return shown.param.name; });

TEST_P(DosRun, MatchesTheHostBuild)
{
    check_run(GetParam(), EmulatorOptions());
}

// A BIOS that keeps only the low words its interface promises (and from
// int 10h not even CX, SI, DI and BP) changes nothing either: every BIOS
// call gives up all that the BIOS may change.
TEST_P(DosRun, MatchesTheHostBuildOnABiosThatChangesRegisters)
{
    EmulatorOptions options;
    options.bios_changes_registers = true;
    check_run(GetParam(), options);
}

INSTANTIATE_TEST_SUITE_P(Scripts, DosRun, ::testing::ValuesIn(scripts),
                         [](const ::testing::TestParamInfo<Script>& param) { return std::string(param.param.name); });

// Keyboard interrupts that come in the middle of a frame's drawing, inside
// the row kernel (whose registers, 32-bit halves, es and fs among them, the
// interrupt entry must give back), change no byte: held back into the next
// frame, every byte arrives one frame later than the host's script says, which
// is the host's run with every frame number one higher.
TEST_F(DosExecutable, InterruptsInsideTheRendererChangeNothing)
{
    const char* const emulated = "--scancodes 20:1D,38,53,D3,B8,9D --scancodes 40:E0,48,E0,C8,1E,9E,2A,AA "
                                 "--esc-at 70 --max-frames 1000";
    const char* const host = "--scancodes 21:1D,38,53,D3,B8,9D --scancodes 41:E0,48,E0,C8,1E,9E,2A,AA "
                             "--esc-at 71 --max-frames 1000";
    std::string expected;
    std::string error;
    ASSERT_TRUE(host_trace(host, expected, error)) << error;

    EmulatorOptions options;
    options.interrupt_delay_blocks = 5000;
    const EmulatedRun run = run_on_emulated_pc(exe_, parse_script(emulated), options);
    ASSERT_EQ(run.emulation_error, "");
    expect_same_trace(run, expected);
    EXPECT_EQ(run.record.frames, last_frame_after_key(71));

    const uint32_t kernel_begin = run.code_segment * 16u + symbols_["dos_row_pass"];
    const uint32_t kernel_end = run.code_segment * 16u + symbols_["dos_row_pass_end"];
    const auto in_kernel = std::count_if(run.keyboard_interrupted_at.begin(), run.keyboard_interrupted_at.end(),
                                         [&](uint32_t at) { return at >= kernel_begin && at < kernel_end; });
    std::printf("%lld of %llu keyboard interrupts came inside the row kernel's loop\n", static_cast<long long>(in_kernel),
                static_cast<unsigned long long>(run.keyboard_interrupts));
    EXPECT_EQ(run.keyboard_interrupts, 16u);
    EXPECT_GE(in_kernel, 8);
}

// The renderer's cost, counted instruction by instruction on the emulated
// processor: the kernel's loop, and the frame loop from one palette upload to
// the next (frame 1 also holds the rotated texture's build and the filter's
// install, so it is counted apart). The figures are printed for the record.
TEST_F(DosExecutable, FrameLoopTakesAtMostSixInstructionsAPixel)
{
    EmulatorOptions options;
    options.count_instructions = true;
    options.kernel_begin = static_cast<uint16_t>(symbols_["dos_row_pass"]);
    options.kernel_end = static_cast<uint16_t>(symbols_["dos_row_pass_end"]);
    const EmulatedRun run = run_on_emulated_pc(exe_, parse_script("--esc-at 64"), options);
    ASSERT_EQ(run.emulation_error, "");
    ASSERT_EQ(run.record.frames, last_frame_after_key(64));
    ASSERT_EQ(run.instructions_per_upload.size(), run.record.frames + 1);

    constexpr double pixels = frame_buffer_bytes;
    const uint64_t drawn = run.record.frames;
    uint64_t loop_total = 0;
    uint64_t least = ~uint64_t{0};
    uint64_t most = 0;
    for (size_t frame = 2; frame < run.instructions_per_upload.size(); ++frame) {
        const uint64_t count = run.instructions_per_upload[frame];
        loop_total += count;
        least = std::min(least, count);
        most = std::max(most, count);
    }
    const double loop_frames = static_cast<double>(drawn - 1);
    const double per_frame = static_cast<double>(loop_total) / loop_frames;
    const double per_pixel = per_frame / pixels;
    const double kernel_per_pixel = static_cast<double>(run.kernel_instructions) / (static_cast<double>(drawn) * pixels);
    std::printf("instructions: %llu in all; %llu to the start-up upload; %llu to the end of frame 1 (rotated "
                "texture, filter, first frame)\n",
                static_cast<unsigned long long>(run.instructions),
                static_cast<unsigned long long>(run.instructions_per_upload[0]),
                static_cast<unsigned long long>(run.instructions_per_upload[1]));
    std::printf("frame loop, frames 2 to %llu: %.1f a frame (%llu to %llu), %.4f a pixel; row kernel's loop: %.4f a "
                "pixel\n",
                static_cast<unsigned long long>(drawn), per_frame, static_cast<unsigned long long>(least),
                static_cast<unsigned long long>(most), per_pixel, kernel_per_pixel);
    RecordProperty("instructions_per_frame", std::to_string(per_frame));
    RecordProperty("instructions_per_pixel", std::to_string(per_pixel));
    RecordProperty("kernel_instructions_per_pixel", std::to_string(kernel_per_pixel));

    // 23 instructions for every four pixels, in every row of every frame.
    EXPECT_EQ(run.kernel_instructions, drawn * (frame_buffer_bytes / 4) * 23);
    EXPECT_LE(most, 6u * frame_buffer_bytes);
}

// The rotated texture lies in the 64 KiB block that the header reserved after
// the near segment, inside the memory DOS gave the program.
TEST_F(DosExecutable, RotatedTextureFillsTheBlockAfterTheNearSegment)
{
    const std::vector<uint8_t> texture = read_bytes(std::string(TWIRL_ASSETS_DIR) + "/texture.raw");
    ASSERT_EQ(texture.size(), 65536u);
    const EmulatedRun run = run_on_emulated_pc(exe_, parse_script("--typed-ahead"), EmulatorOptions());
    ASSERT_EQ(run.emulation_error, "");
    ASSERT_EQ(run.memory_at_end.size(), VirtualPcMachine::memory_bytes);

    const uint32_t block = (run.code_segment + symbols_["dos_near_paragraphs"]) * 16u;
    const uint32_t psp = run.psp_segment * 16u;
    const uint32_t memory_end = (uint32_t{run.memory_at_end[psp + 2]} | uint32_t{run.memory_at_end[psp + 3]} << 8) * 16u;
    ASSERT_LE(block + 65536u, memory_end);
    for (uint32_t j = 0; j < 256; ++j) {
        for (uint32_t k = 0; k < 256; ++k) {
            ASSERT_EQ(run.memory_at_end[block + j * 256 + k], texture[k * 256 + ((256 - j) & 0xFF)])
                << "row " << j << ", column " << k;
        }
    }
}

}  // namespace

namespace {

// The working storage is zero at load because the start-up code clears it,
// not because the memory happened to be: loaded over two different patterns
// of garbage, the program holds the same working storage when start-up
// sends its black palette, and the whole run is the same.
TEST_F(DosExecutable, StartUpClearsTheWorkingStorageWhateverTheMemoryHeld)
{
    EmulatorOptions first;
    first.garbage_seed = 0x5D;
    EmulatorOptions second;
    second.garbage_seed = 0xA2;
    const RunScript script = parse_script("--esc-at 5 --max-frames 200");
    const EmulatedRun a = run_on_emulated_pc(exe_, script, first);
    const EmulatedRun b = run_on_emulated_pc(exe_, script, second);
    ASSERT_EQ(a.emulation_error, "");
    ASSERT_EQ(b.emulation_error, "");

    const uint32_t near_segment = a.code_segment * 16u;
    const uint32_t bss_start = near_segment + symbols_["dos_bss_start"];
    const uint32_t bss_end = near_segment + symbols_["dos_bss_end"];
    ASSERT_LT(bss_start, bss_end);
    ASSERT_LE(bss_end, a.memory_at_first_upload.size());
    ASSERT_EQ(b.memory_at_first_upload.size(), a.memory_at_first_upload.size());
    size_t differing_garbage = 0;
    for (uint32_t at = bss_start; at < bss_end; ++at) {
        ASSERT_EQ(a.memory_at_first_upload[at], b.memory_at_first_upload[at]) << "working storage byte " << at - near_segment;
        differing_garbage += static_cast<uint8_t>(at * 7u + first.garbage_seed) !=
                             static_cast<uint8_t>(at * 7u + second.garbage_seed);
    }
    // The two loads really did put different bytes there.
    EXPECT_EQ(differing_garbage, bss_end - bss_start);
    EXPECT_EQ(a.trace, b.trace);
}

}  // namespace

namespace {

struct OlderProcessor {
    const char* name;
    Processor processor;
};

class DosOnAnOlderProcessor : public DosExecutable, public ::testing::WithParamInterface<OlderProcessor> {};

// On an 8086 or a 286 the program tells so in one line and ends with
// status 1 before its first 386 instruction: nothing of the demo runs.
TEST_P(DosOnAnOlderProcessor, SaysItNeedsA386AndEnds)
{
    EmulatorOptions options;
    options.processor = GetParam().processor;
    const EmulatedRun run = run_on_emulated_pc(exe_, parse_script("--max-frames 10"), options);
    ASSERT_EQ(run.emulation_error, "");
    EXPECT_TRUE(run.record.report.terminated);
    EXPECT_EQ(run.record.report.exit_code, 1u);
    EXPECT_EQ(run.dos_output, "twirl needs a 386 or later.\r\n");
    EXPECT_EQ(run.record.frames, 0u);
    EXPECT_TRUE(run.record.video_modes_set.empty());
    EXPECT_EQ(run.vectors_at_end, run.vectors_at_start);
}

const OlderProcessor older_processors[] = {{"An8086", Processor::i8086}, {"A286", Processor::i286}};

INSTANTIATE_TEST_SUITE_P(Processors, DosOnAnOlderProcessor, ::testing::ValuesIn(older_processors),
                         [](const ::testing::TestParamInfo<OlderProcessor>& param) { return std::string(param.param.name); });

}  // namespace
