// MP4 and WebM through the ffmpeg program: frames piped to it as raw RGB
// at the VGA's exact rate, encoded for sharing (H.264 or VP9 in 4:2:0, as
// every player takes) or losslessly in RGB, so every colour of the palette
// survives. ffmpeg writes the temporary file through a descriptor it is
// given, never by name, and ends with the recorder however that ends. An
// ffmpeg that does nothing for the stall limit is ended, and a file that
// does not begin as its container does is never put in place.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "frame_recorder.h"
#include "picture_scaler.h"
#include "output_file.h"

enum class VideoContainer { mp4, webm };

// The largest WebM: VP9's memory grows with the picture past what the
// encoder's settings bound (about 80 bytes a pixel for sharing, 110
// lossless), so 4800x3600's area is the most that records within 2 GiB.
constexpr uint64_t max_webm_pixels = 4800u * 3600u;

class VideoRecorder : public FrameRecorder {
public:
    VideoRecorder() = default;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;
    ~VideoRecorder() override;

    // Makes the temporary file beside path; false, with a reason, when the
    // target cannot be written.
    bool open(const std::string& path, std::string& error);
    // Starts ffmpeg on the temporary file; false, with a reason (one is
    // that ffmpeg is not installed), when it cannot be started.
    // ffmpeg is ended once it has taken no frame bytes, written nothing and
    // used no processor time for stall_seconds.
    bool start(VideoContainer container, PictureScale scale, bool lossless, uint32_t stall_seconds,
               std::string& error);
    bool add_frame(const uint8_t* indices, const uint8_t* palette, std::string& error) override;
    bool finish(std::string& error) override;

private:
    using Clock = std::chrono::steady_clock;

    bool send(const uint8_t* data, size_t size);
    bool still_working();
    bool wait_for_ffmpeg(std::string& error);
    void end_ffmpeg();
    bool stalled(std::string& error, const char* doing);
    bool holds_container(std::string& error) const;
    std::string ffmpeg_says() const;

    OutputFile file_;
    std::string path_;
    VideoContainer container_ = VideoContainer::mp4;
    PictureScale scale_;
    std::vector<uint8_t> row_;  // one scaled row, written as often as it is shown
    pid_t child_ = -1;
    int child_fd_ = -1;  // a pidfd, readable once ffmpeg has ended; -1 where there is none
    int pipe_ = -1;
    int log_ = -1;  // ffmpeg's stderr, for the one line we show if it fails
    // The stall limit, and what ffmpeg had done when it was last seen working.
    uint32_t stall_seconds_ = 0;
    Clock::time_point last_work_{};
    long long last_size_ = 0;
    unsigned long long last_ticks_ = 0;
    bool stalled_ = false;
};
