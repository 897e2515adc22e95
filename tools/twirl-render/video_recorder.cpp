#include "video_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// How often a wait for ffmpeg looks at what it has done; without a pidfd,
// how often it looks whether ffmpeg has ended.
constexpr int look_milliseconds = 100;
constexpr int look_for_end_milliseconds = 10;

// A descriptor that becomes readable when the process ends; -1 where the
// kernel has none.
int open_pidfd(pid_t pid)
{
#if defined(SYS_pidfd_open)
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// The processor time the process has used, in clock ticks; 0 when it
// cannot be read.
unsigned long long processor_ticks(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) {
        return 0;
    }
    text[got] = '\0';
    // The name in parentheses may hold anything; utime and stime are the
    // 12th and 13th fields after it.
    const char* after_name = std::strrchr(text, ')');
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (!after_name ||
        std::sscanf(after_name + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) {
        return 0;
    }
    return user + system;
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
    // Left unfinished: the file is not wanted.
    end_ffmpeg();
    if (log_ >= 0) {
        ::close(log_);
    }
}

void VideoRecorder::end_ffmpeg()
{
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
        const CleanupSignalsHeld held;
        forget_child();
        child_ = -1;
    }
    if (child_fd_ >= 0) {
        ::close(child_fd_);
        child_fd_ = -1;
    }
}

bool VideoRecorder::open(const std::string& path, std::string& error)
{
    path_ = path;
    return file_.open(path, error);
}

bool VideoRecorder::start(VideoContainer container, PictureScale scale, bool lossless, uint32_t stall_seconds,
                          std::string& error)
{
    const std::string& path = path_;
    container_ = container;
    stall_seconds_ = stall_seconds;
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
    // Written without blocking, so that an ffmpeg that stops reading is seen.
    ::fcntl(pipe_, F_SETFL, ::fcntl(pipe_, F_GETFL) | O_NONBLOCK);
    if (child_ < 0) {
        ::close(exec_status[0]);
        child_ = -1;
        error = "cannot record " + path + ": cannot start ffmpeg: " + std::strerror(spawn_error);
        return false;
    }
    child_fd_ = open_pidfd(child_);
    last_work_ = Clock::now();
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

// Whether ffmpeg has done something within the stall limit: written to the
// file or used processor time since it was last seen working. Taking frame
// bytes counts too, where they are sent.
bool VideoRecorder::still_working()
{
    struct stat info {};
    const long long size = ::fstat(file_.descriptor(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    const unsigned long long ticks = processor_ticks(child_);
    const Clock::time_point now = Clock::now();
    if (size != last_size_ || ticks != last_ticks_) {
        last_size_ = size;
        last_ticks_ = ticks;
        last_work_ = now;
    }
    return now - last_work_ < std::chrono::seconds(stall_seconds_);
}

bool VideoRecorder::stalled(std::string& error, const char* doing)
{
    end_ffmpeg();
    error = "cannot record " + path_ + ": ffmpeg " + doing + ": it took no frame, wrote nothing and used no " +
            "processor time for " + std::to_string(stall_seconds_) + " s";
    return false;
}

// Writes all of data unless ffmpeg stops taking it (errno set) or stalls.
bool VideoRecorder::send(const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(pipe_, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<size_t>(written);
            last_work_ = Clock::now();
            continue;
        }
        if (written < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        pollfd room {pipe_, POLLOUT, 0};
        if (::poll(&room, 1, look_milliseconds) == 0 && !still_working()) {
            stalled_ = true;
            return false;
        }
    }
    return true;
}

bool VideoRecorder::wait_for_ffmpeg(std::string& error)
{
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
    // Waited for without reaping, so that a signal meanwhile still finds the
    // child to end; reaped and forgotten as one step.
    for (;;) {
        siginfo_t info {};
        const int waited = waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOWAIT | WNOHANG);
        if ((waited == 0 && info.si_pid == child_) || (waited < 0 && errno != EINTR)) {
            break;
        }
        if (!still_working()) {
            return stalled(error, "did not finish");
        }
        pollfd ended {child_fd_, POLLIN, 0};
        ::poll(&ended, child_fd_ >= 0 ? 1 : 0, child_fd_ >= 0 ? look_milliseconds : look_for_end_milliseconds);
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
    end_ffmpeg();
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
            if (!send(row_.data(), row_.size())) {
                if (stalled_) {
                    return stalled(error, "stopped taking frames");
                }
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

// A file that ffmpeg left empty, or that does not begin as its container
// does (MP4: its ftyp box; WebM: the EBML header), is not a recording. A
// device, FIFO or standard output cannot be read back.
bool VideoRecorder::holds_container(std::string& error) const
{
    if (!file_.replaces_file()) {
        return true;
    }
    unsigned char start[8] = {};
    const ssize_t got = ::pread(file_.descriptor(), start, sizeof start, 0);
    if (got <= 0) {
        error = "cannot record " + path_ + ": ffmpeg ended without writing anything";
        return false;
    }
    static const unsigned char ebml[4] = {0x1A, 0x45, 0xDF, 0xA3};
    const bool mp4 = container_ == VideoContainer::mp4;
    const bool right = mp4 ? got == sizeof start && std::memcmp(start + 4, "ftyp", 4) == 0
                           : got >= 4 && std::memcmp(start, ebml, sizeof ebml) == 0;
    if (!right) {
        error = "cannot record " + path_ + ": what ffmpeg wrote is not " +
                (mp4 ? "an MP4 file (it does not begin with an ftyp box)"
                     : "a WebM file (it does not begin with an EBML header)");
    }
    return right;
}

bool VideoRecorder::finish(std::string& error)
{
    return wait_for_ffmpeg(error) && holds_container(error) && file_.commit(error);
}
