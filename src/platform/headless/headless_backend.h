// The headless back end: feeds scripted keyboard bytes at given frames and
// records what the machine shows, for the lab tool and the tests.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/sha256.h"
#include "platform/virtual_pc.h"

struct HeadlessScript {
    // Keyboard bytes that arrive during frame N (0: during start-up), before
    // that frame's key poll.
    std::map<uint64_t, std::vector<uint8_t>> keyboard_bytes;
    // A key is in the BIOS buffer before the program starts.
    bool typed_ahead = false;
    // A run that has not ended after this many frames is halted.
    uint64_t max_frames = 100000;

    void add_esc_at(uint64_t frame);
    void add_bytes_at(uint64_t frame, const std::vector<uint8_t>& bytes);
};

struct PaletteUpload {
    uint64_t frame = 0;  // 0: the start-up upload
    Sha256Digest frame_sha256{};
    std::vector<uint8_t> palette;  // the 768 bytes sent
};

struct HeadlessRecord {
    std::vector<PaletteUpload> uploads;
    std::vector<uint8_t> video_modes_set;
    uint64_t frames = 0;
    VirtualPc::Outcome outcome;
    uint8_t final_video_mode = 0;
    uint8_t cursor_row = 0;
    uint8_t cursor_column = 0;
    std::vector<uint8_t> text_screen;  // 4,000 bytes at the end
    size_t keys_left = 0;
    uint64_t ctrl_alt_del_presses = 0;
};

class HeadlessBackend : public Backend {
public:
    // Called with the frame number, the frame buffer and the palette as each
    // upload shows them.
    using FrameSink = std::function<void(uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette)>;

    explicit HeadlessBackend(HeadlessScript script) : script_(std::move(script)) {}
    void set_frame_sink(FrameSink sink) { sink_ = std::move(sink); }

    void powered_on(VirtualPc& pc) override;
    void video_mode_set(VirtualPc& pc) override;
    void palette_uploaded(VirtualPc& pc) override;
    void program_terminated(VirtualPc& pc, uint8_t exit_code) override;

    // Runs the program on the machine and returns what it showed.
    HeadlessRecord run(VirtualPc& pc, void (*entry)());

private:
    void send_bytes_for(VirtualPc& pc, uint64_t frame);

    HeadlessScript script_;
    FrameSink sink_;
    HeadlessRecord record_;
};

// The trace as JSON Lines: one line per palette upload, then the end line.
std::string trace_lines(const HeadlessRecord& record);
