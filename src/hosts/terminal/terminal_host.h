// The host that shows the virtual PC in the terminal it runs in: each
// frame is drawn in half-block cells, and the keys typed while waiting for
// the next go to the keyboard controller. The machine keeps its pace
// whatever the terminal does: a frame that comes while the terminal has not
// taken the last one yet is not drawn.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

#include "hosts/common/host.h"
#include "hosts/terminal/frame_differ.h"
#include "hosts/terminal/frame_sampler.h"
#include "hosts/terminal/input_decoder.h"
#include "hosts/terminal/terminal_fit.h"
#include "hosts/terminal/terminal_output.h"

// What the drawing cost, over the frames drawn.
struct TerminalStats {
    uint64_t frames = 0;   // drawn
    uint64_t skipped = 0;  // not drawn: the terminal had not taken the last one yet
    uint64_t bytes = 0;    // written to the terminal
    uint64_t worst_bytes = 0;
    int columns = 0;  // the terminal's size at the last frame
    int rows = 0;
};

class TerminalHost : public Host {
public:
    TerminalHost(int input_fd, int output_fd, ColourDepth depth);

    void powered_on(VirtualPc& pc) override;
    void video_mode_set(VirtualPc& pc) override;
    void wait_until(VirtualPc& pc, HostClock::time_point due) override;
    bool show_frame(VirtualPc& pc) override;
    bool stop_requested() override;
    void close() override;

    const TerminalStats& stats() const { return stats_; }

private:
    using Clock = HostClock;

    void write_more();
    void read_input(VirtualPc& pc, Clock::time_point now);
    void send(VirtualPc& pc);

    int input_fd_;
    int output_fd_;
    ColourDepth depth_;
    FrameDiffer differ_;
    PendingOutput output_;
    unsigned takeovers_ = 0;  // of the terminal, when the frame being written began
    InputDecoder decoder_;
    PictureFit fit_;
    bool fitted_ = false;
    std::vector<CellColours> cells_;
    std::vector<uint8_t> scan_codes_;
    Clock::time_point last_input_{};
    bool input_open_ = true;
    bool output_open_ = true;
    TerminalStats stats_;
};
