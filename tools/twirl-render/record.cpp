/*
 * Records a scripted run by choosing a recorder from the output name's suffix, feeding it frames
 * from the headless host's sink, and finishing it once the run has proved good. The output is
 * opened before the run starts, so a bad path fails without waiting for it. The sink and the code
 * after the run share the error string: once it is set, no more frames reach the recorder and the
 * run counts as failed. error must therefore be empty when record_run is called.
 */
#include "record.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "demo/demo.h"
#include "demo/frame_loop.h"
#include "exit_status.h"
#include "gif_recorder.h"
#include "hosts/headless/headless_host.h"
#include "output_file.h"
#include "platform/virtual_pc/virtual_pc.h"
#include "png_writer.h"
#include "progress_bar.h"
#include "video_recorder.h"
#include "watched_run.h"

namespace {

// A key waiting before the frame loop starts is counted in its first frame.
constexpr uint64_t frames_with_key_typed_ahead = last_frame_after_key(1);

// The size test comes first because the subtraction would wrap on a text shorter than the suffix.
// Case matters: "a.GIF" does not end in ".gif".
bool has_suffix(const std::string& text, const char* suffix)
{
    const std::string end(suffix);
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One frame, scaled, as PNG; the run stops after it.
class PngFrameRecorder : public FrameRecorder {
public:
    PngFrameRecorder(uint64_t frame, PictureScale scale) : frame_(frame), scale_(scale) {}

    bool open(const std::string& path, std::string& error) { return file_.open(path, error); }

    bool add_frame(const uint8_t* indices, const uint8_t* palette, std::string& error) override
    {
        // Counts calls, not the host's frame numbers: with frame_ = 5 the fifth call is encoded.
        // The two agree only while the caller passes on each frame from 1.
        if (++frames_ != frame_) {
            return true;
        }
        const std::vector<uint8_t> rgb = indices_to_rgb(indices, frame_buffer_bytes, palette);
        std::vector<uint8_t> png;
        written_ = encode_png(scale_.width(), scale_.height(), scale_frame(rgb.data(), 3, scale_), png, error) &&
                   file_.write(png.data(), png.size(), error);
        return written_;
    }

    // The file reaches its final name only here. Without a written picture this returns false and
    // leaves error as it was, so record_run checks first that the run got as far as the frame.
    bool finish(std::string& error) override { return written_ && file_.commit(error); }

private:
    OutputFile file_;
    uint64_t frame_;
    PictureScale scale_;
    uint64_t frames_ = 0;
    bool written_ = false;
};

}  // namespace

uint64_t expected_frames(const RunScript& script)
{
    uint64_t expected = script.max_frames;
    // A key typed ahead outranks any scripted Esc, and the frame limit caps either: if the
    // fade-out would end at frame 300 but max_frames is 200, the result is 200.
    if (script.typed_ahead) {
        expected = frames_with_key_typed_ahead;
    } else if (const auto frame = first_esc_frame(script)) {
        // An Esc sent during start-up is typed ahead of the frame loop.
        expected = *frame == 0 ? frames_with_key_typed_ahead : last_frame_after_key(*frame);
    }
    return std::min(expected, script.max_frames);
}

PictureScale record_scale(const RecordCommand& command)
{
    return picture_scale(command.square_pixels, command.scale);
}

int record_run(const RecordCommand& command, std::string& error)
{
    const PictureScale scale = record_scale(command);
    const uint64_t pixels = uint64_t{scale.width()} * scale.height();
    // Checked before anything is opened, so a refused size leaves no file behind. Scale 3 gives
    // 4800x3600, exactly the stated limit; scale 4 gives 6400x4800, or 30,720,000 pixels, and is
    // refused.
    if (has_suffix(command.output, ".webm") && pixels > max_webm_pixels) {
        error = "a .webm of " + std::to_string(scale.width()) + "x" + std::to_string(scale.height()) +
                " needs more than 2 GiB of memory; WebM takes at most 17,280,000 pixels, the area of 4800x3600 "
                "(--scale 3, or --square-pixels --scale 16), .mp4 every size";
        return exit_usage;
    }
    RunScript script = command.script;
    std::unique_ptr<FrameRecorder> recorder;
    if (has_suffix(command.output, ".gif")) {
        auto gif = std::make_unique<GifRecorder>();
        if (!gif->open(command.output, scale, error)) {
            return exit_usage;
        }
        recorder = std::move(gif);
    } else if (has_suffix(command.output, ".png")) {
        auto png = std::make_unique<PngFrameRecorder>(command.frame, scale);
        if (!png->open(command.output, error)) {
            return exit_usage;
        }
        // Ends the run at the wanted frame. Setting it in the script copy before expected_frames
        // reads it makes the progress bar end there too.
        script.max_frames = command.frame;
        recorder = std::move(png);
    } else {
        // Every suffix not matched so far, or none at all, is recorded as WebM.
        const VideoContainer container = has_suffix(command.output, ".mp4") ? VideoContainer::mp4 : VideoContainer::webm;
        auto video = std::make_unique<VideoRecorder>();
        if (!video->open(command.output, error)) {
            return exit_usage;
        }
        if (!video->start(container, scale, command.lossless, command.stall_seconds, error)) {
            return exit_failure;
        }
        recorder = std::move(video);
    }

    uint64_t frames = 0;
    {
        ProgressBar progress(STDERR_FILENO, expected_frames(script));
        HeadlessHost host(script);
        host.set_frame_sink([&](uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette) {
            // Frame 0 is the black palette of start-up, before any frame is shown.
            if (frame == 0 || !error.empty()) {
                return;
            }
            frames = frame;
            // Frames before command.from count as progress but are not recorded: with from = 3,
            // frames 1 and 2 only move the bar. A failed add_frame sets error, which shuts out
            // later frames.
            if (frame < command.from || recorder->add_frame(frame_buffer, palette, error)) {
                progress.update(frames);
            }
        });
        auto pc = std::make_unique<VirtualPc>();
        const HeadlessRecord record = host.run(*pc, demo_main);
        // Ends the bar's line before any of the returns below hands an error to the caller.
        progress.finish();
        if (!error.empty()) {
            return exit_failure;
        }
        // Reaching the limit is a normal end, even though the system did not terminate by itself.
        // Stopping for any other reason is a failure, reported with the halt reason.
        const bool frame_limit = record.frames >= script.max_frames;
        if (!record.report.terminated && !frame_limit) {
            error = record.report.halt_reason;
            return exit_failure;
        }
    }
    if (frames == 0) {
        error = "the run showed no frames to record";
        return exit_failure;
    }
    // A single wanted frame takes precedence over the start of a range. If both are 0, the check
    // below passes for any run that showed a frame.
    const uint64_t first = command.frame != 0 ? command.frame : command.from;
    if (frames < first) {
        error = "the run ended after " + std::to_string(frames) + " frames, before frame " + std::to_string(first);
        return exit_usage;
    }
    return recorder->finish(error) ? 0 : exit_failure;
}
