// The host that shows the virtual PC in the terminal it runs in: each
// frame is drawn in half-block cells, or as a kitty graphics or sixel image
// where the terminal shows those, and the keys typed while waiting for the
// next go to the keyboard controller; what the terminal answers never does.
// The machine keeps its pace whatever the terminal does: a frame that comes
// while the terminal has not taken the last one yet is not drawn.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

#include "hosts/common/host.h"
#include "hosts/terminal/picture/blocks/frame_differ.h"
#include "hosts/terminal/picture/blocks/frame_sampler.h"
#include "hosts/terminal/keys/input_decoder.h"
#include "hosts/terminal/picture/kitty_graphics.h"
#include "hosts/terminal/picture/sixel_image.h"
#include "hosts/terminal/picture/blocks/block_fit.h"
#include "hosts/terminal/tty/pending_output.h"
#include "hosts/terminal/ask/reply_filter.h"

// What the drawing cost, over the frames drawn.
struct TerminalStats {
    uint64_t frames = 0;   // drawn
    uint64_t skipped = 0;  // not drawn: the terminal had not taken the last one yet
    uint64_t bytes = 0;    // written to the terminal
    uint64_t worst_bytes = 0;
    int columns = 0;  // the terminal's size at the last frame
    int rows = 0;
};

// Where an image goes: its cells, and its size in pixels.
struct ImageFit {
    int columns = 0;
    int rows = 0;
    int left = 0;  // first cell column and row, from 0
    int top = 0;
    unsigned width_px = 0;
    unsigned height_px = 0;
};

// The picture at 4:3 in a terminal of columns x rows cells of the given
// size in pixels, centred. Kitty: as many cells as fit at 4:3. Sixel: as
// many pixels (the height a whole number of six-pixel bands) as fit above
// the last row, which stays free so that the cursor the image leaves below
// itself never scrolls the screen, and within the largest sixel image the
// terminal takes (0: not known).
ImageFit fit_image(PictureMode mode, int columns, int rows, unsigned cell_width, unsigned cell_height,
                   unsigned sixel_width = 0, unsigned sixel_height = 0);

class TerminalHost : public Host {
public:
    // typed_ahead: the keys typed before the terminal was asked; answers:
    // the filter that read its answers, for those that come late.
    TerminalHost(int input_fd, int output_fd, const TerminalChoice& choice, ReplyFilter answers = {},
                 std::string typed_ahead = {});

    void powered_on(VirtualPc& pc) override;
    void video_mode_set(VirtualPc& pc) override;
    void wait_until(VirtualPc& pc, HostClock::time_point due) override;
    bool show_frame(VirtualPc& pc) override;
    bool stop_requested() override;
    void close() override;

    const TerminalStats& stats() const { return stats_; }

    // What removes the picture from the terminal when it is given back:
    // the images deleted, or the screen cleared under a sixel image.
    std::string leave_bytes() const;

private:
    using Clock = HostClock;

    void write_more();
    void read_input(VirtualPc& pc, Clock::time_point now);
    void feed(const uint8_t* bytes, size_t count);
    bool input_pending() const;
    Clock::time_point input_wait_ends() const;
    void input_timeout();
    void send(VirtualPc& pc);
    void fit(VirtualPc& pc);
    std::string image(VirtualPc& pc);
    void append_palette_changes(std::string& out, const uint8_t* dac);

    int input_fd_;
    int output_fd_;
    TerminalChoice choice_;
    ColourDepth depth_;
    FrameDiffer differ_;
    KittyFrameEncoder kitty_;
    SixelEncoder sixel_;
    ImageFit image_fit_;
    bool clear_image_ = true;
    uint8_t palette_sent_[768] = {};  // the DAC as set in the terminal's palette, when palette_known_
    bool palette_known_ = false;
    PendingOutput output_;
    unsigned takeovers_ = 0;  // of the terminal, when the frame being written began
    ReplyFilter answers_;
    std::string typed_ahead_;
    std::string keys_;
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
