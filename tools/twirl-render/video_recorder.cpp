#include "video_recorder.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosts/console/fd_write.h"
#include "platform/pc_types.h"
#include "png_writer.h"
#include "temporary_files.h"
#include "vga_timing.h"

namespace {

// Where ffmpeg finds the output: the descriptor it inherits, opened again
// through /proc, as the MP4 muxer reopens its output to move the index to
// the front.
constexpr int output_descriptor = 3;

// The bit rate a 640x480 video for sharing keeps under (30 s in 9 MB); other
// sizes in proportion to their pixels.
constexpr uint64_t shared_bits_per_second_640x480 = 2400000;

// The encoder's frames in flight are bounded so that every size records in
// at most 2 GiB, twirl-render and ffmpeg together: each frame thread, each
// frame of look-ahead and each reference holds frames of the full size.
// Up to 1600x1200 a thread a processor fits, up to 16 (about 1 GiB);
// larger pictures get fewer threads and, past 3200x2400, no look-ahead,
// B-frames or second reference (6400x4800: 1 GiB for sharing, 1.4 GiB
// lossless).
struct EncoderBounds {
    unsigned threads = 0;
    std::string x264_params;   // empty: the preset's
    unsigned vp9_lag = 0;      // frames the VP9 encoder looks ahead; 0: its own choice
};

EncoderBounds encoder_bounds(PictureScale scale, bool lossless)
{
    const uint64_t pixels = static_cast<uint64_t>(scale.width()) * scale.height();
    if (pixels <= picture_scale(false, 1).pixels()) {
        const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
        return {static_cast<unsigned>(std::clamp(processors, 1L, 16L)), {}, 0};
    }
    if (pixels <= picture_scale(false, 2).pixels()) {
        return {4, "rc-lookahead=10:sync-lookahead=0", 5};
    }
    return {lossless ? 1u : 2u, "rc-lookahead=0:sync-lookahead=0:bframes=0:ref=1", 1};
}

// ffmpeg's arguments after the program name, for raw frames of the given
// scale on stdin, written to the output descriptor.
std::vector<std::string> ffmpeg_arguments(VideoContainer container, PictureScale scale, bool lossless)
{
    std::vector<std::string> args = {
        "-hide_banner", "-nostats", "-nostdin", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgb24",
        "-video_size", std::to_string(scale.width()) + "x" + std::to_string(scale.height()),
        "-framerate", std::to_string(vga_rate_numerator) + "/" + std::to_string(vga_rate_denominator),
        "-i", "pipe:0"};
    const EncoderBounds bounds = encoder_bounds(scale, lossless);
    args.insert(args.end(), {"-threads", std::to_string(bounds.threads)});
    const uint64_t pixels = static_cast<uint64_t>(scale.width()) * scale.height();
    const uint64_t rate = std::max<uint64_t>(shared_bits_per_second_640x480 * pixels / (640 * 480), 200000);
    const std::string max_rate = std::to_string(rate);
    const std::string buffer = std::to_string(2 * rate);
    // Untagged 4:2:0 is read as BT.601 at small sizes and BT.709 at large
    // ones; ffmpeg converts with BT.601, so every size says so.
    const std::vector<std::string> bt601 = {"-colorspace", "smpte170m", "-color_primaries", "smpte170m",
                                            "-color_trc", "smpte170m", "-color_range", "tv"};
    if (container == VideoContainer::mp4) {
        if (lossless) {
            // H.264 in RGB at quantizer 0.
            args.insert(args.end(), {"-c:v", "libx264rgb", "-qp", "0", "-pix_fmt", "rgb24"});
        } else {
            // Constant quality, capped for the size; High profile 4:2:0.
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "23", "-maxrate", max_rate,
                                     "-bufsize", buffer, "-pix_fmt", "yuv420p"});
            args.insert(args.end(), bt601.begin(), bt601.end());
        }
        if (!bounds.x264_params.empty()) {
            args.insert(args.end(), {"-x264-params", bounds.x264_params});
        }
        args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4"});
    } else {
        if (lossless) {
            // VP9 lossless in planar RGB (profile 1).
            args.insert(args.end(), {"-c:v", "libvpx-vp9", "-lossless", "1", "-pix_fmt", "gbrp"});
        } else {
            // Constrained quality: the bit rate is the cap.
            args.insert(args.end(), {"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", max_rate, "-pix_fmt", "yuv420p"});
            args.insert(args.end(), bt601.begin(), bt601.end());
        }
        // The real-time speed settings: the good ones are three to four
        // times slower here for files a tenth smaller.
        args.insert(args.end(), {"-row-mt", "1", "-tile-columns", "2", "-deadline", "realtime", "-cpu-used",
                                 lossless ? "6" : "8"});
        if (bounds.vp9_lag != 0) {
            args.insert(args.end(), {"-lag-in-frames", std::to_string(bounds.vp9_lag)});
        }
        args.insert(args.end(), {"-f", "webm"});
    }
    args.push_back("/proc/self/fd/" + std::to_string(output_descriptor));
    return args;
}

// The ffmpeg program on PATH, as the shell would find it; empty if none.
std::string find_ffmpeg()
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t colon = std::min(folders.find(':', start), folders.size());
        std::string folder = folders.substr(start, colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/ffmpeg";
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = colon + 1;
    }
    return {};
}

// Puts fd at target in a child, open across exec.
void place_descriptor(int fd, int target)
{
    if (fd == target) {
        ::fcntl(fd, F_SETFD, 0);
    } else {
        ::dup2(fd, target);
    }
}

}  // namespace

VideoRecorder::~VideoRecorder()
{
    if (pipe_ >= 0) {
        ::close(pipe_);
    }
    if (child_ > 0) {
        // Left unfinished: the file is not wanted.
        ::kill(child_, SIGKILL);
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
        const CleanupSignalsHeld held;
        forget_child();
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

bool VideoRecorder::start(VideoContainer container, PictureScale scale, bool lossless, std::string& error)
{
    const std::string& path = path_;
    scale_ = scale;
    row_.resize(static_cast<size_t>(scale.width()) * 3);
    // A failing ffmpeg closes its end of the pipe; the write then fails
    // with EPIPE and ffmpeg's own message is shown, instead of a signal.
    std::signal(SIGPIPE, SIG_IGN);

    const std::string program = find_ffmpeg();
    if (program.empty()) {
        error = "cannot record " + path + ": the ffmpeg program is not installed (Debian package ffmpeg)";
        return false;
    }
    FILE* log = std::tmpfile();
    int fds[2];
    int exec_status[2];
    if (!log || pipe2(fds, O_CLOEXEC) != 0 || pipe2(exec_status, O_CLOEXEC) != 0) {
        error = "cannot record " + path + ": " + std::strerror(errno);
        if (log) {
            std::fclose(log);
        }
        return false;
    }
    log_ = ::fcntl(fileno(log), F_DUPFD_CLOEXEC, 0);
    std::fclose(log);

    const std::vector<std::string> args = ffmpeg_arguments(container, scale, lossless);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    const int output = file_.descriptor();
    const int log_fd = log_;
    const pid_t parent = ::getpid();
    int spawn_error = 0;
    {
        // No signal between fork and the child's registration: it would end
        // this process and leave the child behind.
        const CleanupSignalsHeld held;
        child_ = fork();
        if (child_ == 0) {
            // Only async-signal-safe calls until exec. The encoder dies with
            // this process, even by SIGKILL.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                _exit(127);
            }
            std::signal(SIGPIPE, SIG_DFL);
            place_descriptor(fds[0], STDIN_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, STDOUT_FILENO);
            }
            place_descriptor(log_fd, STDERR_FILENO);
            place_descriptor(output, output_descriptor);
            sigprocmask(SIG_SETMASK, &held.caller_mask(), nullptr);
            ::execv(program.c_str(), argv.data());
            const int code = errno;
            [[maybe_unused]] const ssize_t told = ::write(exec_status[1], &code, sizeof code);
            _exit(127);
        }
        if (child_ > 0) {
            remember_child(child_);
        } else {
            spawn_error = errno;
        }
    }
    ::close(fds[0]);
    ::close(exec_status[1]);
    pipe_ = fds[1];
    if (child_ < 0) {
        ::close(exec_status[0]);
        child_ = -1;
        error = "cannot record " + path + ": cannot start ffmpeg: " + std::strerror(spawn_error);
        return false;
    }
    // The write end closes at exec; a code before that is exec's failure.
    int code = 0;
    ssize_t got;
    while ((got = ::read(exec_status[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(exec_status[0]);
    if (got == static_cast<ssize_t>(sizeof code)) {
        wait_for_ffmpeg(error);
        error = "cannot record " + path + ": cannot start ffmpeg: " + std::strerror(code);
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
    // Waited for without reaping, so that a signal meanwhile still finds the
    // child to end; reaped and forgotten as one step.
    siginfo_t info {};
    while (waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    int status = 0;
    pid_t waited;
    {
        const CleanupSignalsHeld held;
        while ((waited = waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
        }
        forget_child();
        child_ = -1;
    }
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
    for (uint32_t y = 0; y < vga_graphics_height; ++y) {
        scale_row(rgb.data(), 3, y, scale_, row_.data());
        for (uint32_t row = scale_.first_row(y); row < scale_.first_row(y + 1); ++row) {
            if (!write_all(pipe_, row_.data(), row_.size())) {
                wait_for_ffmpeg(error);
                if (error.empty()) {
                    error = "cannot record " + path_ + ": ffmpeg stopped reading frames";
                }
                return false;
            }
        }
    }
    return true;
}

bool VideoRecorder::finish(std::string& error)
{
    return wait_for_ffmpeg(error) && file_.commit(error);
}
