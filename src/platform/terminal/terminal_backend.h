// The back end that shows the virtual PC in the terminal it runs in: each
// palette upload draws the frame in half-block cells, paced at the VGA's
// 70 Hz, and the keys typed meanwhile go to the keyboard controller.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/frame_pacer.h"
#include "platform/run_ending.h"
#include "platform/terminal/frame_differ.h"
#include "platform/terminal/frame_sampler.h"
#include "platform/terminal/input_decoder.h"
#include "platform/terminal/terminal_fit.h"

// What the drawing cost, over the frames drawn at pace.
struct TerminalStats {
    uint64_t frames = 0;
    uint64_t bytes = 0;
    uint64_t worst_bytes = 0;
    double seconds = 0;  // from the first drawn frame to the last
    int columns = 0;     // the terminal's size at the last frame
    int rows = 0;
};

class TerminalBackend : public Backend {
public:
    TerminalBackend(int input_fd, int output_fd, ColourDepth depth);

    void video_mode_set(VirtualPc& pc) override;
    void palette_uploaded(VirtualPc& pc) override;
    void program_terminated(VirtualPc& pc, uint8_t exit_code) override;

    const EndScreen& end_screen() const { return end_; }
    const TerminalStats& stats() const { return stats_; }

private:
    using Clock = FramePacer::Clock;

    void show_frame(VirtualPc& pc);
    void write_frame(const std::string& update);
    void wait_until(VirtualPc& pc, Clock::time_point deadline);
    void read_input(VirtualPc& pc, Clock::time_point now);
    void send(VirtualPc& pc);
    bool should_stop() const;

    int input_fd_;
    int output_fd_;
    ColourDepth depth_;
    FrameDiffer differ_;
    InputDecoder decoder_;
    PictureFit fit_;
    bool fitted_ = false;
    std::vector<CellColours> cells_;
    std::vector<uint8_t> scan_codes_;
    FramePacer pacer_;
    Clock::time_point first_frame_{};
    Clock::time_point last_input_{};
    bool input_open_ = true;
    bool output_open_ = true;
    EscStop stop_;
    TerminalStats stats_;
    EndScreen end_;
};
