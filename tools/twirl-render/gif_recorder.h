// Animated GIF through giflib: the frames on a 50 Hz grid, each with its
// own colour table (the DAC palette it was shown with), looping forever.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "frame_recorder.h"
#include "picture_scaler.h"
#include "output_file.h"

struct GifFileType;
struct ColorMapObject;

class GifRecorder : public FrameRecorder {
public:
    GifRecorder() = default;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;
    ~GifRecorder() override;

    // Starts the file under a temporary name; false, with a reason, when
    // the target cannot be written.
    bool open(const std::string& path, PictureScale scale, std::string& error);
    bool add_frame(const uint8_t* indices, const uint8_t* palette, std::string& error) override;
    bool finish(std::string& error) override;

private:
    bool write_image(std::string& error);
    bool gif_failed(int code, std::string& error);

    OutputFile file_;
    std::string path_;
    GifFileType* gif_ = nullptr;
    ColorMapObject* colours_ = nullptr;
    PictureScale scale_;
    std::vector<uint8_t> row_;
    uint64_t frames_ = 0;
    uint64_t next_tick_ = 0;
    // The last frame kept for the grid is written when the next one comes
    // or, at the end, if its tick still falls within the run.
    bool holding_ = false;
    uint64_t held_tick_ = 0;
    std::vector<uint8_t> held_indices_;
    std::vector<uint8_t> held_palette_;
};
