// twirl-render's runs against the golden traces, and the golden data
// against itself: every stored frame and palette is what its hash says.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "demo/frame_loop.h"
#include "fresh_program.h"
#include "golden.h"
#include "hosts/lab/sha256.h"
#include "platform/pc_types.h"

namespace {

std::string run_twirl_render(const GoldenCase& c)
{
    const std::string folder = testing::TempDir();
    const std::string trace_path = folder + "/golden-" + c.name + ".jsonl";
    std::string command = TWIRL_RENDER_PATH " run";
    for (const std::string& arg : c.args) {
        command += " " + arg;
    }
    command += " --trace " + trace_path;
    if (std::system(command.c_str()) != 0) {
        return "";
    }
    std::ifstream in(trace_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The headless host's picture of frame N, from a run of the same script.
PictureSource headless_pictures(const GoldenCase& c)
{
    return [c](uint64_t wanted, ShownPicture& picture) {
        bool found = false;
        run_fresh_program(golden_script(c), [&](uint64_t frame, const uint8_t* pixels, const uint8_t* palette) {
            if (frame == wanted) {
                picture.pixels.assign(pixels, pixels + frame_buffer_bytes);
                picture.palette.assign(palette, palette + palette_bytes);
                found = true;
            }
        });
        return found;
    };
}

class GoldenRun : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, TwirlRenderMatchesTheGoldenTrace)
{
    const GoldenCase& c = GetParam();
    const std::string trace = run_twirl_render(c);
    ASSERT_FALSE(trace.empty()) << "twirl-render run failed for " << c.name;
    const std::string mismatch = compare_with_golden(c.name, trace, headless_pictures(c), TWIRL_PICTURE_DIR);
    EXPECT_EQ(mismatch, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun, testing::ValuesIn(golden_cases()),
                         [](const testing::TestParamInfo<GoldenCase>& shown) { return shown.param.name; });

// Every frame line of every golden trace can be drawn from the stored data,
// and the drawing has the hash the line names.
TEST(GoldenData, EveryTracedPictureIsDrawnFromTheStoredData)
{
    size_t checked = 0;
    for (const GoldenCase& c : golden_cases()) {
        std::ifstream in(golden_dir() + "/" + c.name + ".jsonl");
        std::map<std::string, bool> seen;
        for (std::string line; std::getline(in, line);) {
            const size_t f = line.find("\"frame_sha256\":\"");
            const size_t p = line.find("\"palette_sha256\":\"");
            if (f == std::string::npos || p == std::string::npos) {
                continue;
            }
            const std::string frame = line.substr(f + 16, 64);
            const std::string palette = line.substr(p + 18, 64);
            if (seen[frame + palette]) {
                continue;
            }
            seen[frame + palette] = true;
            ShownPicture picture;
            std::string error;
            ASSERT_TRUE(expected_picture(frame, palette, picture, error)) << c.name << ": " << error;
            ASSERT_EQ(to_hex(sha256(picture.pixels.data(), picture.pixels.size())), frame) << c.name << ": " << line;
            ASSERT_EQ(to_hex(sha256(picture.palette.data(), picture.palette.size())), palette) << c.name;
            ++checked;
        }
    }
    // The cycle alone shows each of its pictures and the start-up screen.
    EXPECT_GE(checked, motion_cycle_frames + 1u);
}

}  // namespace
