// MP4 and WebM through the ffmpeg program: frames piped to it as raw RGB
// at the VGA's exact rate, encoded for sharing (H.264 or VP9 in 4:2:0, as
// every player takes) or losslessly in RGB, so every colour of the palette
// survives. ffmpeg writes the temporary file through a descriptor it is
// given, never by name, and ends with the recorder however that ends.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "frame_recorder.h"
#include "picture_scaler.h"
#include "output_file.h"

enum class VideoContainer { mp4, webm };

// The largest WebM: VP9's memory grows with the picture past what the
// encoder's settings bound (about 80 bytes a pixel for sharing, 110
// lossless), so 4800x3600 is the most that records within 2 GiB.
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
    bool start(VideoContainer container, PictureScale scale, bool lossless, std::string& error);
    bool add_frame(const uint8_t* indices, const uint8_t* palette, std::string& error) override;
    bool finish(std::string& error) override;

private:
    bool wait_for_ffmpeg(std::string& error);
    std::string ffmpeg_says() const;

    OutputFile file_;
    std::string path_;
    PictureScale scale_;
    std::vector<uint8_t> row_;  // one scaled row, written as often as it is shown
    pid_t child_ = -1;
    int pipe_ = -1;
    int log_ = -1;  // ffmpeg's stderr, for the one line we show if it fails
};
