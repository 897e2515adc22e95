// twirl-render as a user runs it: exit statuses, stderr, and output files
// that appear whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "demo/frame_loop.h"
#include "platform/pc_types.h"
#include "twirl_render_folder.h"

namespace fs = std::filesystem;

namespace {

using TwirlRenderProcess = TwirlRenderFolder;

TEST_F(TwirlRenderProcess, RawFrameHoldsTheIndices)
{
    const Result result = run("frame --zoom 256 --angle 0 --u 0 --v 0 -o " + dir_ + "/f.raw");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fs::file_size(dir_ + "/f.raw"), frame_buffer_bytes);
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(TwirlRenderProcess, BadArgumentsExitTwoWithOneLineAndNoFile)
{
    const std::string cases[] = {
        "frame --zoom 70000 --angle 0 --u 0 --v 0 -o " + dir_ + "/f.png",
        "frame --zoom 1 --angle 0 --u 0 --v 0 -o " + dir_ + "/missing/f.png",
        "run --esc-at 1 --nonsense --trace " + dir_ + "/t.jsonl",
        "run --esc-at 1 --trace " + dir_ + "/missing/t.jsonl",
        "run --esc-at 1 --frames-dir " + dir_ + "/a/b",
    };
    for (const std::string& args : cases) {
        const Result result = run(args);
        EXPECT_EQ(result.status, 2) << args;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(files_in_dir(), 0u) << args;
    }
}

// A run stopped at the frame limit keeps its trace up to there, the last
// line saying where and why; a trace written to standard output alike.
TEST_F(TwirlRenderProcess, FrameLimitExitsThreeAndKeepsTheTraceToWhereItStopped)
{
    const Result result = run("run --max-frames 10 --trace " + dir_ + "/t.jsonl");
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("10 frames"), std::string::npos) << result.err;
    std::ifstream in(dir_ + "/t.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // The start-up upload, one for each of the 10 frames, then the stop.
    ASSERT_EQ(lines.size(), 12u);
    for (size_t frame = 0; frame <= 10; ++frame) {
        EXPECT_EQ(lines[frame].rfind("{\"frame\":" + std::to_string(frame) + ",", 0), 0u) << lines[frame];
    }
    EXPECT_EQ(lines.back(), "{\"stopped\":{\"frames\":10,\"reason\":\"max-frames\"}}");
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(TwirlRenderProcess, TraceHasOneLinePerUploadThenTheEnd)
{
    const Result result = run("run --esc-at 3 --scancodes 4:01 --trace " + dir_ + "/t.jsonl --frames-dir " + dir_ +
                              "/frames");
    ASSERT_EQ(result.status, 0) << result.err;
    std::ifstream in(dir_ + "/t.jsonl");
    std::string line;
    int uploads = 0;
    std::string last;
    while (std::getline(in, line)) {
        if (line.rfind("{\"frame\":", 0) == 0) {
            EXPECT_EQ(line.rfind("{\"frame\":" + std::to_string(uploads) + ",\"frame_sha256\":\"", 0), 0u) << line;
            EXPECT_EQ(line.size(), std::string("{\"frame\":,\"frame_sha256\":\"\",\"palette_sha256\":\"\"}").size() +
                                       std::to_string(uploads).size() + 128)
                << line;
            ++uploads;
        }
        last = line;
    }
    // Esc counted in frame 3 turns the fade-in: as many frames fade out.
    const uint64_t frames = last_frame_after_key(3);
    EXPECT_EQ(uploads, static_cast<int>(frames) + 1);
    EXPECT_EQ(last.rfind("{\"end\":{\"frames\":" + std::to_string(frames) +
                             ",\"video_mode\":3,\"cursor\":[22,79],\"text_sha256\":\"",
                         0),
              0u)
        << last;
    // The Esc sent in frame 4 comes during the fade-out: it is read in frame 5
    // and changes nothing.
    EXPECT_NE(last.find("\"exit_code\":0,\"keys_left\":0}}"), std::string::npos) << last;
    for (uint64_t frame = 1; frame <= frames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/frames/frame-%05d.png", static_cast<int>(frame));
        EXPECT_TRUE(fs::exists(dir_ + name)) << name;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/frames/frame-00000.png"));
}

}  // namespace

namespace {

// However little memory the process may have, it fails with one line and
// status 1 (or cannot even be loaded: 127 or 126), never with an abort.
// Just above the lowest limit it loads at, the first allocation fails before
// anything else could: that window moves with the binary's layout, so it is
// found here, by bisection, and stepped through finely.
TEST_F(TwirlRenderProcess, RunningOutOfMemoryIsOneLineNeverAnAbort)
{
#if defined(TWIRL_SANITIZED)
    GTEST_SKIP() << "the sanitizers' runtimes need more address space than any limit tried here";
#endif
    const auto run_with = [&](int kib) {
        return run("run --esc-at 5 --trace " + dir_ + "/t.jsonl", "ulimit -v " + std::to_string(kib) + ";");
    };
    // The shell's status for a program that could not be loaded (the
    // loader's 127, or 126 where exec itself failed).
    const auto cannot_load = [](const Result& result) { return result.status == 127 || result.status == 126; };
    // The lowest limit it loads at, between one that cannot and one that runs.
    int low = 1024;
    int high = 256 * 1024;
    ASSERT_TRUE(cannot_load(run_with(low)));
    ASSERT_EQ(run_with(high).status, 0);
    while (high - low > 4) {
        const int middle = (low + high) / 2;
        (cannot_load(run_with(middle)) ? low : high) = middle;
    }
    int failed_cleanly = 0;
    int runs_at = 0;
    const auto check = [&](int kib) {
        const Result result = run_with(kib);
        EXPECT_TRUE(result.status == 0 || result.status == 1 || cannot_load(result))
            << "status " << result.status << " with " << kib << " KiB: " << result.err;
        if (result.status == 1) {
            ++failed_cleanly;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << kib << " KiB: " << result.err;
            EXPECT_EQ(result.err.rfind("twirl-render: ", 0), 0u) << kib << " KiB: " << result.err;
        }
        if (result.status == 0 && runs_at == 0) {
            runs_at = kib;
        }
    };
    // 4 KiB steps from just below it to 256 KiB past the first limit it runs
    // at, then coarse steps to 16 MiB.
    int kib = high - 16;
    for (; runs_at == 0 || kib <= runs_at + 256; kib += 4) {
        check(kib);
        ASSERT_LT(kib, high + 64 * 1024) << "no run succeeded within 64 MiB of where it loads";
    }
    for (; kib <= 16 * 1024; kib += 250) {
        check(kib);
    }
    // Some limit let the program load and then ran it out of memory;
    // otherwise this test showed nothing.
    EXPECT_GT(failed_cleanly, 0);
}

}  // namespace
