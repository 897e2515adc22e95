#include "video_recorder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "data/types.h"
#include "platform/pc_types.h"
#include "png_writer.h"
#include "vga_timing.h"

extern char** environ;

namespace {

bool write_all(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// ffmpeg's arguments after the program name, for raw frames of the given
// scale on stdin, written to output.
std::vector<std::string> ffmpeg_arguments(VideoContainer container, PictureScale scale, const std::string& output)
{
    std::vector<std::string> args = {
        "-hide_banner", "-nostats", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgb24",
        "-video_size", std::to_string(scale.width()) + "x" + std::to_string(scale.height()),
        "-framerate", std::to_string(vga_rate_numerator) + "/" + std::to_string(vga_rate_denominator),
        "-i", "pipe:0"};
    if (container == VideoContainer::mp4) {
        // H.264 in RGB at quantizer 0: lossless.
        args.insert(args.end(), {"-c:v", "libx264rgb", "-qp", "0", "-pix_fmt", "rgb24", "-movflags", "+faststart",
                                 "-f", "mp4"});
    } else {
        // VP9 lossless in planar RGB (profile 1).
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-lossless", "1", "-pix_fmt", "gbrp", "-row-mt", "1",
                                 "-deadline", "good", "-cpu-used", "4", "-f", "webm"});
    }
    args.push_back(output);
    return args;
}

}  // namespace

VideoRecorder::~VideoRecorder()
{
    if (pipe_ >= 0) {
        ::close(pipe_);
    }
    if (child_ > 0) {
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (log_ >= 0) {
        ::close(log_);
    }
}

bool VideoRecorder::open(const std::string& path, std::string& error)
{
    path_ = path;
    return file_.open(path, error);
}

bool VideoRecorder::start(VideoContainer container, PictureScale scale, std::string& error)
{
    const std::string& path = path_;
    scale_ = scale;
    // A failing ffmpeg closes its end of the pipe; the write then fails
    // with EPIPE and ffmpeg's own message is shown, instead of a signal.
    std::signal(SIGPIPE, SIG_IGN);

    FILE* log = std::tmpfile();
    int fds[2];
    if (!log || pipe2(fds, O_CLOEXEC) != 0) {
        error = "cannot record " + path + ": " + std::strerror(errno);
        if (log) {
            std::fclose(log);
        }
        return false;
    }
    log_ = ::fcntl(fileno(log), F_DUPFD_CLOEXEC, 0);
    std::fclose(log);

    const std::vector<std::string> args = ffmpeg_arguments(container, scale, file_.writable_path());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log_, STDERR_FILENO);
    const int spawned = posix_spawnp(&child_, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    pipe_ = fds[1];
    if (spawned != 0) {
        child_ = -1;
        if (spawned == ENOENT) {
            error = "cannot record " + path + ": the ffmpeg program is not installed (Debian package ffmpeg)";
        } else {
            error = "cannot record " + path + ": cannot start ffmpeg: " + std::strerror(spawned);
        }
        return false;
    }
    return true;
}

std::string VideoRecorder::ffmpeg_says() const
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    off_t offset = 0;
    while ((got = ::pread(log_, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
        offset += got;
    }
    // The last line that says something, kept on one line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    const size_t start = text.find_last_of("\r\n");
    return start == std::string::npos ? text : text.substr(start + 1);
}

bool VideoRecorder::wait_for_ffmpeg(std::string& error)
{
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
    }
    child_ = -1;
    if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string said = ffmpeg_says();
        error = "cannot record " + path_ + ": ffmpeg failed" + (said.empty() ? std::string() : ": " + said);
        return false;
    }
    return true;
}

bool VideoRecorder::add_frame(const uint8_t* indices, const uint8_t* palette, std::string& error)
{
    const std::vector<uint8_t> rgb = indices_to_rgb(indices, frame_buffer_bytes, palette);
    const std::vector<uint8_t> scaled = scale_frame(rgb.data(), 3, scale_);
    if (!write_all(pipe_, scaled.data(), scaled.size())) {
        wait_for_ffmpeg(error);
        if (error.empty()) {
            error = "cannot record " + path_ + ": ffmpeg stopped reading frames";
        }
        return false;
    }
    return true;
}

bool VideoRecorder::finish(std::string& error)
{
    return wait_for_ffmpeg(error) && file_.commit(error);
}
