// The headless host: feeds scripted keyboard bytes at given frames, runs as
// fast as the machine draws, and hands every frame to a sink, for the lab
// tool and the tests. It keeps nothing per frame, so a run's memory does
// not grow with its length.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hosts/common/host.h"
#include "hosts/common/runner.h"

class VirtualPc;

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

struct HeadlessRecord {
    RunReport report;  // outcome, end screen and frame counts
    std::vector<uint8_t> video_modes_set;  // mode bytes, in order
    uint64_t frames = 0;                   // the last frame uploaded
    size_t keys_left = 0;                  // in the BIOS buffer at the end
    uint64_t ctrl_alt_del_presses = 0;
};

class HeadlessHost : public Host {
public:
    // Called with the frame number (0: the start-up upload), the frame buffer
    // and the 768 palette bytes as each upload sent them.
    using FrameSink = std::function<void(uint64_t frame, const uint8_t* frame_buffer, const uint8_t* palette)>;

    explicit HeadlessHost(HeadlessScript script) : script_(std::move(script)) {}
    void set_frame_sink(FrameSink sink) { sink_ = std::move(sink); }

    // Runs entry on the machine and returns what it showed.
    HeadlessRecord run(VirtualPc& pc, void (*entry)());

    void powered_on(VirtualPc& pc) override;
    void video_mode_set(VirtualPc& pc) override;
    bool paced() const override { return false; }
    bool show_frame(VirtualPc& pc) override;
    void program_terminated(VirtualPc& pc, uint8_t exit_code) override;

private:
    void send_bytes_for(VirtualPc& pc, uint64_t frame);

    HeadlessScript script_;
    FrameSink sink_;
    HeadlessRecord record_;
};
