// twirl-render record against ffmpeg programs that misbehave: stand-ins on
// PATH that write nothing, write what is no video, stop reading or never
// end. None of them may leave a file in place of the old one, or a process
// behind, or keep twirl-render waiting.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "twirl_render_folder.h"
#include "watched_run.h"

namespace fs = std::filesystem;

namespace {

// Bounds each run, so that a twirl-render that waits forever fails the case
// instead of the whole test (status 124).
const std::string time_bound = "/usr/bin/timeout 30";

class TwirlRenderFfmpeg : public TwirlRenderFolder {
protected:
    void SetUp() override
    {
        TwirlRenderFolder::SetUp();
        char pattern[] = "/tmp/twirl-fake-ffmpeg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        bin_ = pattern;
    }
    void TearDown() override
    {
        fs::remove_all(bin_);
        TwirlRenderFolder::TearDown();
    }

    // An ffmpeg that runs this shell text; the video it is to write is
    // descriptor 3, and $PIDFILE names where it may leave its process id.
    void fake_ffmpeg(const std::string& body)
    {
        std::ofstream script(bin_ + "/ffmpeg");
        script << "#!/bin/sh\nPIDFILE=" << pid_file() << "\n" << body << "\n";
        script.close();
        fs::permissions(bin_ + "/ffmpeg", fs::perms::owner_all);
    }

    std::string pid_file() const { return bin_ + "/pid"; }

    Result record(const std::string& args) { return run(args, "PATH=" + bin_ + " " + time_bound); }

    std::string bin_;
};

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr const char* old_recording = "the recording made before\n";
// The starts of the two containers, as ffmpeg writes them.
constexpr const char* mp4_start = "printf '\\000\\000\\000\\030ftypisom\\000\\000\\002\\000' >&3";
constexpr const char* webm_start = "printf '\\032\\105\\337\\243\\237\\102\\206\\201\\001' >&3";

TEST_F(TwirlRenderFfmpeg, AVideoThatIsNotOneNeverReplacesTheOldFile)
{
    struct Case {
        const char* what;
        const char* ext;
        std::string ffmpeg;
        const char* message_part;
    };
    const Case cases[] = {
        {"reads everything, exits 0, writes nothing", ".mp4", "exec /bin/cat >/dev/null",
         "ffmpeg ended without writing anything"},
        {"the same for WebM", ".webm", "exec /bin/cat >/dev/null", "ffmpeg ended without writing anything"},
        {"writes what is no MP4", ".mp4", "/bin/cat >/dev/null; printf 'not a video at all' >&3",
         "is not an MP4 file"},
        {"writes an MP4 for a WebM", ".webm", std::string("/bin/cat >/dev/null; ") + mp4_start,
         "is not a WebM file"},
        {"writes a WebM for an MP4", ".mp4", std::string("/bin/cat >/dev/null; ") + webm_start,
         "is not an MP4 file"},
        {"stops reading", ".mp4", "echo $$ >$PIDFILE; exec /bin/sleep 600", "ffmpeg stopped taking frames"},
        {"never exits", ".webm", "/bin/cat >/dev/null; echo $$ >$PIDFILE; exec /bin/sleep 600",
         "ffmpeg did not finish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string video = dir_ + "/a" + c.ext;
        std::ofstream(video) << old_recording;
        fs::remove(pid_file());
        fake_ffmpeg(c.ffmpeg);
        const Result result = record("record --esc-at 5 --stall-seconds 2 -o " + video);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.rfind("twirl-render: cannot record " + video + ": ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message_part), std::string::npos) << result.err;
        // The old file is kept, and no temporary file is left beside it.
        EXPECT_EQ(contents(video), old_recording);
        EXPECT_EQ(files_in_dir(), 1u);
        if (fs::exists(pid_file())) {
            const pid_t ffmpeg = static_cast<pid_t>(std::stol(contents(pid_file())));
            EXPECT_EQ(::kill(ffmpeg, 0), -1) << "ffmpeg " << ffmpeg << " is still there";
            EXPECT_EQ(errno, ESRCH);
            ::kill(ffmpeg, SIGKILL);
        }
        fs::remove(video);
    }
}

// The same stand-in, writing the start of the right container, is taken:
// the checks refuse what is wrong, not everything.
TEST_F(TwirlRenderFfmpeg, AVideoThatBeginsAsItsContainerReplacesTheOldFile)
{
    for (const auto& [ext, start] : {std::pair{".mp4", mp4_start}, std::pair{".webm", webm_start}}) {
        SCOPED_TRACE(ext);
        const std::string video = dir_ + "/a" + ext;
        std::ofstream(video) << old_recording;
        fake_ffmpeg(std::string("/bin/cat >/dev/null; ") + start);
        const Result result = record("record --esc-at 5 --stall-seconds 2 -o " + video);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::string written = contents(video);
        EXPECT_NE(written, old_recording);
        EXPECT_EQ(written.size(), std::string(ext) == ".mp4" ? 16u : 9u);
        EXPECT_EQ(files_in_dir(), 1u);
        fs::remove(video);
    }
}

// Off a terminal, a long recording says how far it has got every few
// seconds: here an ffmpeg that takes 6 s to start reading holds the run up,
// within the default stall limit, and the default run is recorded.
TEST_F(TwirlRenderFfmpeg, OffATerminalProgressIsALineEveryFewSeconds)
{
    fake_ffmpeg(std::string("/bin/sleep 6; /bin/cat >/dev/null; ") + mp4_start);
    const std::string video = dir_ + "/a.mp4";
    const Result result = record("record -o " + video);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(video));
    std::istringstream lines(result.err);
    size_t seen = 0;
    for (std::string text; std::getline(lines, text); ++seen) {
        unsigned long long expected = 0;
        EXPECT_TRUE(is_progress_line(text, &expected)) << text;
        EXPECT_EQ(expected, watched_frames) << text;
    }
    EXPECT_GE(seen, 1u) << result.err;
}

}  // namespace
